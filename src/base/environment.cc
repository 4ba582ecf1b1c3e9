// The environment slots, the command line and its options, %NAME% expansion.
#include "base/environment.h"

#include <cctype>
#include <string>
#include <vector>

#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

const char kOptionTable[] =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,"
    "CONFIG,HOST,DATABASE,USER,PASSW";

namespace {

// Dot names and the slots they name, position by position.
constexpr char kDotNames[] =
    "envron,cmdline,apname,apdesc,langmodule,docpath,docroot,helppath,funclist,butlabels,maskparms";
constexpr uint16_t kDotSlots[] = {kEnvFormats,     kEnvCmdLine,     kEnvApName,    kEnvApDesc,
                                  kEnvLanguage,    kEnvDataFolders, kEnvDataFolders, kEnvHelpFolder,
                                  kEnvFuncList,    kEnvButLabels,   kEnvMaskParms};

// Names of %NAME% references and what they stand for.
constexpr char kExpandNames[] =
    "COMMANDLINE,APNAME,APDESCRIP,LANGMODULE,DOCPATH,DATAPATH,HELPPATH,"
    "DATABASE_HOST,DATABASE_DBNAME,DATABASE_USER,DATABASE_PASSW";
constexpr uint16_t kExpandFirstDatabase = 8;

// Value of an environment reference name (may push); empty when unknown.
StrSlice ExpandValue(StrSlice name) {
  const uint16_t n = ListPos(kExpandNames, name, ',');
  switch (n) {
    case 0: return StrSlice();
    case 1: return EnvGet(kEnvCmdLine);
    case 2: return StrSub(EnvGet(kEnvApName), 0, 2);
    case 3: return EnvGet(kEnvApDesc);
    case 4: return EnvGet(kEnvLanguage);
    case 5: return EnvGet(kEnvDataFolders);
    case 6: return EnvGet(kEnvDocsFolder);
    case 7: return EnvGet(kEnvHelpFolder);
    default:
      return StrToken(ListItem(EnvGet(kEnvDatabase), ',', static_cast<uint16_t>(n - kExpandFirstDatabase + 1)));
  }
}

// The other-case form of an option name: lower case when it starts with a
// character up to 96 (upper-case letters and signs), else upper case.
StrSlice OtherCase(StrSlice name) { return StrCase(name, name.len != 0 && name[0] <= 96 ? 0 : 1); }

constexpr char kTruthWords[] = "YES,SI,Y,S,ON";

// --- The option splitter, over plain text -------------------------------------

constexpr size_t kNone = std::string_view::npos;

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// The other-case form of an option name, as OtherCase below.
std::string OtherCaseOf(std::string_view name) {
  std::string out(name);
  const bool lower = !name.empty() && static_cast<unsigned char>(name[0]) <= 96;
  for (char& c : out) c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c))
                                                  : std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Every spelling of every option: as written in the table, then in its
// other case. Made once: the option splitter asks at every character of a
// command line.
const std::vector<std::string>& Spellings() {
  static const std::vector<std::string> spellings = [] {
    std::vector<std::string> out;
    const std::string_view table(kOptionTable);
    for (size_t from = 0; from <= table.size();) {
      size_t end = table.find_first_of(",;", from);
      if (end == kNone) end = table.size();
      const std::string_view name = table.substr(from, end - from);
      if (!name.empty()) {
        out.emplace_back(name);
        out.push_back(OtherCaseOf(name));
      }
      from = end + 1;
    }
    return out;
  }();
  return spellings;
}

// Calls `fn` with every spelling of every option until `fn` answers true.
template <typename Fn>
bool AnySpelling(Fn fn) {
  for (const std::string& name : Spellings()) {
    if (fn(std::string_view(name))) return true;
  }
  return false;
}

// An option spelled at `at`: the name's length and the character after it
// (':' or '=', or 0 for a bare "/NAME" at the end of a word); length 0 when
// no option starts there.
struct NameHit {
  size_t len = 0;
  char mark = 0;
};

NameHit OptionNameAt(std::string_view line, size_t at) {
  NameHit hit;
  AnySpelling([&](std::string_view name) {
    if (line.compare(at, name.size(), name) != 0) return false;
    const size_t after = at + name.size();
    const char next = after < line.size() ? line[after] : ' ';
    if (next == ':' || next == '=') {
      hit = NameHit{name.size(), next};
    } else if (next == ' ' && at > 0 && line[at - 1] == '/') {
      hit = NameHit{name.size(), 0};
    } else {
      return false;
    }
    return true;
  });
  return hit;
}

bool StartsOption(std::string_view line, size_t at) {
  if (at > 0 && std::string_view(" &/:").find(line[at - 1]) == kNone) return false;
  return OptionNameAt(line, at).len != 0;
}

// Where the value starting at `from` ends.
size_t ValueEnd(std::string_view line, size_t from) {
  char quote = 0;
  for (size_t i = from; i < line.size(); i++) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == ' ' || c == '&') {
      return i;
    } else if ((c == '/' || c == ':') && i + 1 < line.size() && StartsOption(line, i + 1)) {
      return i;
    }
  }
  return line.size();
}

// The value of option `key`: its first occurrence written with ":", else
// with "=", else bare. `found` is false when the option is absent.
struct OptSpan {
  bool found = false;
  size_t pos = 0;
  size_t len = 0;
};

OptSpan OptScan(std::string_view line, std::string_view key) {
  OptSpan by_mark[3];   // ':', '=', bare
  char quote = 0;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (quote != 0 || IsQuote(c)) {
      quote = quote != 0 ? (c == quote ? 0 : quote) : c;
      i++;
      continue;
    }
    if (!StartsOption(line, i)) {
      i++;
      continue;
    }
    const NameHit name = OptionNameAt(line, i);
    const size_t from = name.mark == 0 ? i + name.len : i + name.len + 1;
    const size_t end = name.mark == 0 ? from : ValueEnd(line, from);
    OptSpan& slot = by_mark[name.mark == ':' ? 0 : name.mark == '=' ? 1 : 2];
    if (!slot.found && line.substr(i, name.len) == key) slot = OptSpan{true, from, end - from};
    i = end;   // an option's value holds no other option
  }
  for (const OptSpan& span : by_mark) {
    if (span.found) return span;
  }
  return OptSpan{};
}

// The command line's password, as written, outside every DynStrings group.
struct EnvState {
  std::string secret;
};
EnvState g_env;

// `line` with the value of every KEY: or KEY= of the password option, in
// either spelling, replaced by the mask (pushed). Keys are matched plainly,
// so one inside a quoted value is masked too: too much is hidden, never
// too little.
StrSlice SecretsMasked(StrSlice line) {
  const StrSlice name = OptName(kOptPassw);
  for (StrSlice key : {name, OtherCase(name)}) {
    uint16_t from = 0;
    while (line.ok() && from < line.len) {
      const uint16_t hit = StrFindText(StrSlice(line.text + from, static_cast<uint16_t>(line.len - from)), key, true);
      if (hit == kNotFound) break;
      const uint16_t at = static_cast<uint16_t>(from + hit);
      from = static_cast<uint16_t>(at + 1);
      const uint16_t mark = static_cast<uint16_t>(at + key.len);
      const bool keyed = (at == 0 || StrFindChar(kKeyDelims, 0, line[at - 1], true) != kNotFound) &&
                         mark < line.len && (line[mark] == ':' || line[mark] == '=');
      if (!keyed) continue;
      const uint16_t start = static_cast<uint16_t>(mark + 1);
      uint16_t end = StrFindAny(line, start, kKeyDelims, false);
      if (end == kNotFound) end = line.len;
      if (end == start) continue;
      line = StrConcat(StrConcat(StrSlice(line.text, start), kSecretMask),
                       StrSlice(line.text + end, static_cast<uint16_t>(line.len - end)));
      from = static_cast<uint16_t>(start + kSecretMask.len);
    }
  }
  return line;
}

}  // namespace

int EnvSlotOfName(StrSlice dot_name) {
  const uint16_t n = ListPos(kDotNames, dot_name, ',');
  return n == 0 ? -1 : kDotSlots[n - 1];
}

StrSlice EnvGet(uint16_t slot) { return DynGet(kDynEnv, slot); }

ErrCode EnvSet(uint16_t slot, StrSlice text) { return DynSet(kDynEnv, slot, text); }

ErrCode EnvSetDefault(uint16_t slot, StrSlice text, bool force) {
  if (!force && EnvGet(slot).len != 0) return kOk;
  return EnvSet(slot, text);
}

std::string CmdLineNormalise(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == kNone) return std::string();
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < line.size(); i++) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      out.push_back(c);
      continue;
    }
    if (IsQuote(c)) quote = c;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    // " --" and " -" become " /"; the dashes are dropped here, the blank kept.
    if (c == '-' && !out.empty() && out.back() == ' ') {
      if (i + 1 < line.size() && line[i + 1] == '-') i++;
      out.push_back('/');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool OptStartsWord(std::string_view word) {
  size_t at = 0;
  if (word.substr(0, 2) == "--") {
    at = 2;
  } else if (!word.empty() && (word[0] == '/' || word[0] == '-')) {
    at = 1;
  } else {
    return false;
  }
  // Read as the normalised line would hold it: after a "/".
  std::string line = "/" + std::string(word.substr(at));
  return StartsOption(line, 1);
}

bool OptHelpAsked(std::string_view line) {
  const std::string_view names(kOptionTable, std::string_view(kOptionTable).find(','));
  for (size_t from = 0; from <= names.size();) {
    size_t end = names.find(';', from);
    if (end == kNone) end = names.size();
    const std::string_view name = names.substr(from, end - from);
    for (const std::string& key : {std::string(name), OtherCaseOf(name)}) {
      const OptSpan span = OptScan(line, key);
      if (!span.found) continue;
      std::string value(line.substr(span.pos, span.len));
      if (value.size() >= 2 && IsQuote(value[0]) && value.back() == value[0]) value = value.substr(1, value.size() - 2);
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (value.empty()) return true;
      const std::string words = std::string(",") + kTruthWords + ",";
      return words.find("," + value + ",") != kNone;
    }
    from = end + 1;
  }
  return false;
}

ErrCode CmdLineStore(const char16_t* command_line) {
  StackFrame frame;
  const StrSlice narrow = StrNarrow(command_line);
  if (!narrow.ok()) return StrErr(narrow);
  const std::string normal = CmdLineNormalise(narrow.view());
  // The password is taken as OptValue would read it, then masked: its whole
  // value as the splitter reads it, then every keyed spelling left.
  g_env.secret.clear();
  std::string masked = normal;
  const StrSlice name = OptName(kOptPassw);
  for (StrSlice key : {name, OtherCase(name)}) {
    for (OptSpan span = OptScan(masked, key.view()); span.found && span.len != 0; span = OptScan(masked, key.view())) {
      if (g_env.secret.empty()) g_env.secret = masked.substr(span.pos, span.len);
      if (masked.compare(span.pos, span.len, kSecretMask.view()) == 0) break;
      masked.replace(span.pos, span.len, kSecretMask.view());
    }
  }
  const StrSlice line = SecretsMasked(StrOf(masked));
  return CodeOr(StrErr(line), EnvSet(kEnvCmdLine, line));
}

bool IsSecretOption(StrSlice key) {
  StackFrame frame;
  const StrSlice name = OptName(kOptPassw);
  return StrEq(key, name) || StrEq(key, OtherCase(name));
}

StrSlice CmdLineSecret() { return StrUnquote(StrOf(g_env.secret)); }

StrSlice OptName(uint16_t option) {
  if (option == 0) return StrSlice();
  return ListItem(kOptionTable, ',', option);
}

namespace {

// The option's value as written (a view into slot 1), through each of its
// ";"-separated spellings and their other case; `present` tells whether the
// option was written at all.
StrSlice OptWritten(uint16_t option, bool* present) {
  *present = false;
  const StrSlice line = EnvGet(kEnvCmdLine);
  const StrSlice names = OptName(option);
  ListWalker walk(names, ';');
  for (uint16_t i = ListCount(names, ';'); i > 0; i--) {
    const StrSlice name = walk.Next();
    if (name.len == 0) continue;
    StackFrame frame;
    for (StrSlice key : {name, OtherCase(name)}) {
      const OptSpan span = OptScan(line.view(), key.view());
      if (!span.found) continue;
      *present = true;
      const StrSlice value(line.text + span.pos, static_cast<uint16_t>(span.len));
      if (StrTrimBlanks(value).len != 0) return value;
    }
  }
  return StrSlice();
}

}  // namespace

StrSlice OptValue(uint16_t option) {
  if (option == kOptPassw) return StrToken(StrOf(g_env.secret));
  bool present = false;
  const StrSlice value = OptWritten(option, &present);
  if (value.len != 0) return StrToken(value);
  if (option == kOptHelp && present) return StrCopy(ListItem(kTruthWords, ',', 1));
  return StrSlice();
}

StrSlice OptText(uint16_t option) {
  bool present = false;
  StackFrame frame;
  return frame.Return(StrCopy(StrUnquote(StrTrimBlanks(OptWritten(option, &present)))));
}

uint16_t OptIn(uint16_t option, StrSlice list) {
  StackFrame frame;
  StrSlice value = OptValue(option);
  return value.len == 0 ? 0 : ListPos(list, value, ',');
}

StrSlice EnvExpand(StrSlice text) {
  StackFrame frame;
  StrSlice cur = text;
  for (uint16_t pass = 0; pass < kExpandMaxPasses; pass++) {
    // The first pair of "%" outside quoted sections: a reference that only
    // occurs quoted stays as it is, and one quoted "%" hides no later pair.
    const uint16_t open = StrFindChar(cur, 0, '%', false);
    if (open == kNotFound) break;
    const uint16_t close = StrFindChar(cur, static_cast<uint16_t>(open + 1), '%', false);
    if (close == kNotFound) break;
    const StrSlice ref = StrSub(cur, static_cast<int16_t>(open), static_cast<uint16_t>(close - open + 1));
    const StrSlice name = StrSub(ref, 1, static_cast<uint16_t>(ref.len - 2));
    const StrSlice value = ExpandValue(name);
    const StrSlice next = StrReplace(cur, ref, value, false);
    if (!next.ok()) return frame.Return(next);
    if (StrEq(next, cur)) break;
    // A value holding its own reference would grow on every pass.
    const bool self = StrFindText(value, ref, true) != kNotFound;
    cur = StackMoveDown(frame.mark(), next);
    if (self) break;
  }
  return frame.Return(cur);
}

int32_t TraceLevel() {
  StackFrame frame;
  return StrToLong(OptValue(kOptTrace)) | 1;
}

ErrCode AppIdentify(StrSlice code, StrSlice description) {
  StackFrame frame;
  ErrCode rc = EnvSetDefault(kEnvLanguage, ListItem("EN,ES,FR,DE,IT", ',', 2), false);
  StrSlice name = StrToken(ListItem(StrOr(OptValue(kOptApName), code), ',', 1));
  rc = CodeOr(rc, CodeOr(StrErr(name), EnvSet(kEnvApName, name)));
  if (rc == kOk && description.len != 0) rc = EnvSet(kEnvApDesc, description);
  return rc;
}

}  // namespace gestor

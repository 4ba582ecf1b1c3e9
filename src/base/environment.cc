// The environment slots, the command line and its options, %NAME% expansion.
#include "base/environment.h"

#include <string>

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

ErrCode CmdLineStore(const char16_t* command_line) {
  StackFrame frame;
  StrSlice line = StrTrimBlanks(StrNarrow(command_line));
  while (line.ok() && StrFindText(line, "  ", false) != kNotFound) {
    line = StrReplace(line, "  ", " ", false);
  }
  line = StrReplace(line, " --", " /", false);
  line = StrReplace(line, " -", " /", false);
  // The password is taken as OptValue would read it, then masked.
  g_env.secret.clear();
  const StrSlice name = OptName(kOptPassw);
  for (StrSlice key : {name, OtherCase(name)}) {
    const StrSlice value = KeyValue(line, key, kKeyRaw);
    if (value.len != 0 && value.ok()) {
      g_env.secret = value.str();
      break;
    }
  }
  line = SecretsMasked(line);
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

StrSlice OptValue(uint16_t option) {
  if (option == kOptPassw) return StrToken(StrOf(g_env.secret));
  StackFrame frame;
  const StrSlice line = EnvGet(kEnvCmdLine);
  bool present = false;
  // The help option answers to each of its ";"-separated spellings.
  const StrSlice names = OptName(option);
  for (uint16_t i = 1; i <= ListCount(names, ';'); i++) {
    const StrSlice name = ListItem(names, ';', i);
    if (name.len == 0) continue;
    for (StrSlice key : {name, OtherCase(name)}) {
      if (KeyFind(line, key, false).pos == kNotFound) continue;
      present = true;
      StrSlice value = KeyValue(line, key, kKeyToken);
      if (value.len != 0 || !value.ok()) return frame.Return(value);
    }
  }
  if (option == kOptHelp && present) return frame.Return(ListItem("YES,SI,Y,S,ON", ',', 1));
  return StrSlice();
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

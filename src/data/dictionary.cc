// Data dictionary loading and the description queries.
#include "data/dictionary.h"
#include "expr/variables.h"

#include <cstdio>
#include <string>
#include <vector>

#include "data/data_env.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "base/folders.h"

namespace gestor {

namespace {

// These are dictionary file names that get the two-character prefix. LoadOne takes item `which`
// (1-based), and LoadLevel loads only items 1 and 2.
constexpr StrSlice kDictFiles = "DICC.DAT,REL.DAT,RELUP.DAT,RELUPSQL.DAT,MENU.PPN";
constexpr uint16_t kDictLineMax = 512;
constexpr uint16_t kMaxIncludeDepth = 8;   // a dictionary including itself must end
// Field line columns are: NN at 0..1, width at 9..11, type at 13, and name from 14. Lines shorter
// than this are skipped, not rejected.
constexpr uint16_t kFieldLineMin = 15;     // NN, width at 9..11, type at 13, name from 14

// def's counts mirror the vectors. fields and field_names are parallel, indexed by field number
// minus 1. relations holds the relation entries joined by ':'.
struct FileDesc {
  FileDef def;
  std::string name;
  std::string folder;
  std::string relations;
  std::vector<FieldDef> fields;
  std::vector<std::string> field_names;
  std::vector<KeyDef> keys;
};

struct DictState {
  std::vector<FileDesc> files;
};

DictState g_dict;

// Per dictionary file being read.
struct LoadCursor {
  // base is added to each key or relation line's file number. last_keyed is the highest file given
  // a key line so far. last_kind is the kind of the last counted line, with -1 meaning none yet.
  uint16_t base = 0;
  uint16_t last_keyed = 0;
  int last_kind = -1;
};

FileDesc* Desc(uint8_t file) {
  if (file == 0 || file > g_dict.files.size()) return nullptr;
  return &g_dict.files[file - 1];
}

const FieldDef* FieldOf(uint8_t file, uint16_t field) {
  FileDesc* d = Desc(file);
  if (d == nullptr || field == 0 || field > d->fields.size()) return nullptr;
  return &d->fields[field - 1];
}

StrSlice View(const std::string& s) {
  // Lengths are clamped to 0xFFFF so the size fits the slice's 16-bit length.
  return StrSlice(s.data(), static_cast<uint16_t>(s.size() < 0xFFFF ? s.size() : 0xFFFF));
}

std::string FoldName(StrSlice name) {
  std::string s = name.str();
  // Unless _AUXSTAT bit 8 is set, ASCII capitals are lowered. File names are stored and searched
  // in this folded form, which makes file-name lookup case-blind in that mode.
  if ((SysVarGet(kSysAuxStat) & 8) == 0) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  }
  return s;
}

// Element n (1-based) of a '*'-separated line, quotes not considered.
StrSlice StarItem(StrSlice line, uint16_t n) {
  // For example, "a*b*c" with n=2 gives "b". An n past the last '*' gives an empty slice.
  uint16_t at = 0;
  for (; n > 1; n--) {
    uint16_t p = StrFindChar(line, at, '*', true);
    if (p == kNotFound) return StrSlice();
    at = static_cast<uint16_t>(p + 1);
  }
  uint16_t end = StrFindChar(line, at, '*', true);
  if (end == kNotFound) end = line.len;
  return StrSub(line, static_cast<int16_t>(at), static_cast<uint16_t>(end - at));
}

KeyDef DefaultKey(const FileDesc& d) {
  KeyDef key;
  key.partCount = 1;
  const FieldDef* f = nullptr;
  for (size_t i = 0; i < d.fields.size(); i++) {
    // The default key is a single part from offset 0 through the end of the field named
    // kLineField, or the first field if none has that name. A file with no fields gets a
    // zero-length part. For example, a line field at offset 10 with width 4 gives part {0, 14}.
    if (d.field_names[i] == kLineField.view()) {
      f = &d.fields[i];
      break;
    }
  }
  if (f == nullptr && !d.fields.empty()) f = &d.fields[0];
  key.parts[0] = KeyPart{0, f == nullptr ? uint16_t{0} : static_cast<uint16_t>(f->offset + f->width)};
  return key;
}

void AddKey(uint8_t file, const KeyDef& key) {
  FileDesc* d = Desc(file);
  // The file must already exist in the table. keyCount always follows the vector's size.
  d->keys.push_back(key);
  d->def.keyCount = static_cast<uint16_t>(d->keys.size());
}

// Files from..to that have no key of their own get the default key.
void GiveDefaultKeys(uint16_t from, uint16_t to) {
  for (uint16_t f = from; f <= to && f <= g_dict.files.size(); f++) {
    FileDesc* d = Desc(static_cast<uint8_t>(f));
    // Only files that have no keys get one, so files with their own keys keep their key numbering.
    if (d != nullptr && d->keys.empty()) AddKey(static_cast<uint8_t>(f), DefaultKey(*d));
  }
}

// This is declared ahead because a file line naming an include calls back into LoadLevel.
ErrCode LoadLevel(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder, uint16_t depth);

ErrCode FileLine(StrSlice line, StrSlice folderList, StrSlice defaultFolder, uint16_t depth,
                 LoadCursor* cur) {
  // Item 2 is the folder. Item 3 is a two-digit kind followed by the file name.
  StrSlice folder = StrTrimBlanks(StarItem(line, 2), kTrimRight);
  StrSlice tail = StarItem(line, 3);
  uint8_t kind = static_cast<uint8_t>(StrToInt(StrSub(tail, 0, 2)));
  StrSlice name = StrTrimBlanks(StrSub(tail, 2), kTrimBoth);
  // A '$' in the folder marks an include. The first two characters of the name are the prefix of
  // another dictionary, loaded one level deeper into the same table. Afterwards base becomes
  // FileCount()-1. For example, if 5 files now exist, base is 4, and a later key line numbered 31
  // addresses file 5.
  if (StrFindChar(folder, 0, '$', true) != kNotFound) {
    ErrCode rc = LoadLevel(folderList, StrSub(name, 0, 2), defaultFolder, static_cast<uint16_t>(depth + 1));
    if (rc != kOk) return rc;
    cur->base = static_cast<uint16_t>(FileCount() - 1);
    return kOk;
  }
  if (g_dict.files.size() >= kMaxFiles) return ErrFail(kModStructFuncs, kErrFileOutBound, line);
  FileDesc d;
  d.def.number = static_cast<uint8_t>(g_dict.files.size() + 1);
  d.def.kind = kind;
  d.name = FoldName(name);
  // An empty folder column falls back to the default folder.
  d.folder = folder.len > 0 ? folder.str() : defaultFolder.str();
  g_dict.files.push_back(std::move(d));
  return kOk;
}

ErrCode FieldLine(StrSlice line) {
  if (g_dict.files.empty()) return ErrFail(kModStructFuncs, kErrFileOutBound, line);
  // A field belongs to the file declared most recently. Its offset is the record length so far, so
  // fields lie end to end. For example, widths 6 then 20 give offsets 0 and 6, and a record length
  // of 26.
  FileDesc& d = g_dict.files.back();
  uint16_t width = static_cast<uint16_t>(StrToInt(StrSub(line, 9, 3)));
  // A field is refused if it would push the record length past 0xFFFE, or the field count to
  // 0xFFFE.
  if (static_cast<uint32_t>(d.def.recordLength) + width > 0xFFFE || d.fields.size() >= 0xFFFE) {
    return ErrFail(kModStructFuncs, kErrDataOutBound, line);
  }
  FieldDef f;
  f.file = d.def.number;
  f.number = static_cast<uint16_t>(d.fields.size() + 1);
  f.offset = d.def.recordLength;
  f.width = width;
  f.type = static_cast<uint8_t>(line.text[13]);
  d.fields.push_back(f);
  d.field_names.push_back(StrTrimBlanks(StrSub(line, 14), kTrimRight).str());
  d.def.fieldCount = static_cast<uint16_t>(d.fields.size());
  d.def.recordLength = static_cast<uint16_t>(d.def.recordLength + width);
  return kOk;
}

ErrCode KeyLine(StrSlice line, uint16_t m, LoadCursor* cur) {
  if (m == 0 || m > g_dict.files.size()) return ErrFail(kModStructFuncs, kErrBadFileNumber, line);
  uint16_t at = 0;
  if (line.len > 1) {
    // Parts start just after the first '<' found before the line's last character, or at column 0
    // when there is none.
    uint16_t lt = StrFindChar(StrSub(line, 0, static_cast<uint16_t>(line.len - 1)), 0, '<', true);
    if (lt != kNotFound) at = static_cast<uint16_t>(lt + 1);
  }
  KeyDef key;
  // Each part takes 7 columns: a 1-based start in 4 digits and a length in 3. For example,
  // "0001010" becomes start 0, length 10. Negative or zero values become 0. Reading stops at
  // kMaxKeyParts, or when fewer than two characters remain.
  while (key.partCount < kMaxKeyParts && at + 1 < line.len) {
    int16_t start = StrToInt(StrSub(line, static_cast<int16_t>(at), 4));
    int16_t length = StrToInt(StrSub(line, static_cast<int16_t>(at + 4), 3));
    key.parts[key.partCount++] =
        KeyPart{static_cast<uint16_t>(start > 0 ? start - 1 : 0), static_cast<uint16_t>(length > 0 ? length : 0)};
    at = static_cast<uint16_t>(at + 7);
  }
  // Files skipped since the last keyed file get default keys first, so each file's keys are
  // numbered in line order. A second key line for the same file adds key 2.
  if (m > cur->last_keyed + 1) GiveDefaultKeys(static_cast<uint16_t>(cur->last_keyed + 1), static_cast<uint16_t>(m - 1));
  AddKey(static_cast<uint8_t>(m), key);
  cur->last_keyed = m;
  return kOk;
}

ErrCode RelationLine(StrSlice line, uint16_t m) {
  if (m == 0 || m > g_dict.files.size()) return ErrFail(kModStructFuncs, kErrBadFileNumber, line);
  uint16_t colon = StrFindChar(line, 0, ':', true);
  // The text after the first ':' is the entry. A line without a colon still adds an empty entry.
  StrSlice entry = colon == kNotFound ? StrSlice() : StrSub(line, static_cast<int16_t>(colon + 1));
  std::string& rel = g_dict.files[m - 1].relations;
  if (!rel.empty()) rel += ':';
  rel += entry.str();
  return kOk;
}

ErrCode DictLine(StrSlice line, StrSlice folderList, StrSlice defaultFolder, uint16_t depth,
                 LoadCursor* cur) {
  if (line.len < 2) return kOk;
  // NN 1..30 are file and field lines, 31..60 key lines and 61..90 relation lines; NN of 91 and
  // above are ignored. The target file is base + (NN-1) % 30 + 1, so NN=33 with base 0 addresses
  // file 3.
  int16_t nn = StrToInt(StrSub(line, 0, 2));
  if (nn < 1) return kOk;   // blank or comment line
  const int k = nn - 1;
  const int kind = k / 30;
  const uint16_t m = static_cast<uint16_t>(cur->base + k % 30 + 1);
  cur->last_kind = kind;
  switch (kind) {
    case 0:
      if (StrFindChar(line, 0, '*', true) != kNotFound) {
        return FileLine(line, folderList, defaultFolder, depth, cur);
      }
      if (line.len < kFieldLineMin) return kOk;   // too short for the fixed columns
      return FieldLine(line);
    case 1:
      return KeyLine(line, m, cur);
    case 2:
      return RelationLine(line, m);
    default:
      return kOk;
  }
}

ErrCode LoadOne(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder, uint16_t depth,
                uint16_t which) {
  StackFrame frame;
  StrSlice name = StrConcat(prefix, ListItem(kDictFiles, ',', which));
  if (!name.ok()) return StrErr(name);
  StrSlice path = FolderSearch(folderList, name);
  // A prefixed name that FolderSearch cannot find counts as a failed open.
  uint16_t slot = path.len == 0 ? kStreamFail : StreamOpen(path, kStreamReadOnly | kStreamQuiet);
  if (slot == kStreamFail) {
    // A missing main dictionary is an error listing the name and the folder list. A missing
    // relations file is skipped.
    if (which != 1) return kOk;   // relations are optional
    StrSlice text = StrConcat(name, StrConcat(StrConcat("[", folderList), "]"));
    return ErrFail(kModStructFuncs, kErrFileNotFound, text);
  }
  LoadCursor cur;
  char buffer[kDictLineMax];
  ErrCode rc = kOk;
  for (;;) {
    uint16_t n = 0;
    const ErrCode read = StreamReadLine(slot, buffer, kDictLineMax, &n);
    if (read == kErrNoData) break;
    if (read != kOk) {
      // A line too long for the buffer stops the reading: report it rather
      // than run on a dictionary cut short.
      rc = ErrFail(kModStructFuncs, read, path);
      break;
    }
    rc = DictLine(StrSlice(buffer, n), folderList, defaultFolder, depth, &cur);
    if (rc != kOk) break;
  }
  IgnoreResult(StreamClose(slot));
  // This runs only when the main dictionary's last counted line was a file or field line. Every
  // file after the last keyed one then receives the default key.
  if (rc == kOk && which == 1 && cur.last_kind == 0) {
    GiveDefaultKeys(static_cast<uint16_t>(cur.last_keyed + 1), FileCount());
  }
  return rc;
}

ErrCode LoadLevel(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder, uint16_t depth) {
  // The prefix must have at least two characters, and only its first two are used. Nesting past
  // kMaxIncludeDepth fails, so a dictionary that includes itself ends with an error.
  if (!prefix.ok() || prefix.len < 2) return ErrFail(kModStructFuncs, kErrLoadStr, prefix);
  if (depth > kMaxIncludeDepth) return ErrFail(kModStructFuncs, kErrLoadStr, prefix);
  prefix = StrSub(prefix, 0, 2);
  ErrCode rc = LoadOne(folderList, prefix, defaultFolder, depth, 1);
  if (rc == kOk) rc = LoadOne(folderList, prefix, defaultFolder, depth, 2);
  return rc;
}

// Position just after "<to>R<rel>K" at the start of an entry of the file's
// relation text, kNotFound when absent.
uint16_t RelationHead(uint8_t file, uint8_t toFile, uint16_t relation, StrSlice* text) {
  FileDesc* d = Desc(CheckFile(file));
  if (d == nullptr) return kNotFound;
  *text = View(d->relations);
  char head[24];
  // The head looks like "4R2K" for toFile 4 and relation 2. It matches only where an entry starts,
  // at position 0 or just after a ':'.
  int hl = std::snprintf(head, sizeof head, "%uR%uK", static_cast<unsigned>(toFile),
                         static_cast<unsigned>(relation));
  const std::string& rel = d->relations;
  for (size_t at = 0; at < rel.size(); at++) {
    if ((at == 0 || rel[at - 1] == ':') && rel.compare(at, static_cast<size_t>(hl), head) == 0) {
      return static_cast<uint16_t>(at + static_cast<size_t>(hl));
    }
  }
  return kNotFound;
}

}  // namespace

void DictionaryInit() { g_dict.files.clear(); }

void DictionaryDone() { g_dict = DictState{}; }

ErrCode DictionaryLoad(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder) {
  DictionaryInit();
  // The table is cleared before loading, so the load replaces any earlier dictionary.
  return LoadLevel(folderList, prefix, defaultFolder, 0);
}

uint8_t FileCount() { return static_cast<uint8_t>(g_dict.files.size()); }

uint8_t CheckFile(uint8_t file) {
  if (file >= 1 && file <= FileCount()) return file;
  // An invalid number is replaced by _CURFIL, which is returned unchecked and may itself be
  // invalid.
  return static_cast<uint8_t>(SysVarGet(kSysCurFil));
}

uint8_t SetCurrentFile(uint8_t file) {
  // An invalid number leaves _CURFIL as it is; the current file is always returned.
  if (file >= 1 && file <= FileCount()) SysVarSet(kSysCurFil, file);
  return static_cast<uint8_t>(SysVarGet(kSysCurFil));
}

ErrCode CheckFileField(uint8_t file, uint16_t field) {
  FileDesc* d = Desc(file);
  // kNoField accepts any existing file. The failure text names both numbers, as "(File:f,
  // Field:n)".
  bool ok = d != nullptr && (field == kNoField || (field >= 1 && field <= d->fields.size()));
  if (ok) return kOk;
  StackFrame frame;
  return ErrFail(kModStructFuncs, kErrDataOutBound,
                  StrFormat(40, "(File:%u, Field:%u)", static_cast<unsigned>(file),
                            static_cast<unsigned>(field)));
}

FileDef FileDefOf(uint8_t file) {
  FileDesc* d = Desc(file);
  return d == nullptr ? FileDef{} : d->def;
}

uint16_t FieldCount(uint8_t file) { return FileDefOf(file).fieldCount; }
uint16_t RecordLength(uint8_t file) { return FileDefOf(file).recordLength; }

uint16_t KeyCount(uint8_t file) {
  // kCurrentFileKeys stands for the current file taken from _CURFIL.
  if (file == kCurrentFileKeys) file = static_cast<uint8_t>(SysVarGet(kSysCurFil));
  return FileDefOf(file).keyCount;
}

uint16_t FieldOffset(uint8_t file, uint16_t field) {
  const FieldDef* f = FieldOf(file, field);
  return f == nullptr ? 0 : f->offset;
}

uint16_t FieldWidth(uint8_t file, uint16_t field) {
  const FieldDef* f = FieldOf(file, field);
  return f == nullptr ? 0 : f->width;
}

char FieldType(uint8_t file, uint16_t field) {
  const FieldDef* f = FieldOf(file, field);
  return f == nullptr ? 0 : static_cast<char>(f->type);
}

StrSlice FieldName(uint8_t file, uint16_t field) {
  FileDesc* d = Desc(file);
  if (FieldOf(file, field) == nullptr) return StrSlice();
  return View(d->field_names[field - 1]);
}

FieldDef FieldDefOf(uint8_t file, uint16_t field) {
  FieldDef out;
  FileDesc* d = Desc(file);
  // Field 0 of a valid file is a whole-record pseudo-field: width equal to the record length, type
  // 'N', and the remaining members left at their defaults.
  if (d != nullptr && field == 0) {   // the whole record
    out.file = file;
    out.width = d->def.recordLength;
    out.type = 'N';
    return out;
  }
  const FieldDef* f = FieldOf(file, field);
  if (f == nullptr) {
    out.status = kErrDataOutBound;
    return out;
  }
  return *f;
}

uint16_t FieldNumber(uint8_t file, StrSlice name) {
  FileDesc* d = Desc(file);
  if (d == nullptr || !name.ok()) return kNoField;
  for (size_t i = 0; i < d->field_names.size(); i++) {
    // Field names are compared as stored with StrEq, without the folding applied to file names.
    if (StrEq(View(d->field_names[i]), name)) return static_cast<uint16_t>(i + 1);
  }
  return kNoField;
}

uint8_t FileNumber(StrSlice text) {
  if (!text.ok()) return 0;
  if (text.len == 0) return static_cast<uint8_t>(SysVarGet(kSysCurFil));
  // A text whose first character code is 64 or below is read as a number. Only 0..255 is kept, and
  // anything else gives 0. Other texts are folded and searched among the file names, giving 0 when
  // absent.
  if (text[0] <= 64) {
    const int32_t n = StrToLong(text);
    return n >= 0 && n <= 255 ? static_cast<uint8_t>(n) : 0;   // never wrapped onto a real file
  }
  std::string folded = FoldName(text);
  for (size_t i = 0; i < g_dict.files.size(); i++) {
    if (g_dict.files[i].name == folded) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

StrSlice FileNameList() {
  std::string all;
  for (const FileDesc& d : g_dict.files) {
    if (!all.empty()) all += ',';
    all += d.name;
  }
  // The names are joined by commas and copied onto the string stack.
  return StrCopy(View(all));
}

StrSlice FileName(uint8_t file) {
  FileDesc* d = Desc(file);
  return d == nullptr ? StrSlice() : View(d->name);
}

StrSlice FileFolder(uint8_t file) {
  FileDesc* d = Desc(file);
  return d == nullptr ? StrSlice() : View(d->folder);
}

StrSlice RelationText(uint8_t file) {
  FileDesc* d = Desc(file);
  return d == nullptr ? StrSlice() : View(d->relations);
}

FieldDef ParseFieldRef(StrSlice text) {
  FieldDef out;
  StackFrame frame;
  uint16_t open = StrFindChar(text, 0, '{', true);
  uint16_t close = open == kNotFound ? kNotFound : StrFindChar(text, open, '}', true);
  // The text must contain '{', and its first '}' must be the last character.
  if (!text.ok() || open == kNotFound || close != text.len - 1) {
    out.status = ErrFail(kModStructFuncs, kErrSyntax, StrConcat("Field:", text));
    return out;
  }
  StrSlice name = StrSub(text, 0, open);
  // The braces' content goes through FileNumber, so it may be a name or a number, and empty means
  // the current file.
  uint8_t file = FileNumber(StrSub(text, static_cast<int16_t>(open + 1), static_cast<uint16_t>(close - open - 1)));
  if (file == 0 || file > FileCount()) {
    out.status = kErrFileOutBound;
    return out;
  }
  if (name.len == 0) return FieldDefOf(file, 0);
  uint16_t field = FieldNumber(file, name);
  if (field == kNoField) {
    bool digits = true;
    // If no field has the name, an all-digit name is taken as the field number. For example,
    // "3{2}" is field 3 of file 2 when no field is named "3". Numbers above 0xFFFE become 0 and
    // fail.
    for (uint16_t i = 0; i < name.len; i++) digits = digits && name[i] >= '0' && name[i] <= '9';
    field = digits ? static_cast<uint16_t>(StrToLong(name) > 0xFFFE ? 0 : StrToLong(name)) : 0;
  }
  if (field == 0 || field > FieldCount(file)) {
    out.status = ErrFail(kModStructFuncs, kErrSyntax, StrConcat("Field:", text));
    return out;
  }
  return FieldDefOf(file, field);
}

StrSlice FieldRefText(uint8_t file, uint16_t field) {
  StackFrame frame;
  StrSlice name = field == 0 ? StrSlice() : FieldName(file, field);
  // This builds the form that ParseFieldRef reads back. Field 0 gives no name, and file 0 gives
  // empty braces.
  if (file == 0) return frame.Return(StrConcat(name, "{}"));
  return frame.Return(StrConcat(name, StrFormat(8, "{%u}", static_cast<unsigned>(file))));
}

StrSlice FilePath(uint8_t file, uint8_t kind) {
  file = CheckFile(file);
  FileDesc* d = Desc(file);
  if (d == nullptr) return StrSlice::Err(kErrFileOutBound);
  // Bit 7 of kind is dropped before the path type is chosen; kPathLower is passed through to
  // DataExt. _COMPAT bit 2 swaps the index extension for kPathNdx. The folder is joined with
  // "name.ext".
  const uint8_t k = kind & 0x7F;
  if (k == kPathName) return StrCopy(View(d->name));
  if (k == kPathTemp) return DataTempName();
  if (k < kPathData || k > kPathTxt) return StrSlice::Err(kErrDataOutBound);
  StackFrame frame;
  uint16_t pos = k;
  if (k == kPathIndex && (SysVarGet(kSysCompat) & 2) != 0) pos = kPathNdx;
  StrSlice ext = DataExt(static_cast<uint16_t>(pos | (kind & kPathLower)));
  StrSlice leaf = StrConcat(View(d->name), StrConcat(".", ext));
  return frame.Return(PathJoin(View(d->folder), leaf));
}

KeyDef KeyParts(uint8_t file, uint16_t key) {
  FileDesc* d = Desc(file);
  if (d == nullptr || key == 0 || key > d->keys.size()) return KeyDef{};
  return d->keys[key - 1];
}

KeyFieldList KeyFields(uint8_t file, uint16_t key) {
  KeyFieldList out;
  KeyDef k = KeyParts(file, key);
  FileDesc* d = Desc(file);
  for (uint16_t p = 0; p < k.partCount; p++) {
    uint16_t found = 0;
    for (size_t i = 0; i < d->fields.size() && found == 0; i++) {
      // Each part maps to the first field whose end lies past the part's start, which is the field
      // holding that start. For example, with widths 6 and 20 and a part starting at 10, field 1
      // ends at 6 and field 2 ends at 26, so field 2 is chosen.
      if (d->fields[i].offset + d->fields[i].width > k.parts[p].start) found = static_cast<uint16_t>(i + 1);
    }
    if (found == 0) {
      out.err = kErrInternal;
      return out;
    }
    out.fields[out.count++] = found;
  }
  return out;
}

uint16_t KeyLength(uint8_t file, uint16_t key, uint16_t n) {
  KeyDef k = KeyParts(file, key);
  // n of 0, or above the part count, means all parts. The sum stops growing at 0xFFFE.
  if (n == 0 || n > k.partCount) n = k.partCount;
  uint32_t len = 0;
  for (uint16_t p = 0; p < n; p++) len += k.parts[p].length;
  return static_cast<uint16_t>(len > 0xFFFE ? 0xFFFE : len);
}

StrSlice KeyFromRecord(uint8_t file, uint16_t key, StrSlice record) {
  if (!record.ok()) return record;
  KeyDef k = KeyParts(file, key);
  uint16_t total = KeyLength(file, key, kAllParts);
  // The full key length is reserved on the stack. Parts are clipped to the record, so the slice
  // returned may be shorter. For example, with an 8-byte record, part {5, 6} copies 3 bytes, and a
  // part starting at 8 or later is skipped.
  if (StackPush(total) != kOk) return StrSlice::Err(kErrOutOfMemory);
  char* out = StackTopData();
  uint16_t used = 0;
  for (uint16_t p = 0; p < k.partCount; p++) {
    const uint16_t start = k.parts[p].start;
    if (start >= record.len) continue;   // never past the record
    uint16_t len = k.parts[p].length;
    if (len > record.len - start) len = static_cast<uint16_t>(record.len - start);
    for (uint16_t i = 0; i < len && used < total; i++) out[used++] = record.text[start + i];
  }
  return StrSlice(out, used);
}

uint16_t RelationKey(uint8_t file, uint8_t toFile, uint16_t relation) {
  StrSlice text;
  uint16_t at = RelationHead(file, toFile, relation, &text);
  if (at == kNotFound) return 0;
  uint32_t key = 0;
  // The decimal digits after the head form the key number. No digits, or a value over 0xFFFF, give
  // 0.
  for (; at < text.len && text[at] >= '0' && text[at] <= '9'; at++) key = key * 10 + (text[at] - '0');
  return static_cast<uint16_t>(key > 0xFFFF ? 0 : key);
}

StrSlice RelationExpression(uint8_t file, uint8_t toFile, uint16_t relation) {
  StrSlice text;
  const uint16_t head = RelationHead(file, toFile, relation, &text);
  if (head == kNotFound) return StrSlice();
  uint16_t at = head;
  while (at < text.len && text[at] >= '0' && text[at] <= '9') at++;
  // The entry's name runs from its head through the key number.
  uint16_t start = head;
  while (start > 0 && text[start - 1] != ':') start--;
  // The entry's own name, such as "4R2K7", is looked up with KeyValue over the whole relation
  // text, with unquoting.
  return KeyValue(text, StrSlice(text.text + start, static_cast<uint16_t>(at - start)), kKeyUnquote);
}

}  // namespace gestor

// Data file control blocks and record operations.
#include "data/data_file.h"
#include "expr/variables.h"

#include <cassert>
#include <string>
#include <vector>

#include "data/data_env.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/record_store.h"
#include "data/sql_link.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Both arrays are indexed by file number, 1..kMaxFiles, with slot 0 also reset. After a reset the
// store pointer falls back to the files store until FileOpen records the store actually used.
struct DataFileState {
  DataFileCtrl ctrl[kMaxFiles + 1];
  RecordStore* store[kMaxFiles + 1];   // the store of each open file
  // Each pushed set holds one byte per file: byte i-1 is file i's open mode, and 0 means closed.
  std::vector<std::string> sets;   // the open-file set stack
  RecordStore* files = nullptr;      // the device's data and index files
  RecordStore* database = nullptr;   // SQL mode's tables
};

DataFileState g_df;

// Resolves and validates a file argument.
ErrCode Resolve(uint8_t* file) {
  *file = CheckFile(*file);
  // CheckFile first swaps an invalid number for the current file, through the pointer so the
  // caller sees it. CheckFileField then rejects a number that is still invalid, with "(File:f,
  // Field:n)".
  return CheckFileField(*file, kNoField);
}

// There is no check here; every caller runs Resolve first so that the index is a valid file.
RecordStore& StoreOf(uint8_t file) { return *g_df.store[file]; }

// Files open on the database in SQL mode, except the private files of the
// temporary mode.
RecordStore& StoreToOpen() {
  assert(g_df.files != nullptr && g_df.database != nullptr);
  // SQL mode opens on the database, unless _UPSTAT bit 2 (temporary mode) keeps files on the
  // device store.
  return SqlActive() && !TemporaryMode() ? *g_df.database : *g_df.files;
}

ErrCode ApplySet(const std::string& set) {
  // The walk runs from the highest file down to file 1. Files past the end of the string are
  // closed, as is each file whose mode byte is 0. The walk stops at the first error, so
  // lower-numbered files keep their previous state. With no files the loop body never runs.
  for (size_t i = FileCount(); i >= 1; i--) {
    uint8_t mode = i <= set.size() ? static_cast<uint8_t>(set[i - 1]) : 0;
    ErrCode rc = mode != 0 ? FileOpen(static_cast<uint8_t>(i), mode) : FileClose(static_cast<uint8_t>(i));
    if (IsError(rc)) return rc;
  }
  return kOk;
}

}  // namespace

void DataFileStoresSet(RecordStore* files, RecordStore* database) {
  g_df.files = files;
  g_df.database = database;
}

void DataFilesInit() {
  for (uint8_t f = 0; f <= kMaxFiles; f++) DataFileCtrlReset(f);
  g_df.sets.clear();
}

ErrCode DataFilesDone() {
  ErrCode rc = kOk;
  // Every open file is closed and the close results are combined with CodeOr. Then all blocks are
  // reset, and the set stack's memory is released by swapping with an empty vector.
  for (uint8_t f = 1; f <= FileCount(); f++) {
    if (FileIsOpen(f)) rc = CodeOr(rc, FileClose(f));
  }
  for (uint8_t f = 0; f <= kMaxFiles; f++) DataFileCtrlReset(f);
  std::vector<std::string>().swap(g_df.sets);
  return rc;
}

DataFileCtrl* FileCtrl(uint8_t file) {
  // Only 1..FileCount() is accepted, although the array reaches kMaxFiles.
  if (file == 0 || file > FileCount()) {
    DataAssert(0, "DataFileCtrl");
    return nullptr;
  }
  return &g_df.ctrl[file];
}

void DataFileCtrlReset(uint8_t file) {
  if (file > kMaxFiles) return;
  DataFileCtrl& c = g_df.ctrl[file];
  for (uint16_t& w : c.words) w = 0;
  // The reset state is: key 1, status end, stream and words 3, 4 and relup set to 0xFFFF (unset),
  // and mode 0 (closed).
  c.words[kCtrlKey] = 1;
  c.words[kCtrlStatus] = kStatusEnd;
  c.words[kCtrlStream] = 0xFFFF;
  c.words[3] = 0xFFFF;
  c.words[4] = 0xFFFF;
  c.words[kCtrlRelup] = 0xFFFF;
  g_df.store[file] = g_df.files;
}

uint8_t FileOpenMode(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return 0;
  // Only the low byte of the mode word is the open mode.
  return static_cast<uint8_t>(g_df.ctrl[file].words[kCtrlMode] & 0xFF);
}

bool FileIsOpen(uint8_t file) { return DataFileStream(file) != 0xFFFF || FileOpenMode(file) != 0; }

bool FileHasIndex(uint8_t file) {
  const uint8_t mode = FileOpenMode(file);
  return mode != 0 && (mode & kOpenNoIndex) == 0;
}

uint16_t DataFileStream(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return 0xFFFF;
  return g_df.ctrl[file].words[kCtrlStream];
}

bool TemporaryMode() { return (SysVarGet(kSysUpStat) & 2) != 0; }

MoveDir ActionDirection(uint16_t code) {
  // Only the bits under kActDirection decide the direction; any value other than the four listed
  // means stay.
  switch (code & kActDirection) {
    case 0x24: return MoveDir::kFirst;
    case 0x20: return MoveDir::kLast;
    case 0x10: return MoveDir::kNext;
    case 0x14: return MoveDir::kPrevious;
    default: return MoveDir::kStay;
  }
}

ErrCode FileOpen(uint8_t file, uint8_t mode) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  // kOpenCurrent makes the file current even when it is already open in the same mode. That mode
  // then returns at once, with no reload and no repositioning.
  if ((mode & kOpenCurrent) != 0) SetCurrentFile(file);
  if (mode == FileOpenMode(file)) return kOk;
  IgnoreResult(InitRecordBuffer(file));
  RecordStore& store = StoreToOpen();
  // The store and mode are recorded only after the store opened the file. A failed open leaves the
  // block as it was, apart from the reinitialised record buffer.
  rc = store.Open(file, mode);
  if (rc != kOk) return rc;
  g_df.store[file] = &store;
  g_df.ctrl[file].words[kCtrlMode] = mode;
  // The new file is placed at its first record. A non-error status such as kStatusEnd, for an
  // empty file, still counts as a successful open.
  ErrCode moved = FileMove(file, kActTop);
  return IsError(moved) ? moved : kOk;
}

ErrCode FileClose(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Close(file);
}

ErrCode FileFlush(uint8_t file, ErrCode error) {
  ErrCode rc = Resolve(&file);
  // A resolve failure is merged with the caller's error. A closed file returns the caller's error
  // unchanged, without touching any store.
  if (rc != kOk) return CodeOr(error, rc);
  if (!FileIsOpen(file)) return error;
  return StoreOf(file).Flush(file, error);
}

ErrCode FileMove(uint8_t file, uint16_t code) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Move(file, code);
}

ErrCode FileFind(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  if (!FileHasIndex(file)) return kErrFileNotInit;
  // Key 0xFFFF means the current key. Key 0 or a key past KeyCount fails with "(File:f, Key:k)". A
  // valid key becomes the file's current key before the store searches.
  if (key == 0xFFFF) key = CurrentKey(file);
  if (key == 0 || key > KeyCount(file)) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrDataOutBound,
                    StrFormat(40, "(File:%u, Key:%u)", static_cast<unsigned>(file), static_cast<unsigned>(key)));
  }
  SelectKey(file, key);
  return StoreOf(file).Find(file, key, value, flags);
}

ErrCode FileInsert(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Insert(file);
}

ErrCode FileUpdate(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Update(file);
}

ErrCode FileDelete(uint8_t file, uint16_t flags) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Delete(file, flags);
}

ErrCode ReadRecord(uint8_t file, uint32_t number, uint8_t target) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Read(file, number, target);
}

ErrCode WriteRecord(uint8_t file, uint32_t number) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Write(file, number);
}

ErrCode OpenFileSet(StrSlice text) {
  if (!text.ok()) return StrErr(text);
  // "RESTORE" pops the top set and reapplies the one below it. When no set remains, it applies an
  // empty string, which closes every file. With nothing pushed it is an internal error.
  if (StrEq(text, "RESTORE")) {
    if (g_df.sets.empty()) return ErrFail(kModDataFile, kErrInternal, "RESTORE");
    g_df.sets.pop_back();
    return ApplySet(g_df.sets.empty() ? std::string() : g_df.sets.back());
  }
  std::string set(FileCount(), '\0');
  const uint16_t n = ListCount(text, ',');
  ListWalker walk(text, ',');
  for (uint16_t i = 1; i <= n; i++) {
    StackFrame frame;
    StrSlice element = walk.Next();
    StrSlice name = StrTrimBlanks(ListItem(element, ';', 1), kTrimBoth);
    StrSlice modeText = ListItem(element, ';', 2);
    uint8_t file = FileNumber(name);
    if (file == 0 || file > FileCount()) return ErrFail(kModDataFile, kErrFileOpen, element);
    // An element without ";MODE" opens read-only, except the last element, which starts at 0 and
    // then gains kOpenCurrent. For example, "A,B" opens A with mode 1, and B with mode 8 as the
    // current file.
    uint8_t mode = modeText.len > 0 ? static_cast<uint8_t>(StrToInt(modeText)) : (i < n ? kOpenReadOnly : 0);
    if (i == n) mode |= kOpenCurrent;
    set[file - 1] = static_cast<char>(mode);
  }
  // The set is pushed before it is applied, so a set whose apply fails still sits on the stack for
  // RESTORE to pop.
  g_df.sets.push_back(set);
  return ApplySet(set);
}

uint16_t OpenFileSetDepth() { return static_cast<uint16_t>(g_df.sets.size()); }

uint16_t CurrentKey(uint8_t file) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return 0xFFFF;
  return g_df.ctrl[file].words[kCtrlKey];
}

uint16_t SelectKey(uint8_t file, uint16_t key) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return 0xFFFF;
  uint16_t& word = g_df.ctrl[file].words[kCtrlKey];
  // 0xFFFF keeps the stored key and 0 becomes key 1, so the stored key is never 0.
  if (key == 0xFFFF) key = word;
  if (key == 0) key = 1;
  word = key;
  return key;
}

uint16_t LastStatus(uint8_t file) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return kStatusEnd;
  return g_df.ctrl[file].words[kCtrlStatus];
}

uint32_t FileRecordNumber(uint8_t file) {
  if (Resolve(&file) != kOk) return kNoRecord;
  return StoreOf(file).RecordNumber(file);
}

FilePlace FileTell(uint8_t file) {
  if (Resolve(&file) != kOk) return FilePlace{};
  return StoreOf(file).Tell(file);
}

void FileSeek(uint8_t file, const FilePlace& place) {
  if (Resolve(&file) != kOk) return;
  StoreOf(file).Seek(file, place);
}

bool FileKeyTaken(uint8_t file, uint16_t key, StrSlice value) {
  // A closed or unindexed file, or a key outside 1..KeyCount, simply answers false. The value is
  // passed on as a copy held in a local string.
  if (Resolve(&file) != kOk || !FileHasIndex(file) || key == 0 || key > KeyCount(file)) return false;
  std::string wanted = value.ok() ? value.str() : std::string();
  return StoreOf(file).KeyTaken(file, key, StrOf(wanted));
}

uint32_t FileRecordCount(uint8_t file) {
  if (Resolve(&file) != kOk || !FileIsOpen(file)) return 0;
  return StoreOf(file).Count(file);
}

ErrCode FileReorganise(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  // An open file is closed first, and its close error stops the rebuild. The rebuild then runs on
  // the store that a new open would choose, not on the file's previous store.
  if (FileIsOpen(file) && (rc = FileClose(file)) != kOk) return rc;
  return StoreToOpen().Reorganise(file);
}

void FileUnlock(uint8_t file) {
  if (Resolve(&file) != kOk) return;
  // The lock is removed through the store that a new open would choose.
  StoreToOpen().Unlock(file);
}

bool FileChangedElsewhere(uint8_t file) {
  return Resolve(&file) == kOk && FileIsOpen(file) && StoreOf(file).ChangedElsewhere(file);
}

ErrCode FileWorkBegin() { return SqlBegin(); }

ErrCode FileWorkEnd(ErrCode result) { return SqlEnd(result); }


}  // namespace gestor

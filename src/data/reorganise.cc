// Reorganisation of a data file.
#include "data/reorganise.h"
#include "expr/variables.h"

#include <string>

#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime//str_stack.h"

namespace gestor {

namespace {

ErrCode Rebuild(uint8_t file, ReorgProgress progress);

}  // namespace

ErrCode Reorganise(uint8_t file, ReorgProgress progress) {
  // The rebuild works on the real files: in temporary mode it would copy the
  // records into a scratch file that the close then deletes.
  const int32_t upstat = SysVarGet(kSysUpStat);
  SysVarSet(kSysUpStat, upstat & ~2);
  ErrCode rc = Rebuild(file, progress);
  SysVarSet(kSysUpStat, (SysVarGet(kSysUpStat) & ~2) | (upstat & 2));
  return rc;
}

namespace {

ErrCode Rebuild(uint8_t file, ReorgProgress progress) {
  file = CheckFile(file);
  ErrCode rc = CheckFileField(file, kNoField);
  if (rc != kOk) return rc;
  StackFrame frame;
  StrSlice data = FilePath(file, kPathData);
  StrSlice tmp = FilePath(file, kPathTmp);
  StrSlice index = FilePath(file, kPathIndex);
  if (!data.ok() || !tmp.ok() || !index.ok()) return kErrFileOutBound;
  if (DataPathExists(tmp)) return ErrFail(kModDataFile, kErrFileExists, tmp);
  // Nothing may still write to the file being moved aside, and a file that
  // could not be put on disk is not reorganised.
  rc = FileClose(file);
  if (rc != kOk) return rc;

  LockDelete(file);
  if (DataPathExists(data) && RenameFile(data, tmp) != 0) return ErrFail(kModDataFile, kErrFileIo, data);
  DeleteFile(index);
  rc = FileOpen(file, kOpenLocked);
  if (rc > 2) return rc;

  const uint16_t slot = StreamOpen(tmp, kStreamCreate);
  if (slot == kStreamFail) return CodeOr(FileClose(file), kErrFileNotFound);
  const uint16_t len = RecordLength(file);
  const uint32_t records = len == 0 ? 0 : StreamSize(slot) / len;
  std::string record(len, ' ');
  rc = kOk;
  while (len > 0 && !StreamAtEnd(slot)) {
    if (StreamRead(slot, kStreamHere, len, record.data(), len) != len) {
      rc = ErrFail(kModDataFile, kErrFileIo, tmp);
      break;
    }
    SetRecordText(file, kRecordCurrent, StrOf(record));
    StackFrame each;
    StrSlice key = CurrentKeyValue(file, 1);
    if (progress != nullptr) progress(records, key);
    if (record[0] == kDeletedMark) continue;
    ErrCode put = FileInsert(file);
    if (put != kOk && put != kInsertDuplicate) {
      rc = IncidentAdd(put, key, 0);
      break;
    }
  }
  StreamClose(slot);
  rc = CodeOr(rc, FileClose(file));
  if (rc == kOk) DeleteFile(tmp);
  return rc;
}

}  // namespace

}  // namespace gestor

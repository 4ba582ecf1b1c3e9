// Reorganisation of a data file.
#include "data/reorganise.h"
#include "expr/variables.h"

#include <algorithm>
#include <vector>

#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/index_repair.h"
#include "data/key_values.h"
#include "data/record_buffer.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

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

constexpr uint32_t kPieceBytes = 0xFF00;   // bytes of whole records per read and write

// The live records copied so far and their key values, then written in
// pieces to the new data file.
class Copier {
 public:
  Copier(uint8_t file, uint16_t len, uint32_t perPiece) : file_(file), len_(len), perPiece_(perPiece) {
    const uint16_t keyCount = KeyCount(file);
    for (uint16_t k = 1; k <= keyCount; k++) shapes_.push_back(KeyShapeOf(file, k));
    values_.resize(keyCount);
    out_.reserve(static_cast<size_t>(perPiece) * len);
  }

  // Takes a live record; 0, or the error of writing a full piece.
  ErrCode Put(const char* record) {
    for (size_t k = 0; k < shapes_.size(); k++) {
      std::vector<char>& v = values_[k];
      const size_t at = v.size();
      v.resize(at + shapes_[k].width);
      CutKey(shapes_[k], record, v.data() + at);
    }
    out_.insert(out_.end(), record, record + len_);
    return out_.size() == static_cast<size_t>(perPiece_) * len_ ? Flush() : kOk;
  }

  // Writes what is held. 0, or 137 with the key-1 value of the first record
  // not written as incident.
  ErrCode Flush() {
    if (out_.empty()) return kOk;
    const uint32_t records = static_cast<uint32_t>(out_.size() / len_);
    const uint64_t at = static_cast<uint64_t>(written_) * len_;
    StrSlice piece(out_.data(), static_cast<uint16_t>(out_.size()));
    if (at + out_.size() > 0xFFFFFFFEull || StreamWrite(DataFileStream(file_), static_cast<uint32_t>(at), piece) !=
                                                 out_.size()) {
      StackFrame frame;
      IgnoreResult(ErrFail(kModDataFile, kErrWrite, FilePath(file_, kPathData)));
      return IncidentAdd(kErrWrite, KeyFromRecord(file_, 1, StrSlice(out_.data(), len_)), 0);
    }
    written_ += records;
    out_.clear();
    return kOk;
  }

  // The lists of the records written: no free entries, each key's list
  // sorted by value, equal values in record order.
  std::vector<std::vector<uint32_t>> Lists() const {
    std::vector<std::vector<uint32_t>> lists(shapes_.size() + 1);
    for (size_t k = 0; k < shapes_.size(); k++) {
      lists[k + 1] = SortByKey(values_[k].data(), shapes_[k].width, written_);
    }
    return lists;
  }

 private:
  uint8_t file_;
  uint16_t len_;
  uint32_t perPiece_;
  std::vector<KeyShape> shapes_;
  std::vector<std::vector<char>> values_;   // per key, the values of the records taken
  std::vector<char> out_;                   // records taken and not yet written
  uint32_t written_ = 0;
};

// Reads NAME.TMP once, a piece of records at a time, and copies its live
// records to the new data file.
ErrCode Copy(uint8_t file, uint16_t slot, StrSlice tmp, ReorgProgress progress, Copier* copier) {
  const uint16_t len = RecordLength(file);
  const uint32_t size = StreamSize(slot);
  const uint32_t records = size / len;
  const uint32_t perPiece = std::max<uint32_t>(1, kPieceBytes / len);
  std::vector<char> piece(static_cast<size_t>(perPiece) * len);
  // The rebuilt lists are written only by the close: until then the old
  // lists are gone, and a run that stops here must rebuild them on open.
  ErrCode rc = IndexStaleMark(file);
  // A short read (a torn last record too) stops the copy: what came before
  // it is copied, and NAME.TMP stays.
  bool readAll = true;
  for (uint32_t first = 0; rc == kOk && readAll && first < records; first += perPiece) {
    const uint32_t n = std::min(perPiece, records - first);
    const uint16_t bytes = static_cast<uint16_t>(n * len);
    readAll = StreamRead(slot, first * len, bytes, piece.data(), bytes) == bytes;
    for (uint32_t i = 0; rc == kOk && readAll && i < n; i++) {
      const char* record = piece.data() + static_cast<size_t>(i) * len;
      if (progress != nullptr) {
        StackFrame each;
        progress(records, KeyFromRecord(file, 1, StrSlice(record, len)));
      }
      if (record[0] != kDeletedMark) rc = copier->Put(record);
    }
  }
  if (rc == kOk) rc = copier->Flush();
  if (rc == kOk && (!readAll || size % len != 0)) rc = ErrFail(kModDataFile, kErrFileIo, tmp);
  return rc;
}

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
  IgnoreResult(DeleteFile(index));
  rc = FileOpen(file, kOpenLocked);
  if (rc > 2) return rc;

  const uint16_t slot = StreamOpen(tmp, kStreamCreate);
  if (slot == kStreamFail) return CodeOr(FileClose(file), kErrFileNotFound);
  const uint16_t len = RecordLength(file);
  rc = kOk;
  if (len > 0) {
    Copier copier(file, len, std::max<uint32_t>(1, kPieceBytes / len));
    rc = Copy(file, slot, tmp, progress, &copier);
    IndexReplace(file, copier.Lists());
  }
  IgnoreResult(StreamClose(slot));
  rc = CodeOr(rc, FileClose(file));
  if (rc == kOk) IgnoreResult(DeleteFile(tmp));
  return rc;
}

}  // namespace

}  // namespace gestor

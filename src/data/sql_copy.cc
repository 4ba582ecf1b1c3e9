// Copying data files to and from the database, checked record by record.
#include "data/sql_copy.h"

#include <string>
#include <vector>

#include "base/streams.h"
#include "data/data_file.h"
#include "data/data_env.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "data/sql_link.h"
#include "data/sql_store.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

struct Record {
  uint32_t number = 0;
  // Record bytes as stored, and their position in NAME.FD or the row's rec value.
  std::string image;
};

// NUL bytes cannot travel in a text; the database keeps blanks for them.
std::string AsStored(std::string image) {
  for (char& c : image) {
    // For example, "AB\0\0" is stored as "AB  ".
    if (c == '\0') c = ' ';
  }
  return image;
}

bool Live(const std::string& image) {
  // A record is live when it is non-empty, its first byte is not the deletion mark, and it is not
  // all NUL bytes.
  return !image.empty() && image[0] != kDeletedMark && image.find_first_not_of('\0') != std::string::npos;
}

ErrCode Mismatch(uint8_t file, uint32_t record) {
  StackFrame frame;
  return ErrFail(kModSqlExec, kErrData,
                 StrOf(FileName(file).str() + ": record " + std::to_string(record) + " differs after the copy"));
}

// The records of NAME.FD; *missing when there is no such file.
ErrCode ReadDataFile(uint8_t file, std::vector<Record>* out, bool* missing) {
  StackFrame frame;
  const StrSlice path = FilePath(file, kPathData);
  out->clear();
  *missing = false;
  if (!DataPathExists(path)) {
    *missing = true;
    return kOk;
  }
  const uint16_t slot = StreamOpen(path, kStreamReadOnly);
  if (slot == kStreamFail) return kErrRead;
  const uint16_t len = RecordLength(file);
  // A record length of 0 gives no records, and a trailing partial record is ignored. For example,
  // 250 bytes with a length of 100 give 2 records.
  const uint32_t count = len != 0 ? StreamSize(slot) / len : 0;
  std::string image(len, ' ');
  ErrCode rc = kOk;
  for (uint32_t n = 0; n < count; n++) {
    if (StreamRead(slot, n * len, len, image.data(), len) != len) {
      rc = ErrFail(kModDataFile, kErrRead, path);
      break;
    }
    // Deleted and hole records are kept here; FillTable filters them.
    out->push_back(Record{n, image});
  }
  IgnoreResult(StreamClose(slot));
  return rc;
}

// Every row of the file's table in record-number order.
ErrCode ReadTable(uint8_t file, std::vector<Record>* out) {
  out->clear();
  SqlResult r;
  // Ordering by rec matches the record order of FillTable's live list, which is compared position
  // by position.
  const ErrCode rc = SqlRun("SELECT rec, " + SqlColumnsOf(file) + " FROM " + SqlTableOf(file) + " ORDER BY rec",
                            {}, &r);
  if (rc != kOk) return rc;
  for (int i = 0; i < r.Rows(); i++) {
    Record rec;
    rec.number = static_cast<uint32_t>(std::stoul(std::string(r.Value(i, 0))));
    for (uint16_t f = 1; f <= FieldCount(file); f++) {
      std::string v(r.Value(i, f));
      // Values are padded with blanks or cut to the field width, so the image compares byte for
      // byte with the file's. For example, "AB" in width 5 becomes "AB   ".
      v.resize(FieldWidth(file, f), ' ');
      rec.image += v;
    }
    out->push_back(std::move(rec));
  }
  return kOk;
}

ErrCode FillTable(uint8_t file, const std::vector<Record>& records, uint32_t* copied) {
  const std::string table = SqlTableOf(file);
  ErrCode rc = SqlRun("DELETE FROM " + table, {}, nullptr);
  std::string insert = "INSERT INTO " + table + " (rec, " + SqlColumnsOf(file) + ") VALUES ($1";
  // $1 is rec and the fields follow. For example, 3 fields give "$1, $2, $3, $4".
  for (uint16_t f = 1; f <= FieldCount(file); f++) insert += ", $" + std::to_string(f + 1);
  insert += ")";
  int64_t next = 0;
  std::vector<Record> live;
  for (const Record& r : records) {
    if (!Live(r.image)) continue;
    live.push_back(Record{r.number, AsStored(r.image)});
    SqlParams params{std::to_string(r.number)};
    for (uint16_t f = 1; f <= FieldCount(file); f++) {
      // Fields are cut from the NUL-blanked image, which is also what the read-back compares
      // against.
      params.push_back(live.back().image.substr(FieldOffset(file, f), FieldWidth(file, f)));
    }
    // After the first failure no further statement is sent. The loop still runs to its end, and rc
    // is returned at the check after it.
    if (rc == kOk) rc = SqlRun(insert, params, nullptr);
    // next ends one past the last live record's number. For example, live records 0, 3 and 7 give
    // 8.
    next = static_cast<int64_t>(r.number) + 1;
  }
  // New rows are numbered after the copied ones.
  if (rc == kOk) {
    rc = SqlRun("SELECT setval(pg_get_serial_sequence($1, 'rec'), $2, false)", {table, std::to_string(next)},
                nullptr);
  }
  if (rc != kOk) return rc;
  std::vector<Record> back;
  rc = ReadTable(file, &back);
  if (rc != kOk) return rc;
  // A row-count difference is also a mismatch. The record number reported is the live record's
  // number at that position, or the extra row's number.
  for (size_t i = 0; i < std::max(back.size(), live.size()); i++) {
    if (i >= back.size() || i >= live.size() || back[i].number != live[i].number || back[i].image != live[i].image) {
      return Mismatch(file, i < live.size() ? live[i].number : back[i].number);
    }
  }
  *copied = static_cast<uint32_t>(live.size());
  return kOk;
}

ErrCode ToDatabase(uint8_t file, CopiedFile* done) {
  std::vector<Record> records;
  ErrCode rc = ReadDataFile(file, &records, &done->skipped);
  // A missing NAME.FD sets skipped and returns 0 without touching the table.
  if (rc != kOk || done->skipped) return rc;
  if ((rc = SqlTableReady(file)) != kOk) return rc;
  rc = FileWorkBegin();
  if (rc == kOk) rc = FillTable(file, records, &done->records);
  // The delete, the inserts, the sequence update and the read-back form one transaction.
  return FileWorkEnd(rc);
}

ErrCode ToFiles(uint8_t file, CopiedFile* done) {
  ErrCode rc = SqlTableReady(file);
  std::vector<Record> rows;
  if (rc == kOk) rc = ReadTable(file, &rows);
  if (rc != kOk) return rc;
  StackFrame frame;
  const StrSlice path = FilePath(file, kPathData);
  const uint16_t slot = StreamOpen(path, kStreamCreate | kStreamTruncate);
  if (slot == kStreamFail) return kErrWrite;
  for (const Record& r : rows) {
    // Rows are appended in rec order, so the new file numbers them 0..n-1 whatever their rec
    // values. After a failed write the loop goes on, but the error is kept.
    if (StreamWrite(slot, kStreamEnd, StrOf(r.image)) != r.image.size()) rc = kErrWrite;
  }
  if (rc == kOk) rc = StreamSync(slot);
  rc = CodeOr(rc, StreamClose(slot));
  // A failure of any write, the sync or the close is reported as a write error on the data path.
  if (rc != kOk) return ErrFail(kModDataFile, kErrWrite, path);
  // The index is built again from the records at the next open.
  const StrSlice index = FilePath(file, kPathIndex);
  if (DataPathExists(index) && DeleteFile(index) != kOk) return ErrFail(kModDataFile, kErrWrite, index);
  std::vector<Record> back;
  bool missing = false;
  rc = ReadDataFile(file, &back, &missing);
  if (rc != kOk) return rc;
  for (size_t i = 0; i < std::max(back.size(), rows.size()); i++) {
    // Only images are compared, because numbers change on the way to the file.
    if (i >= back.size() || i >= rows.size() || back[i].image != rows[i].image) {
      return Mismatch(file, static_cast<uint32_t>(i));
    }
  }
  done->records = static_cast<uint32_t>(rows.size());
  return kOk;
}

}  // namespace

ErrCode DataCopy(CopyWay way, std::vector<CopiedFile>* done) {
  done->clear();
  // Without a connection, nothing is closed or copied.
  if (!SqlActive()) {
    StackFrame frame;
    return ErrFail(kModSqlConnect, kErrSql, Msg("0021"));
  }
  ErrCode rc = kOk;
  for (uint8_t file = 1; file <= FileCount() && rc == kOk; file++) {
    // An open file is closed first, and a failing close stops the run before that file is copied.
    if (FileOpenMode(file) != 0 && (rc = FileClose(file)) != kOk) break;
    CopiedFile one;
    one.file = file;
    rc = way == CopyWay::kToDatabase ? ToDatabase(file, &one) : ToFiles(file, &one);
    // Only files copied without error are listed, and the first error ends the run.
    if (rc == kOk) done->push_back(one);
  }
  return rc;
}

}  // namespace gestor

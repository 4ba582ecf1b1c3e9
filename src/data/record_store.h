// Where an open file keeps its records: the backend behind the record
// operations of data_file.h. Two exist: the data and index files of the
// device (NAME.FD and NAME.DIR, the default) and tables of a PostgreSQL
// database (SQL mode, sql_store.h). Each file is bound to one when it opens;
// both give the same results and statuses for the same calls.
//
// data_file.cc resolves and validates the file argument, keeps the control
// blocks and the open-file sets, and calls the store of the file. A store
// keeps the position, the record number whose image is in the buffer, and
// its own handles.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Where a file stands, to come back to it (FileTell, FileSeek).
struct FilePlace {
  uint32_t position = 0;   // in the current key's order (files)
  uint8_t kind = 0;        // store's own: what the place is
  int64_t row = -1;        // store's own: the row at the place
  std::string image;       // store's own: that row's record
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // The part of FileOpen after the record buffer was reset: the lock (175
  // when another holds it, nothing changed), closing an earlier opening,
  // then the open and the move to the first record.
  virtual ErrCode Open(uint8_t file, uint8_t mode) = 0;
  virtual ErrCode Close(uint8_t file) = 0;
  virtual ErrCode Flush(uint8_t file, ErrCode error) = 0;
  virtual ErrCode Move(uint8_t file, uint16_t code) = 0;
  // REQUIRES: key is 1..KeyCount(file) and selected.
  virtual ErrCode Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) = 0;
  virtual ErrCode Insert(uint8_t file) = 0;
  virtual ErrCode Update(uint8_t file) = 0;
  virtual ErrCode Delete(uint8_t file, uint16_t flags) = 0;
  virtual ErrCode Read(uint8_t file, uint32_t number, uint8_t target) = 0;
  virtual ErrCode Write(uint8_t file, uint32_t number) = 0;
  // The record at the position, kNoRecord when none.
  virtual uint32_t RecordNumber(uint8_t file) = 0;
  virtual FilePlace Tell(uint8_t file) = 0;
  virtual void Seek(uint8_t file, const FilePlace& place) = 0;
  // True when a record's `key` value starts with `value`.
  virtual bool KeyTaken(uint8_t file, uint16_t key, StrSlice value) = 0;
  // Live records.
  virtual uint32_t Count(uint8_t file) = 0;
  // Rebuilds the file's storage; REQUIRES: the file is closed.
  virtual ErrCode Reorganise(uint8_t file) = 0;
  // Removes a lock left by a run that ended without closing.
  virtual void Unlock(uint8_t file) = 0;
  // True when the last update or delete was refused because another
  // terminal saved or deleted the record after this run read it (a store
  // whose writes wait for one another never refuses so).
  virtual bool ChangedElsewhere(uint8_t) { return false; }
};

}  // namespace gestor

// Data files and record I/O: per application file a control block
// (DataFileCtrl) with its current key, last status, data stream and open
// mode, and the record operations over the file's record buffer and index:
// open, close, flush, move, find, insert, update, delete, read and write by
// record number, and the stack of open-file sets.
//
// Data file NAME.FD: fixed-length records of RecordLength bytes, no header,
// no separators; record n at byte n x RecordLength. A record whose first
// byte is ESC (27) is deleted and its number sits in the index's free list.
//
// Every record operation takes a file number; an invalid one is replaced by
// the current file and then validated (168 with "(File:f, Field:n)"). Reads
// fill the current half of the record buffer and copy it to the saved half;
// writes take the current half.
//
// Durability. Every record write (insert, update, delete, WriteRecord) hands
// its bytes to the operating system before it returns: a process killed at
// any moment loses no record operation that returned. FileFlush and
// FileClose also sync the data file and the index to the disk. The index
// lists are written back only on flush and close, so a run that ends
// without closing leaves them older than the records; the data file is the
// truth, and the next open rebuilds the lists from it (index_repair.h). A
// torn last record (power lost in the middle of a write) is dropped by that
// open, never read as data.
//
// Where the records live is the file's store (record_store.h), chosen when
// it opens: the files above (fd_store.h), or the database in SQL mode
// (sql_store.h).
//
// The tables live from DataFilesInit to DataFilesDone; DataFilesDone closes
// every open file, writing its index back.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "base/record_actions.h"
#include "data/index.h"
#include "data/record_store.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kCtrlWordCount = 16;

enum CtrlWord : uint8_t {
  kCtrlKey = 0,        // current key, 1-based
  kCtrlStatus = 1,     // status of the last move or find
  kCtrlStream = 2,     // data stream slot, 0xFFFF when closed
  kCtrlRelup = 5,      // base slot of the relational-update entries
  kCtrlRecordList = 12,
  kCtrlMode = 15,      // low byte: open mode, 0 closed
};

struct DataFileCtrl {
  uint16_t words[kCtrlWordCount];
};

// Open mode flags.
inline constexpr uint8_t kOpenReadOnly = 1;
inline constexpr uint8_t kOpenLocked = 2;
inline constexpr uint8_t kOpenCurrent = 8;
inline constexpr uint8_t kOpenNoIndex = 16;

// Positioning statuses: FileMove and FileFind give one of these, or an
// error (IsError); both travel in the one result type.
inline constexpr ErrCode kStatusFound = 0;
inline constexpr ErrCode kStatusBefore = 1;   // before the start, or on a greater key
inline constexpr ErrCode kStatusEnd = 2;
inline constexpr ErrCode kStatusCleared = 3;
inline constexpr ErrCode kInsertDuplicate = 6;

// FileFind flags.
inline constexpr uint16_t kFindSeed = 1;       // not found: seed the key fields
inline constexpr uint16_t kFindReadNext = 2;   // status 1: read the greater record


// The stores files open on: `files` (the device's data and index files) and
// `database` (SQL mode's tables). Set once before any file opens.
void DataFileStoresSet(RecordStore* files, RecordStore* database);
void DataFilesInit();
// Closes every open file; the first close failure, else 0.
ErrCode DataFilesDone();

// The block of a file 1..FileCount(); null (and an assertion tagged
// "DataFileCtrl") otherwise.
DataFileCtrl* FileCtrl(uint8_t file);
void DataFileCtrlReset(uint8_t file);
uint8_t FileOpenMode(uint8_t file);
// The file has a stream or an open mode; it opened with its index.
bool FileIsOpen(uint8_t file);
bool FileHasIndex(uint8_t file);
uint16_t DataFileStream(uint8_t file);
// _UPSTAT bit 2: files open on fresh temporary files, without locks.
bool TemporaryMode();

// Opens the file with `mode` (its index loaded). A data file or index that
// cannot be opened (a missing folder) gives 164 with its path noted.
ErrCode FileOpen(uint8_t file, uint8_t mode);
// Puts the data on disk and closes the file, its index written back and its
// lock removed. 0; kErrDiskIo (noted for DataFile with the file's path) when
// a writable file's last bytes could not be put on disk; else the index's
// result.
ErrCode FileClose(uint8_t file);
// Puts the data on disk (close and reopen) and writes the index back.
// `error` when non-zero, else kErrFileIo when the data file cannot be
// reopened, else the index result.
ErrCode FileFlush(uint8_t file, ErrCode error);
// A positioning status (kStatusFound..kStatusCleared), or an error code.
ErrCode FileMove(uint8_t file, uint16_t code);
ErrCode FileFind(uint8_t file, uint16_t key, StrSlice value, uint16_t flags);
// 0, kInsertDuplicate (stored all the same), or an error code.
ErrCode FileInsert(uint8_t file);
// Updating or deleting needs the record at the position to be the one in
// the buffer (read, found or inserted there): otherwise 127 and nothing
// changes.
ErrCode FileUpdate(uint8_t file);
ErrCode FileDelete(uint8_t file, uint16_t flags);
// target: 1 current half, 2 saved half, 3 current then SaveRecord.
ErrCode ReadRecord(uint8_t file, uint32_t number, uint8_t target);
ErrCode WriteRecord(uint8_t file, uint32_t number);
// "FILE[;MODE],..." opens and closes files; "RESTORE" restores the set
// before.
ErrCode OpenFileSet(StrSlice text);
// Number of sets pushed by OpenFileSet and not yet restored.
uint16_t OpenFileSetDepth();
uint16_t CurrentKey(uint8_t file);
// key 0xFFFF keeps the current key (at least 1); gives the key.
uint16_t SelectKey(uint8_t file, uint16_t key);
uint16_t LastStatus(uint8_t file);
// The direction of a move code's bits 0x34 (anything else: stay).
MoveDir ActionDirection(uint16_t code);

// The record at the position (what ReadRecord reads back), kNoRecord when
// there is none.
uint32_t FileRecordNumber(uint8_t file);
// Where the file stands, and back there.
FilePlace FileTell(uint8_t file);
void FileSeek(uint8_t file, const FilePlace& place);
// True when a record's `key` value starts with `value` (a duplicate test
// before an insert; the record buffer is left alone).
bool FileKeyTaken(uint8_t file, uint16_t key, StrSlice value);
// Live records of an open file (0 when closed); without index, the data
// file's size in records.
uint32_t FileRecordCount(uint8_t file);
// Rebuilds a file's storage (files: Reorganise; database: VACUUM); the file
// ends closed.
ErrCode FileReorganise(uint8_t file);
// A piece of record work written whole or not at all (a save with its
// relational update, a document): in SQL mode one transaction, rolled back
// when End gets an error or the connection goes; with files nothing. They
// nest: only the outermost commits. End gives `result`, or the failure of
// the commit.
ErrCode FileWorkBegin();
ErrCode FileWorkEnd(ErrCode result);
// Removes the lock a run left behind (a lock file; database locks end with
// their session).
void FileUnlock(uint8_t file);
// True when the file's last update or delete was refused (175) because
// another terminal saved or deleted the record since it was read: reading
// it again shows what now stands.
bool FileChangedElsewhere(uint8_t file);

}  // namespace gestor

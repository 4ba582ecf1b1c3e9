// The record-store workloads through the engine's record operations.
#include "engine_records.h"

#include <string>

#include "bench.h"
#include "data/data_file.h"
#include "data/record_buffer.h"
#include "runtime/str_stack.h"

namespace gestor::bench {

// Mode 0 stands for "closed"; an application opens with a mode flag.
void EngineRecords::Open() { Check(FileOpen(kRecs, kOpenCurrent) == kOk, "FileOpen"); }

// Flushes before closing, so every timed body also pays for writing its changes to the store, as
// an application would.
void EngineRecords::Close() {
  Check(FileFlush(kRecs, 0) == kOk, "FileFlush");
  Check(FileClose(kRecs) == kOk, "FileClose");
}

// Inserts inside one open and close: the file is opened once for the whole order, not once per
// record.
void EngineRecords::Insert(const std::vector<uint32_t>& order) {
  Open();
  for (uint32_t i : order) {
    // A frame per record scopes the strings StrOf makes for that turn to this iteration.
    StackFrame frame;
    FileMove(kRecs, kActNew);
    SetField(kRecs, 1, StrOf(set_.Code(i)));
    SetField(kRecs, 2, StrOf(set_.Name(i)));
    SetField(kRecs, 3, StrOf(set_.City(i)));
    SetField(kRecs, 4, StrOf(set_.Amount(i)));
    const ErrCode rc = FileInsert(kRecs);
    // The message carries the record's code and the numeric error, so a failed insert names what
    // failed.
    Check(rc == kOk, "FileInsert " + set_.Code(i) + ": " + std::to_string(rc));
  }
  Close();
}

// Checking field 1 as well as the status makes a find that reports success on a different record
// fail the run.
void EngineRecords::Find(uint32_t i) {
  const std::string code = set_.Code(i);
  Check(FileFind(kRecs, 1, StrOf(code), 0) == kStatusFound, "FileFind " + code);
  Check(GetField(kRecs, 1, kRecordCurrent).str() == code, "found record " + code);
}

void EngineRecords::Finds(const std::vector<uint32_t>& which) {
  Open();
  for (uint32_t i : which) {
    StackFrame frame;
    Find(i);
  }
  Close();
}

// Reads field number `key` as the value of key `key`, and compares it as text: for three records
// the count is 3, and any value smaller than the one before stops the run.
uint32_t EngineRecords::Scan(uint16_t key) {
  Open();
  SelectKey(kRecs, key);
  uint32_t count = 0;
  std::string last;
  for (uint16_t st = FileMove(kRecs, kActTop); st == kStatusFound; st = FileMove(kRecs, kActNext)) {
    StackFrame frame;
    std::string value = GetField(kRecs, key, kRecordCurrent).str();
    Check(count == 0 || last <= value, "key order of the scan");
    last = std::move(value);
    count++;
  }
  Close();
  return count;
}

// Find positions the buffer on record i first; only then is field 2 changed and written back.
void EngineRecords::Update(const std::vector<uint32_t>& which) {
  Open();
  for (uint32_t i : which) {
    StackFrame frame;
    Find(i);
    SetField(kRecs, 2, StrOf(set_.NewName(i)));
    Check(FileUpdate(kRecs) == kOk, "FileUpdate " + set_.Code(i));
  }
  Close();
}

void EngineRecords::Delete(const std::vector<uint32_t>& which) {
  Open();
  for (uint32_t i : which) {
    StackFrame frame;
    Find(i);
    Check(FileDelete(kRecs, 0) == kOk, "FileDelete " + set_.Code(i));
  }
  Close();
}

}  // namespace gestor::bench

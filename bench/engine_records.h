// The record-store workloads through the engine's record operations, the
// same whichever store the session's files are bound to (the device's
// FD/DIR files, or tables in SQL mode). Every body opens, works, flushes and
// closes, as an application would, and checks what it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "record_set.h"

namespace gestor::bench {

class EngineRecords {
 public:
  explicit EngineRecords(const RecordSet& set) : set_(set) {}

  void Open();
  void Close();   // flushes first

  // Inserts the records `order` names, in that order.
  void Insert(const std::vector<uint32_t>& order);
  // Finds record i by key 1 into the buffer.
  void Find(uint32_t i);
  void Finds(const std::vector<uint32_t>& which);
  // Walks the file by `key`; gives the records seen, checking their order.
  uint32_t Scan(uint16_t key);
  // Gives each record a new name (so key 2 changes).
  void Update(const std::vector<uint32_t>& which);
  void Delete(const std::vector<uint32_t>& which);

 private:
  const RecordSet& set_;
};

}  // namespace gestor::bench

// The system's printers: the queues of the print service (CUPS), reached
// through libcups at the server the environment names (CUPS_SERVER, else
// the local service).
//
// A queue takes a job when it exists, is not stopped and accepts jobs. A
// job is one document sent whole, as PDF or as raw bytes for the printer.
#pragma once

#include <cstdint>
#include <string>

namespace gestor {

enum class QueueState : uint8_t { kReady, kMissing, kStopped, kRejecting };

// The state of `queue` (empty: the default queue); *name receives the
// queue's own name when it exists.
[[nodiscard]] QueueState PrinterQueueState(const std::string& queue, std::string* name);

// Sends `bytes` to `queue` as one job titled `title` (Latin-1), as PDF or
// `raw`. True when the service took the whole job; otherwise *why says
// what the service answered.
[[nodiscard]] bool PrinterSendJob(const std::string& queue, const std::string& title, const std::string& bytes,
                                  bool raw, std::string* why);

}  // namespace gestor

// Print queues through libcups.
#include "output/system_printer.h"

#include <cups/cups.h>

#include <cstring>

namespace gestor {

namespace {

constexpr const char* kStoppedState = "5";   // IPP printer-state "stopped"
constexpr unsigned char kAsciiEnd = 0x80;

// Latin-1 as UTF-8, which the print service's texts are.
std::string Utf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < kAsciiEnd) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string LastError() {
  const char* text = cupsLastErrorString();
  return text != nullptr ? text : "";
}

}  // namespace

QueueState PrinterQueueState(const std::string& queue, std::string* name) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (dest == nullptr) return QueueState::kMissing;
  if (name != nullptr) *name = dest->name;
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  QueueState result = QueueState::kReady;
  if (state != nullptr && std::strcmp(state, kStoppedState) == 0) {
    result = QueueState::kStopped;
  } else if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
    result = QueueState::kRejecting;
  }
  cupsFreeDests(1, dest);
  return result;
}

bool PrinterSendJob(const std::string& queue, const std::string& title, const std::string& bytes, bool raw,
                    std::string* why) {
  const std::string name = Utf8(title);
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), name.c_str(), 0, nullptr);
  if (job == 0) {
    if (why != nullptr) *why = LastError();
    return false;
  }
  bool ok = cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, name.c_str(),
                              raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
  ok = ok && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
  // The document is finished even after a failed write, so that the
  // service lets go of the connection; the job is then cancelled.
  ok = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK && ok;
  if (!ok) {
    if (why != nullptr) *why = LastError();
    // Whatever the answer, the job has failed already: the cancel only tidies the queue.
    static_cast<void>(cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0));
  }
  return ok;
}

}  // namespace gestor

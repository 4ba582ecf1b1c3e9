// What the fuzz targets share: a private device root for the run, the input
// written there as a definition file, and one engine session per input
// (started and stopped whole, so that no state leaks between inputs and the
// leak checker sees every allocation freed). A watchdog ends any operation
// that runs past 25 ms, as Ctrl+C in a headless run would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/engine_steps.h"

namespace gestor::fuzz {

// The input as text, at most `max` bytes (the engine's texts are 16-bit).
std::string_view InputText(const uint8_t* data, size_t size, size_t max = 0xFFFE);

// The input cut at its first NUL byte, for targets that read two files
// (the second part empty when there is none).
struct TwoParts {
  std::string_view first, second;
};
TwoParts SplitAtNul(std::string_view text);

// Writes `bytes` to <device root>/app/<name>.
void WriteAppFile(const std::string& name, std::string_view bytes);

// One engine session over the device root: the steps of `steps` (the step
// table of the layer the target reaches) up to `last` started, environment
// slot 5 (the data folders) set to "\app".
class Session {
 public:
  Session(const StepTable& steps, EngineStep last);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return ok_; }

 private:
  const StepTable& steps_;
  EngineStep last_;
  bool ok_ = false;
};

}  // namespace gestor::fuzz

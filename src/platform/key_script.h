// Key scripts: the names of keys and the steps of a script, as the headless
// display reads them (display_headless.h says what each step does) and as
// the web display names keys (display_web.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace gestor {

struct ScriptStep {
  enum Kind : uint8_t { kSkip, kKey, kType, kDump, kWait, kError };
  Kind kind = kSkip;
  InputEvent key;
  std::string text;  // kType: Latin-1 characters; kWait: the path; kError: the message
};

ScriptStep KeyScriptParse(std::string_view line);
// The name a key script gives a key ("F8", "Ctrl+End", "Esc"); empty for a
// key without one.
std::string KeyScriptName(uint16_t key, uint8_t mods);
// "COLSxROWS"; false (and the outputs untouched) when malformed.
bool ScreenSizeParse(std::string_view text, int32_t* cols, int32_t* rows);
// UTF-8 to Latin-1; code points above 255 become '?', stray bytes are kept.
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace gestor

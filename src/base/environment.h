// The environment: the numbered facts about the running application kept in
// group 0 of DynStrings (command line, name, description, language, folders,
// parameter texts), the command-line options and the %NAME% expansion.
//
// Texts from EnvGet are views into DynStrings, valid until the next change
// to any group. Building operations push their one result on StrStack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/err_codes.h"
#include "runtime/env_slots.h"
#include "runtime/str_slice.h"

namespace gestor {


// Command-line options, by their position in the option table.
inline constexpr uint16_t kOptHelp = 1;
inline constexpr uint16_t kOptApName = 2;
inline constexpr uint16_t kOptApStart = 3;
inline constexpr uint16_t kOptDPath = 4;
inline constexpr uint16_t kOptScrWid = 5;
inline constexpr uint16_t kOptScrHig = 6;
inline constexpr uint16_t kOptInput = 7;
inline constexpr uint16_t kOptOutput = 8;
inline constexpr uint16_t kOptFile = 9;
inline constexpr uint16_t kOptIndex = 10;
inline constexpr uint16_t kOptDevice = 11;
inline constexpr uint16_t kOptRun = 12;
inline constexpr uint16_t kOptMode = 13;
inline constexpr uint16_t kOptTrace = 14;
inline constexpr uint16_t kOptConfig = 15;
inline constexpr uint16_t kOptHost = 16;
inline constexpr uint16_t kOptDatabase = 17;
inline constexpr uint16_t kOptUser = 18;
inline constexpr uint16_t kOptPassw = 19;
inline constexpr uint16_t kOptCheck = 20;
inline constexpr uint16_t kOptJson = 21;

extern const char kOptionTable[];   // "?;HELP,APNAME,...,PASSW"

// The slot of a dot name ("cmdline" -> 1, "docroot" -> 5), or -1.
int EnvSlotOfName(StrSlice dot_name);

// The slot's text (empty for slots never set).
StrSlice EnvGet(uint16_t slot);
// 0, or 159 when DynStrings is full.
ErrCode EnvSet(uint16_t slot, StrSlice text);
// Stores `text` when `force` is set or the slot is empty.
ErrCode EnvSetDefault(uint16_t slot, StrSlice text, bool force);

// The option splitter. An option is written /NAME:value or /NAME=value, NAME
// one of the option table's spellings, exactly or (for the upper-case table)
// in lower case; it starts the command line or follows a blank, "&", "/" or
// ":". Its value runs to the next blank or "&" outside quotes, or to a "/"
// or ":" that starts another option: so "/DPATH:apps/xx" is one option and
// "/TRACE:3/RUN:x" two. A bare "/NAME" at the end of a word is present with
// an empty value (how "/?" and "--help" are written).

// The command line as stored: trimmed, runs of blanks outside quotes
// squeezed to one, then " --" and " -" outside quotes turned into " /".
std::string CmdLineNormalise(std::string_view line);
// True when `word` begins with "/", "-" or "--" and an option of the table
// (what a blank inside one host argument must be followed by to start a new
// option there).
bool OptStartsWord(std::string_view word);
// True when the normalised command line holds the option (any spelling of
// its element of the table) with no value or a truth word of
// "YES,SI,Y,S,ON": the switches such as /HELP, /CHECK and /JSON, read
// before the engine starts.
bool OptSwitchAsked(std::string_view line, uint16_t option);
// OptSwitchAsked for the help option ("/?", "/HELP").
bool OptHelpAsked(std::string_view line);

// Narrows and normalises the platform's command line (CmdLineNormalise)
// into slot 1.
// The value of the PASSW option never goes into slot 1 (nor any other
// DynStrings group, which `_$` can read): slot 1 holds kSecretMask in its
// place, so that the password reaches no log, trace, screen dump, error
// text or expansion. OptValue(kOptPassw) and ENVRON$ still give it.
// REQUIRES: command_line is NUL-terminated.
ErrCode CmdLineStore(const char16_t* command_line);
inline constexpr StrSlice kSecretMask = "*****";
// True for the spellings of the password option that OptValue reads.
bool IsSecretOption(StrSlice key);
// The password as written on the command line, without enclosing quotes
// (a view; empty when there was none).
StrSlice CmdLineSecret();
// The name of option n (its element of the option table; empty out of range).
StrSlice OptName(uint16_t option);
// The option's value from the command line, or empty: trimmed, unquoted and,
// when it was not quoted, upper-cased. The help option reads "YES" when it
// is present without a value.
StrSlice OptValue(uint16_t option);
// The option's value as written: trimmed and unquoted, its case kept (for
// host paths, whose case matters); pushed.
StrSlice OptText(uint16_t option);
// Position of the option's value in a comma list, 0 when absent.
uint16_t OptIn(uint16_t option, StrSlice list);

// The text with every %NAME% of the environment table replaced; pushed.
// Bounded on any input: a value that holds its own reference is put in once
// and the expansion ends there, and no expansion runs more than
// kExpandMaxPasses passes (a cycle through several names).
inline constexpr uint16_t kExpandMaxPasses = 32;
StrSlice EnvExpand(StrSlice text);

// Start-up helpers.
// The TRACE option's integer value with bit 1 set (for _TRACE).
int32_t TraceLevel();
// Slot 2 from the APNAME option (first comma element, normalised) or from
// `code` when the option is absent; slot 3 from `description` when given.
ErrCode AppIdentify(StrSlice code, StrSlice description);

}  // namespace gestor

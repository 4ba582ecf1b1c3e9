// Numbered sections of the definition files: every line starts with a key
// (its layout set by the line kind) and a section is the lines of one key, in
// file order. Also the names of definition files by kind. Procedures,
// screens, window parameters, menus and fonts all read through here.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Line kinds of definition-file sections.
inline constexpr uint16_t kLineWhole = 0;      // whole file, every key 0
inline constexpr uint16_t kLineParams = 1;     // key 0..1, text from 3
inline constexpr uint16_t kLineScreen = 2;     // key 1..2, text from 3, last char dropped
inline constexpr uint16_t kLineHelpLong = 3;   // key 0..3, text from 5
inline constexpr uint16_t kLineRelup = 4;      // key 0..1, text from 2
inline constexpr uint16_t kLineWhole5 = 5;     // as kind 0
inline constexpr uint16_t kLineKey5 = 6;       // key 0..4, whole line as text
inline constexpr uint16_t kSectionFail = 0xFFFF;

// Key and text of one line under a line kind (other kinds read as 0).
struct SectionLine {
  int16_t key;
  StrSlice text;   // a view into the line
};
SectionLine SectionLineSplit(StrSlice line, uint16_t kind);

// Pushes on DynStrings `group` the text of every line of `file` whose key is
// `number`, in file order. The count pushed, or kSectionFail when the name is
// empty, the file cannot be opened (also in the definition folder when the
// name has no folder part) or a push fails (the lines already pushed are
// taken back). A line too long for the reader (146) or a section too big for
// the group fails with the error recorded for Streams and "FILE (line N)" as
// incident, noted once the lines pushed are gone so that a full block has
// room for it: a definition file is never taken cut short.
uint16_t SectionRead(StrSlice file, uint16_t kind, uint16_t number, uint16_t group);
// Calls `visit` with the 1-based number, the key and the text of every line
// of `file` (found as SectionRead finds it) under line kind `kind`, in file
// order; a visit that gives a code other than 0 stops the walk. 0; 164 when
// the file cannot be opened (nothing recorded); or the code of a line too
// long for the reader (146) or of the visit that stopped it, recorded for
// Streams with "FILE (line N)" as incident and told to the findings
// collector (runtime/findings.h).
using SectionVisit = std::function<ErrCode(uint32_t line_no, const SectionLine& line)>;
ErrCode SectionWalk(StrSlice file, uint16_t kind, const SectionVisit& visit);
// Why the last SectionRead failed: 164 when the file could not be opened
// (nothing recorded: callers may try another name), else the recorded code;
// 0 after a read that succeeded.
ErrCode SectionError();
// Reads the section through group 37 and pushes its lines joined with ":" on
// group 31 (an empty text for an empty section). 0; kSectionFail when the
// file cannot be read (nothing pushed); or the failing push's code.
ErrCode SectionParams(StrSlice file, uint16_t kind, uint16_t number);

// Include reading of the procedure loader: takes the first `n` lines off
// the line queue (group 37) and appends the whole of `file` (kind 0) to it.
// The count appended, or kSectionFail (the lines are taken off either way;
// a caller that needs them reads them first).
uint16_t SectionInclude(StrSlice file, uint16_t n);

// Definition-file kinds: 1-based positions in the extension list kFileKinds
// ("PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG", base/folders.h).
inline constexpr uint16_t kDefParams = 1;    // PPN
inline constexpr uint16_t kDefScreens = 2;   // PAN

// base + "." + the kind's extension, pushed.
StrSlice DefFileName(StrSlice base, uint16_t kind);
// The definition folder followed by DefFileName, pushed; an empty base name
// comes back unchanged.
StrSlice DefFilePath(StrSlice base, uint16_t kind);
// The definition folder: the first folder of environment slot 5 (a view).
StrSlice DefFolder();

}  // namespace gestor

// Options a person meant but did not write: words of the command line that
// look like options ("/NAME:value", "/NAME=value" or a bare "/NAME") whose
// NAME is no spelling the option splitter reads, each with the known option
// it comes nearest to, so that a slip such as /APNAM:TUTORIAL is said
// instead of the option being dropped in silence.
//
// A name is read as the splitter reads it: as written in the option table
// or in its other case (base/environment.h); any other name is unknown. A
// known option is near when it differs from the name, case aside, by at
// most kNearEdits letters inserted, dropped, changed or swapped with the
// next one (one for names of kShortName letters or fewer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gestor {

inline constexpr size_t kNearEdits = 2;
inline constexpr size_t kShortName = 4;

struct UnknownOption {
  std::string name;   // as written, without the "/"
  std::string near;   // the known option it comes nearest to, or empty
};

// The unknown options of a normalised command line (CmdLineNormalise), in
// the order written. Only words at a blank count, and the first word (the
// program's path) is never one; quoted sections are skipped.
std::vector<UnknownOption> OptionsUnknown(std::string_view line);

// The line printed for one: "gestor: unknown option /APNAM (did you mean
// /APNAME?)", or with no near option a pointer to --help.
std::string UnknownOptionNote(const UnknownOption& option);

}  // namespace gestor

// The application checker: reads every definition file of the application
// named on the command line through the engine's own loaders and parsers
// (the dictionary, the settings and relational-update files, the menus from
// the start menu on, every screen they reach with its window parameters and
// Accept definitions, the procedures, print templates and help files
// those name) and reports each fault as a finding (runtime/findings.h):
// what would fail at run time as an error, what would surprise a user as a
// warning. It opens no window, runs no expression and opens no data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/findings.h"
#include "runtime/str_slice.h"

namespace gestor {

struct CheckReport {
  std::vector<Finding> findings;   // by file, then line
  uint32_t errors = 0;
  uint32_t warnings = 0;
};

// Checks the application the environment names (AppPrepare has run: the
// name, the folders and the command line are set; nothing is loaded yet),
// starting from the /RUN option's action when there is one, else from the
// menu text `start_menu` ("NAME,1"). Loads the dictionary on the way.
// REQUIRES: the engine is up to its shell step.
CheckReport CheckApplication(StrSlice start_menu);

// The findings as compilers print them, "FILE:LINE: error: what" (or
// "warning"), then "N errors, M warnings"; with `json` one JSON object with
// the list of findings and the two counts. UTF-8, lines ending in "\n".
std::string CheckReportText(const CheckReport& report, bool json);

}  // namespace gestor

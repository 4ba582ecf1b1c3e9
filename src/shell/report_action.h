// The "Report" action: a report started from a menu, in one of three forms
// by the number of comma elements of its arguments:
//   "FILE.PPN,n"      section n of a parameter file: its SET$ is evaluated,
//                     then the data process of its parameters runs
//   five or more      the arguments run as a screen
//   otherwise         the arguments are window parameters separated by ":"
//                     (DOCNAME$=...:DEVICE$=...:FILE=...); FILE, when given,
//                     is the file opened for the report
#pragma once

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kReportScreenArgs = 5;
inline constexpr uint8_t kReportScreenFlags = 82;

ErrCode ReportAction(StrSlice args);

}  // namespace gestor

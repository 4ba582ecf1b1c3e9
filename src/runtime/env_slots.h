// The numbered slots of the environment: the texts of DynStrings group 0
// that describe the running application. The environment module gives them
// their behaviour; lower layers read a few of them directly.
#pragma once

#include <cstdint>

namespace gestor {

inline constexpr uint16_t kEnvFormats = 0;      // "envron": number formats NUL date formats NUL " "
inline constexpr uint16_t kEnvCmdLine = 1;      // "cmdline": the normalised command line
inline constexpr uint16_t kEnvApName = 2;       // "apname": application name (prefix: 2 chars)
inline constexpr uint16_t kEnvApDesc = 3;       // "apdesc": application description
inline constexpr uint16_t kEnvLanguage = 4;     // "langmodule": EN, ES, FR, DE or IT
inline constexpr uint16_t kEnvDataFolders = 5;  // "docpath", "docroot": data folder list
inline constexpr uint16_t kEnvDocsFolder = 6;   // documents folder, base of the backups
inline constexpr uint16_t kEnvHelpFolder = 7;   // "helppath": help folder
inline constexpr uint16_t kEnvFuncList = 8;     // "funclist": commas turned into NUL bytes
inline constexpr uint16_t kEnvButLabels = 9;    // "butlabels": maintenance button captions
inline constexpr uint16_t kEnvMaskParms = 10;   // "maskparms": mask parameters
inline constexpr uint16_t kEnvDatabase = 11;    // host,database,user,password
inline constexpr uint16_t kEnvSlots = 12;

}  // namespace gestor

// Result codes of every engine operation. 0 is success; 1..120 warnings;
// 121 "see the incidents"; 122..127 conditions that end an operation without
// being errors; 128..185 errors. 65535 means "nothing" (no pending error, not
// found). The user-visible names live with the message catalogue.
#pragma once

#include <cstdint>

namespace gestor {

// A result code. The compiler watches every one: a call whose result is
// dropped does not build (-Werror=unused-result), so each caller either acts
// on the code or says with `IgnoreResult` why it need not. It reads as its
// number (comparisons, switch, the catalogue's lists are indexed by it).
class ErrCode {
 public:
  constexpr ErrCode() = default;
  constexpr ErrCode(uint16_t code) : code_(code) {}  // NOLINT: codes are numbers
  constexpr operator uint16_t() const { return code_; }  // NOLINT
  // An error (kErrTypes and above, kErrNothing included), rather than
  // success, a warning or a condition that ends an operation.
  constexpr bool IsError() const { return code_ >= 128; }

 private:
  uint16_t code_ = 0;
};
static_assert(sizeof(ErrCode) == sizeof(uint16_t));

// Drops a result on purpose: a clean-up on a path that has failed already,
// a group cut back to the mark taken on entry, a file only read, an action
// whose failure the window manager has shown. Where the reason is not plain
// from the call, say it there.
constexpr void IgnoreResult(ErrCode) {}

inline constexpr ErrCode kOk = 0;
inline constexpr ErrCode kErrIncidents = 121;
inline constexpr ErrCode kErrCancelled = 122;       // "Cancelado por el usuario"
inline constexpr ErrCode kErrNullExpr = 123;        // "Expresion Nula"
inline constexpr ErrCode kErrUndefWarning = 124;    // "Aviso Indefinido"
inline constexpr ErrCode kErrAtypical = 125;        // "Tipo Atipico"
inline constexpr ErrCode kErrBadData = 126;         // "Datos incorrectos"
inline constexpr ErrCode kErrNoData = 127;          // "No hay datos"
inline constexpr ErrCode kErrTypes = 128;           // "Tipos Incompatibles"
inline constexpr ErrCode kErrLoop = 129;            // "Fallo de loop"
inline constexpr ErrCode kErrDiskIo = 130;          // "Disco (I/O)"
inline constexpr ErrCode kErrFileIo = 131;          // "Fichero I/O"
inline constexpr ErrCode kErrProcExec = 132;
inline constexpr ErrCode kErrPrcStack = 133;
inline constexpr ErrCode kErrTransUp = 134;
inline constexpr ErrCode kErrVarHandle = 135;
inline constexpr ErrCode kErrRead = 136;
inline constexpr ErrCode kErrWrite = 137;
inline constexpr ErrCode kErrOpen = 138;
inline constexpr ErrCode kErrNet = 139;
inline constexpr ErrCode kErrBadExpr = 140;
inline constexpr ErrCode kErrInternal = 141;
inline constexpr ErrCode kErrFarHeap = 142;
inline constexpr ErrCode kErrScreenEnv = 143;
inline constexpr ErrCode kErrIndexCmd = 144;
inline constexpr ErrCode kErrOutOfMemory = 145;
inline constexpr ErrCode kErrStringTooLong = 146;
inline constexpr ErrCode kErrSyntax = 147;
inline constexpr ErrCode kErrFeatureRemoved = 148;
inline constexpr ErrCode kErrDimStruct = 149;
inline constexpr ErrCode kErrBadStringType = 150;
inline constexpr ErrCode kErrBadFileNumber = 151;
inline constexpr ErrCode kErrFormat = 152;
inline constexpr ErrCode kErrStrConcat = 153;
inline constexpr ErrCode kErrMemAlloc = 154;
inline constexpr ErrCode kErrExpCalc = 155;
inline constexpr ErrCode kErrLoadStr = 156;
inline constexpr ErrCode kErrVarName = 157;
inline constexpr ErrCode kErrBadCommandLine = 158;
inline constexpr ErrCode kErrStrOutBound = 159;
inline constexpr ErrCode kErrMemTest = 160;
inline constexpr ErrCode kErrFileOutBound = 161;
inline constexpr ErrCode kErrSql = 162;
inline constexpr ErrCode kErrData = 163;            // "de Datos"
inline constexpr ErrCode kErrFileNotFound = 164;    // "Fichero no encontrado"
inline constexpr ErrCode kErrFileExists = 165;
inline constexpr ErrCode kErrFileOpen = 166;
inline constexpr ErrCode kErrChildExec = 167;
inline constexpr ErrCode kErrDataOutBound = 168;
inline constexpr ErrCode kErrFileNotInit = 169;
inline constexpr ErrCode kErrCommonCtl = 170;
inline constexpr ErrCode kErrDeviceTimeout = 171;
inline constexpr ErrCode kErrDeviceIo = 172;
inline constexpr ErrCode kErrSystemCmd = 173;
inline constexpr ErrCode kErrUserCheck = 174;
inline constexpr ErrCode kErrPermission = 175;
inline constexpr ErrCode kErrStructMem = 176;
inline constexpr ErrCode kErrScreenStruct = 177;
inline constexpr ErrCode kErrMemLeaks = 178;
inline constexpr ErrCode kErrWinControl = 179;
inline constexpr ErrCode kErrMemOverflow = 180;
inline constexpr ErrCode kErrScreenFieldVar = 181;
inline constexpr ErrCode kErrDataExists = 183;
inline constexpr ErrCode kErrLocalOnly = 184;
inline constexpr ErrCode kErrGraphics = 185;
inline constexpr ErrCode kErrNothing = 65535;

static_assert(ErrCode{kErrTypes}.IsError() && !ErrCode{kErrNoData}.IsError());
constexpr bool IsError(ErrCode code) { return code.IsError(); }

// Module numbers stored with the pending error (1-based positions in the
// module list of the error text).
enum Module : uint16_t {
  kModStringInit = 1,
  kModStringAssign = 2,
  kModStrConcat = 3,
  kModVarNmAssign = 4,
  kModSqlConnect = 5,
  kModSqlExec = 6,
  kModExecCompiler = 7,
  kModMemAcums = 8,
  kModExecRunTime = 9,
  kModVarStruct = 10,
  kModExpExec = 11,
  kModSort = 12,
  kModBufferFld = 13,
  kModDynStrings = 14,
  kModStructFuncs = 15,
  kModFormatStrings = 16,
  kModStreams = 17,
  kModDataFile = 18,
  kModLocalLists = 19,
  kModScreens = 20,
  kModDevices = 21,
  kModHtmlScan = 22,
};

}  // namespace gestor

// Pending error and code names.
#include "runtime/errors.h"

#include "runtime/dyn_strings.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// The one pending error that ErrNote sets, ErrPending and Resolve read, and ErrPendingClear resets
// to {0, 0}.
struct ErrState {
  PendingError pending;
};

ErrState g_err;

// Element (code - 121) of this list names the code; 182 has no name.
constexpr StrSlice kErrNames =
    "Cancelado por el usuario,Expresion Nula,Aviso Indefinido,Tipo Atipico,"
    "Datos incorrectos,No hay datos,Tipos Incompatibles,Fallo de loop,Disco (I/O),"
    "Fichero I/O,Ejecuci\xF3n de Procedimiento,PRCSTCKERROR,TRANSUPERROR,VARHANDLERROR,"
    "de Lectura,de Escritura,de Apertura,de Red,BADEXPRESION,Interno,FARHEAPINIERR,"
    "de Entorno de Pantalla,INDEXCMDERROR,OUTOFMEMORY,STRINGTOOLONG,SINTAXERROR,"
    "FEATUREREMOVED,DIMSTRUCERROR,BADSTRINGTYPE,BADFILENUMBER,FORMATFAILURE,"
    "STRCONCATERR,MEMORYALLOCERR,EXPCALCERROR,LOADSTRERROR,VARNAMEERROR,"
    "BADCOMMANDLINE,STROUTBOUND,MEMTESTERROR,FILEOUTBOUND,SQLERROR,de Datos,"
    "Fichero no encontrado,Fichero Existente,Apertura de Ficheros,CHILDEXECERROR,"
    "DATAOUTBOUND,FILENOTINIT,COMMONCTLERROR,DEVICETIMEOUT,DEVICEIOERROR,"
    "SYSTEMCMDERROR,Chequeo de usuario,Permiso denegado,StructMemError,"
    "ScreenStructErr,Memory Leaks,Windows Control Error,Memory Overflow,"
    "Variable ScreenField,,Datos Existentes,Solamente Acceso Local,"
    "Soporte Grafico Insuficiente";

// Longest incidents text kept before another line is appended.
constexpr uint16_t kIncidentsKeep = 1024;

// Indexed from 1 by the Module number itself, so kModStringInit (1) names STRINGINIT.
constexpr StrSlice kModuleNames =
    "STRINGINIT,STRINGASSIGN,STRCONCAT,VARNMASSIGN,SQLCONNECT,SQLEXEC,EXEC_COMPILER,"
    "Malloc-MemAcums,ExecRunTime,VarStruct,ExpExec,Sort,BufferFld,DynStrings,"
    "StructFuncs,FormatStrings,Streams,DataFile,LocalLists,Screens,Devices,HtmlScan";

}  // namespace

void ErrPendingClear() { ErrNote(2, 0, kOk, 0); }

int32_t ErrNote(int condition, uint16_t module, ErrCode code, int32_t value) {
  // With condition 1, only the first error from 128 up sticks: once a code is pending, later notes
  // leave it, and warnings never become pending. Condition 2 overwrites whatever is there.
  if (condition != 0 &&
      ((g_err.pending.code == 0 && IsError(code)) || condition == 2)) {
    g_err.pending = PendingError{code, module};
  }
  // Giving back `value` lets a caller note and return in one expression.
  return value;
}

StrSlice ErrNoteSlice(int condition, uint16_t module, ErrCode code, StrSlice s) {
  ErrNote(condition, module, code, 0);
  // Any non-zero condition gives the error slice, even for a code below 128 that was not noted.
  return condition != 0 ? StrSlice::Err(code) : s;
}

PendingError ErrPending() { return g_err.pending; }

StrSlice ErrName(ErrCode code) {
  StrSlice name;
  // Item 1 is code 122, so 122 gives "Cancelado por el usuario". Item 61 (code 182) is empty and
  // falls through to "Indefinido", as do 121 and below.
  if (code > 121) name = ListItem(kErrNames, ',', static_cast<uint16_t>(code - 121));
  return name.len == 0 ? StrSlice("Indefinido") : name;
}

StrSlice ModuleName(uint16_t module) {
  return module == 0 ? StrSlice() : ListItem(kModuleNames, ',', module);
}

ErrCode ErrFail(uint16_t module, ErrCode code, StrSlice incident) {
  // Uses condition 1, so an error already pending stays the reported one.
  ErrNote(1, module, code, 0);
  return incident.len != 0 ? IncidentAdd(code, incident, 1) : code;
}

ErrCode IncidentAdd(ErrCode code, StrSlice text, int append) {
  // An error slice given as text is not stored; the code goes back unchanged.
  if (!text.ok()) return code;
  if (append == 0) {
    IgnoreResult(DynSet(kDynMessages, kDynSlotIncidents, text));
    return code;
  }
  // The frame scopes the temporaries StrConcat builds. They end after DynSet has stored `joined`
  // in the block.
  StackFrame frame;
  StrSlice cur = IncidentText();
  // Each pass cuts at the last CR, dropping that line. For example, 1500 bytes with CRs at 1200
  // and 600 become 1200, then 600. A single line over 1024 bytes with no CR is kept whole.
  while (cur.len > kIncidentsKeep) {
    const uint16_t cr = StrFindLast(cur, '\r', true);
    if (cr == kNotFound) break;
    cur = StrSlice(cur.text, cr);
  }
  // The first line gets no leading CR LF.
  StrSlice joined = cur.len == 0 ? text : StrConcat(StrConcat(cur, "\r\n"), text);
  // A failed concatenation leaves the stored text as it was.
  if (joined.ok()) IgnoreResult(DynSet(kDynMessages, kDynSlotIncidents, joined));
  return code;
}

StrSlice IncidentText() {
  return DynGet(kDynMessages, kDynSlotIncidents);
}

void IncidentClear() {
  // The other slots of the group belong to others: empty this one in place.
  if (DynCount(kDynMessages) > kDynSlotIncidents) IgnoreResult(DynSet(kDynMessages, kDynSlotIncidents, StrSlice()));
}

namespace {

// 65535 stands for the pending error's code (65535 again when none).
ErrCode Resolve(ErrCode code) {
  if (code != kErrNothing) return code;
  // For example, 65535 with 131 pending resolves to 131, which names "Fichero I/O".
  return g_err.pending.code != 0 ? g_err.pending.code : kErrNothing;
}

}  // namespace

StrSlice ErrText(ErrCode code) {
  code = Resolve(code);
  if (code == kOk) return Msg("0005");
  if (code < kErrIncidents) return Msg("0008");
  if (code == kErrIncidents || code == kErrBadData) return StrOr(IncidentText(), ErrName(code));
  return ErrName(code);
}

StrSlice ErrReport(ErrCode code) {
  code = Resolve(code);
  StackFrame frame;
  StrSlice text = ErrText(code);
  if (IsError(code)) {
    text = StrConcat(Msg("0009"), text);
    // The module comes from the pending error, even when `code` was passed in and differs from it.
    if (g_err.pending.module != 0) {
      StrSlice name = ModuleName(g_err.pending.module);
      text = StrConcat(StrConcat(StrConcat(text, "("), name), ")");
    }
    StrSlice incidents = IncidentText();
    if (incidents.len != 0) text = StrConcat(StrConcat(text, ": "), incidents);
  }
  // Keeps the finished text for the caller while the intermediate texts are dropped.
  return frame.Return(text);
}

void ErrBox(ErrCode code) {
  StackFrame frame;
  // An error gets title 0013 and a fatal box; anything else gets 0012 and a warning box.
  const bool fatal = IsError(Resolve(code));
  MsgBox(ErrReport(code), Msg(fatal ? "0013" : "0012"), fatal ? kMsgFatal : kMsgWarn);
  // Only the incidents are emptied; the pending error stays.
  IncidentClear();
}

}  // namespace gestor

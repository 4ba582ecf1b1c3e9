// Pending error and code names.
#include "runtime/errors.h"

namespace gestor {

namespace {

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

constexpr StrSlice kModuleNames =
    "STRINGINIT,STRINGASSIGN,STRCONCAT,VARNMASSIGN,SQLCONNECT,SQLEXEC,EXEC_COMPILER,"
    "Malloc-MemAcums,ExecRunTime,VarStruct,ExpExec,Sort,BufferFld,DynStrings,"
    "StructFuncs,FormatStrings,Streams,DataFile,LocalLists,Screens,Devices,HtmlScan";

}  // namespace

int32_t ErrNote(int condition, uint16_t module, ErrCode code, int32_t value) {
  if (condition != 0 &&
      ((g_err.pending.code == 0 && code >= kErrTypes) || condition == 2)) {
    g_err.pending = PendingError{code, module};
  }
  return value;
}

StrSlice ErrNoteSlice(int condition, uint16_t module, ErrCode code, StrSlice s) {
  ErrNote(condition, module, code, 0);
  return condition != 0 ? StrSlice::Err(code) : s;
}

PendingError ErrPending() { return g_err.pending; }

StrSlice ErrName(ErrCode code) {
  StrSlice name;
  if (code > 121) name = ListItem(kErrNames, ',', static_cast<uint16_t>(code - 121));
  return name.len == 0 ? StrSlice("Indefinido") : name;
}

StrSlice ModuleName(uint16_t module) {
  return module == 0 ? StrSlice() : ListItem(kModuleNames, ',', module);
}

}  // namespace gestor

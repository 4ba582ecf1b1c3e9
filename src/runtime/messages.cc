// Message catalogue, language table, message boxes and assertion reports.
#include "runtime/env_slots.h"
#include "runtime/messages.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/services.h"

namespace gestor {

namespace {

// The built-in catalogue: entries "NNNN text" separated by tabs. Tabs inside
// quoted sections belong to the message (the built-in menus use them); the
// tab in 0033 ends that message.
// Messages 0001 to 0039.
constexpr StrSlice kBlockB =
    "\t0001 Error al inicializar la Memoria"
    "\t0002 Error al efectuar la inicializacion"
    "\t0003 Errores de Memoria detectados"
    "\t0004 Fichero no encontrado:%s"
    "\t0005 Proceso Completado Satisfactoriamente"
    "\t0006 Cancelado por el Usuario"
    "\t0007 Datos no Encontrados"
    "\t0008 Precauci\xF3n "
    "\t0009 Error "
    "\t0010 No definido"
    "\t0011 Ss,Nn"
    "\t0012 Mensaje Informativo"
    "\t0013 Alerta de Mensaje Fatal"
    "\t0014 Solicitud de Informaci\xF3n"
    "\t0015 Permiso denegado"
    "\t0016 Proceso en progreso....."
    "\t0017 Parametros incorrectos para campo de pantalla%s\r\n (%s)"
    "\t0018 Posible perdida de datos. Por favor confirmar"
    "\t0019 ,.'0123456789,-D',' NS','  ,NO,SI'"
    "\t0020 Cancelar"
    "\t0021 Error de conexi\xF3n SQL"
    "\t0022 Mantenimiento de Ficheros,Captura de Datos"
    "\t0023 Clave no encontrada,Fin de fichero,,,Clave incorrecta,Clave Repetida,"
        "Datos Cambiados. Grabaci\xF3n canceleda,Datos Cambiados. Confirmar,Contrase\xF1" "as "
        "no coinciden"
    "\t0024 Modificaci\xF3n de Clave descartada"
    "\t0025 \xBF" "Anular Registro(s)?"
    "\t0026 Visualizar,Insertar,Eliminar,Buscar"
    "\t0027 Datos Cabecera,Tipo de Documento,Busqueda [AvPag/RePag],Edicion "
        "[AvPag/RePag],Edicion de lineas,Edicion de res\xFAmen,Datos grabados,Nueva "
        "alta,Modificaci\xF3n,Modo Inserci\xF3n,Modo Mantenimiento,Impresi\xF3n Desact.,"
        "Impresi\xF3n Activada,Solo Consulta"
    "\t0028 Nuevo,Inic.,Ant.,Sig.,Ult.,Buscar,Grabar,Borrar"
    "\t0029 Cancelar,Buscar,Grabar,Insertar,Anular Lin.,Importar,Anular Doc.,Modo "
        "Impr."
    "\t0030 Cancelar,PgAnt.,PgSig.,Grabar,Insertar,Anular,Importar,Modo"
    "\t0031 Proceso no definido"
    "\t0032 Aun hay ventanas abiertas (%i Pantallas, %i Ventanas)"
    "\t0033 Recuerde sus Copias de Seguridad\t\n\r\xBF" "Desea Cerrar la aplicacion? (%i "
        "Pantallas, %i Ventanas)"
    "\t0034 Selecci\xF3n de Aplicaci\xF3n"
    "\t0035 Debe efectuar una configuraci\xF3n en la carpeta por defecto.\r\nConsulte "
        "la documentaci\xF3n"
    "\t0036 %s (Aplicaci\xF3n desconocida)"
    "\t0037 Solo disponible en Busqueda"
    "\t0038 Solo disponible en Modo Mantenimiento,Para a\xF1" "adir datos es "
        "recomendable usar el mode de Inserci\xF3n"
    "\t0039 \xBF" "Continuar?";

// Messages 0040 to 0088.
constexpr StrSlice kBlockC =
    "0040 \xBF" "Desea ver Incidencias?"
    "\t0041 Pagina Html no definida"
    "\t0042 Error en Html Parser/Nav"
    "\t0043 Html environ initialization Error"
    "\t0044 DefParms File Load Error"
    "\t0045 Parsing page Error"
    "\t0046 Control Command Error"
    "\t0047 Form Log failure"
    "\t0048 Query Params Error"
    "\t0049 Escoja Selecci\xF3n"
    "\t0050 Sobreescribir?"
    "\t0051 Confirmaci\xF3n de Transacci\xF3n"
    "\t0052 No se ha definido ning\xFAn modo de Transacci\xF3n"
    "\t0053 No se ha definido ninguna tabla de Transacci\xF3n"
    "\t0054 tabla SQL externa no definida"
    "\t0055 Datos de Transacci\xF3n necesarios"
    "\t0056 'Nombre del Archivo:':'A40'"
    "\t0057 L\xEDmites de Transacci\xF3n"
    "\t0058 Ventana de Importaci\xF3n"
    "\t0059 Eliminando %s en %s,Actualizando %s en %s"
    "\t0060 Todos (%s),%s"
    "\t0061 Ficheros de Estructura (%s),%s"
    "\t0062 Ficheros de Pantalla (%s),%s"
    "\t0063 Ficheros de Plantilla de Impresi\xF3n (%s),%s"
    "\t0064 Ficheros de Procedimientos (%s),%s"
    "\t0065 Ficheros de Selecci\xF3n de Aplicaci\xF3n (%s),%s"
    "\t0066 Ficheros de Men\xFA (%s),%s"
    "\t0067 Ficheros PDF (%s),%s"
    "\t0068 Ficheros de Texto (%s),%s"
    "\t0070 Ayuda"
    "\t0071 P\xE1ginas de Ayuda"
    "\t0072 Pagina de Ayuda no definida"
    "\t0073 Ventana Desconocida %s"
    "\t0074 Variables y Funciones"
    "\t0075 Acerca de"
    "\t0076 Motor de aplicaciones gestor (c) %s\r\n\r\n%s\r\n\r\nVersi\xF3n %s (%s,%s,%s,%s)\r\n\r\n"
        "Ejecutable: %s\r\nCarpeta Def: %s\r\nCarpeta Comun: %s"
    "\t0077 AvPag/RePag Disp."
    "\t0080 (Mayor que),(Menor que), (Igual a),(Desde),(Hasta),(Distinto de)"
    "\t0081 Captura de Limites de Informe"
    "\t0082 Selecci\xF3n de Dispositivo"
    "\t0083 Vel.:,Paridad:,Lineas:,Ancho:,Paso:,Mostrar"
    "\t0084 No se ha seleccionado nada"
    "\t0085 Selecci\xF3n de Tabla"
    "\t0086 Selecci\xF3n de Campos de Limites"
    "\t0087 Actualizacion Relacional"
    "\t0088 Selecci\xF3n de Fichero";

// Messages 0089 to 0134.
constexpr StrSlice kBlockA =
    "0089 Relativa,Secuencial,Delimitada,Listado"
    "\t0090 Acceso a Datos"
    "\t0091 'Servidor:':'A30'::%s,'Base:':'A30'::%s,'Usuario:':'A30'::%s,"
        "'Contrase\xF1" "a:':'P30'::%s,'Recordar (S/N):':'L1'"
    "\t0092 'Servidor:':'A30'::%s,'Base:':'A30','Usuario:':'A30'::'postgres',"
        "'Contrase\xF1" "a:':'P30'"
    "\t0093 'Servidor:':'A30'::%s,'Usuario:':'A30'::'postgres','Contrase\xF1" "a:':'P30'"
    "\t0094 'Tipo de Actualizaci\xF3n Relacional:':'N1'"
    "\t0095 'Fichero:':'A255'::'%s','Modo a\xF1" "adir:':'L1'::'1'"
    "\t0096 Selecci\xF3n de Campos"
    "\t0097 \xBFSalvar esta Configuraci\xF3n?"
    "\t0098 Selecci\xF3n de Transacci\xF3n"
    "\t0099 Expresion de Actualizaci\xF3n"
    "\t0100 'Expresion de Actualizaci\xF3n:':'A256'"
    "\t0101 Contados %s registros en %s"
    "\t0110 'Informes','\tCrear Nuevo,[$]','\tInformes,[$]%APNAME%report.ppn'"
    "\t0111 'Transacciones','\tExportaciones','\t\tRelativa,[$]4','\t\tSecuencial,"
        "[$]20','\t\tDelimitada,[$]52','\t\tListado,[$]16404','\tImportaciones',"
        "'\t\tRelativa,[$]5','\t\tSecuencial,[$]21','\t\tDelimitada,[$]53','\tInternas',"
        "'\t\tContador,[$]128','\t\tActualizacion,[$]1','\t\tActualizacion Relacional,"
        "[$]3','\t\tDesactualizacion Relacional,[$]11','\t\tAnulacion,[$]8',"
        "'\tPredefinidas,[$]0'"
    "\t0112 Un Programa Externo ha terminado con un error %s"
    "\t0113 'Titulo del Documento:':'A40','Multilinea:':'L1','Evitar en "
        "menu:':'L1'"
    "\t0114 Selection de Informe"
    "\t0115 Ultima sesion interrumpida. Recuperacion de datos"
    "\t0116 'Nueva Aplicacion:':'A20'"
    "\t0117 'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,"
        "Noviembre,Diciembre','[D] de [M] de [Y]'"
    "\t0118 'Carpeta Servidor SQL:':'A50'::'%s','Carpeta LAN:':'A50'::'%s'"
    "\t0119 'Reorganizacion,Reorg'"
    "\t0120 'Ayuda','\tAyuda,Help','\tAcerca de,Help About'"
    "\t0121 Solo se realiz\xF3 la copia del Servidor"
    "\t0130 Salir,Imprimir,Grabar"
    "\t0131 Tab:enlace  Intro:seguir  Retroceso:volver  AvPag/RePag:p\xE1gina  Esc:cerrar"
    "\t0132 Dato no v\xE1lido en %s: %s"
    // The key bar: key names, then the words of keys that no other message
    // names.
    "\t0133 Intro,Esc,Tab,May+Tab,RePag,AvPag,Ctrl+Fin"
    "\t0134 Elegir,Deshacer,Botones"
    "\t0139 Los datos actuales se sustituir\xE1n por la copia de seguridad del %s.\r\n"
        "\xBFRestaurar la copia?"
    "\t0140 El resto de la p\xE1gina no se puede mostrar: anida demasiados elementos"
    "\t0141 Otro usuario ha cambiado este registro despu\xE9s de leerlo aqu\xED: no se ha grabado nada.\r\n"
        "\xBFLeerlo de nuevo? (los cambios de la pantalla se perder\xE1n)";

// Limit on the language table. LineCount stops counting at this value, and LangLoad rejects files
// that reach it.
constexpr uint16_t kLangMaxLines = 256;
// Picked by ListItem position 1 to 5. Position 0, or one past the list, adds no suffix.
constexpr StrSlice kLangSuffixes = "_en,_es,_fr,_de,_it";

// Msg calls LangLoad only while the state is kLangUntried, so a file is looked for once until
// LangDone resets the state.
enum LangState : uint8_t { kLangUntried = 0, kLangTried = 1, kLangLoaded = 2 };

// `ends` holds running end offsets into the joined texts stored in the kDynSlotLangTexts group
// slot. Message first + k spans from ends[k - 1] (0 for k = 0) up to ends[k].
struct MsgState {
  LangState lang = kLangUntried;
  uint16_t first = 0;              // message numbers held by the table
  uint16_t last = 0;
  uint16_t ends[kLangMaxLines] = {};   // ends[k]: end of message first + k
};

MsgState g_msg;

// Style and default caption of each box kind.
struct BoxKind {
  uint32_t style;
  StrSlice caption;
};
// Indexed by the box kind, from 0 to kMsgYesNoCancel. Captions are message keys that MsgBox
// resolves through Msg.
constexpr BoxKind kBoxKinds[] = {
    {kMbOk | kMbIconInformation, "0014"},
    {kMbOk | kMbIconExclamation, "0012"},
    {kMbOkCancel | kMbIconInformation, "0014"},
    {kMbOk | kMbIconError, "0013"},
    {kMbRetryCancel | kMbIconError, "0012"},
    {kMbYesNo | kMbIconInformation, "0014"},
    {kMbYesNoCancel | kMbIconInformation, "0014"},
};

// The current language code (environment slot 4).
// SEAM: reads the environment slot straight from its group; the environment
// module's getter takes over once it is there.
StrSlice LangCode() { return DynGet(kDynEnv, kEnvLanguage); }

// Case-insensitive match of a file name against a pattern with * and ?.
bool NameMatches(const char* pat, const char* name) {
  // A '*' tries every remaining tail of `name`, the empty tail included. For example,
  // "VK_LANG_*.MSJ" matches "vk_lang_es.msj", because case is ignored.
  for (; *pat != 0; pat++, name++) {
    if (*pat == '*') {
      for (const char* n = name;; n++) {
        if (NameMatches(pat + 1, n)) return true;
        if (*n == 0) return false;
      }
    }
    // `name` ran out before the pattern did, and only a '*' could have matched nothing.
    if (*name == 0) return false;
    if (*pat != '?' && std::tolower(static_cast<unsigned char>(*pat)) !=
                           std::tolower(static_cast<unsigned char>(*name))) {
      return false;
    }
  }
  // After the whole pattern matched, the name must be used up as well. So "a?" does not match
  // "abc".
  return *name == 0;
}

// Where the language file `name` (which may hold wildcards) is: the first
// matching name, in name order, in the current folder; empty when none.
// SEAM: the folder search of the file subsystem (the data folder list of
// environment slot 5) replaces this.
std::string LangFilePath(StrSlice name) {
  // An error in the iterator sets `ec` and ends the loop with whatever was found so far. Keeping
  // the smallest name makes the result independent of directory order.
  const std::string pattern = name.str();
  std::string best;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string file = entry.path().filename().string();
    if (NameMatches(pattern.c_str(), file.c_str()) && (best.empty() || file < best)) best = file;
  }
  return best;
}

// Reads a whole file onto StrStack; an error slice when it cannot be read
// or is longer than a text can be.
StrSlice FileSlurp(const std::string& path) {
  // The bytes are pushed onto StrStack and stay there; the caller's StackFrame pops them. A short
  // read gives kErrRead, not a partial text.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return StrSlice::Err(kErrFileNotFound);
  StrSlice out = StrSlice::Err(kErrRead);
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size >= 0 && size <= static_cast<long>(kMaxTextLen) && std::fseek(f, 0, SEEK_SET) == 0 &&
        StackPush(static_cast<uint16_t>(size)) == kOk) {
      out = std::fread(StackTopData(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)
                ? StackTop()
                : StrSlice::Err(kErrRead);
    }
  }
  std::fclose(f);
  return out;
}

// Next line of `text` from `*at` (CR LF, LF or a last line without one).
StrSlice NextLine(StrSlice text, uint32_t* at) {
  // `*at` moves past the LF. On a last line without one it stops at text.len, which ends the
  // callers' loops. For example, "ab\r\ncd" gives "ab" (at 4), then "cd" (at 6).
  const uint32_t start = *at;
  uint32_t end = start;
  while (end < text.len && text.text[end] != '\n') end++;
  *at = end < text.len ? end + 1 : end;
  if (end > start && text.text[end - 1] == '\r') end--;
  return StrSlice(text.text + start, static_cast<uint16_t>(end - start));
}

// A final line break does not count as an extra line. Counting stops at kLangMaxLines, so any
// larger file reads as exactly 256.
uint16_t LineCount(StrSlice text) {
  uint32_t at = 0;
  uint16_t n = 0;
  while (at < text.len && n < kLangMaxLines) {
    NextLine(text, &at);
    n++;
  }
  return n;
}

// Builds the table from the file's lines. False when no line was usable or
// the texts do not fit their group.
bool LangBuild(StrSlice file) {
  // Texts are never longer than the file: "\n" becomes CR LF in place.
  if (StackPush(file.len) != kOk) return false;
  char* texts = StackTopData();
  uint32_t used = 0;
  bool any = false;
  uint32_t at = 0;
  while (at < file.len) {
    StrSlice line = NextLine(file, &at);
    // The number is read from the first four characters. For example, "0005 texto" gives 5, and
    // the text starts at position 5, after the space.
    const uint16_t n = static_cast<uint16_t>(StrToInt(StrSub(line, 0, 4)));
    if (n == 0) continue;   // comments and blank lines
    // The end table is indexed by number - first: lines must ascend and
    // stay within its 256 entries.
    if (any && (n <= g_msg.last || n - g_msg.first >= kLangMaxLines)) continue;
    // The first usable line fixes `first`. Setting `last` to n - 1 makes the gap loop below run
    // zero times for it.
    if (!any) {
      g_msg.first = n;
      g_msg.last = static_cast<uint16_t>(n - 1);
      any = true;
    }
    for (uint32_t m = g_msg.last + 1u; m < n; m++) g_msg.ends[m - g_msg.first] = static_cast<uint16_t>(used);
    const StrSlice text = StrSub(line, 5);
    for (uint16_t i = 0; i < text.len; i++) {
      if (text.text[i] == '\\' && i + 1 < text.len && text.text[i + 1] == 'n') {
        texts[used++] = '\r';
        texts[used++] = '\n';
        i++;
      } else {
        texts[used++] = text.text[i];
      }
    }
    // Offsets are kept in 16 bits, the same width as a text length.
    g_msg.ends[n - g_msg.first] = static_cast<uint16_t>(used);
    g_msg.last = n;
  }
  if (!any) return false;
  // The texts are copied into the group slot, because the stack buffer is popped by LangLoad's
  // frame.
  return DynSet(kDynMessages, kDynSlotLangTexts, StrSlice(texts, static_cast<uint16_t>(used))) == kOk;
}

// The language text of message n (first <= n <= last), copied onto StrStack
// so that it outlives later changes to the groups.
StrSlice LangText(uint16_t n) {
  // The bound check keeps a table and a slot text that no longer agree from reading past the text.
  // It answers with an empty slice instead.
  const uint16_t k = static_cast<uint16_t>(n - g_msg.first);
  const uint16_t start = k == 0 ? 0 : g_msg.ends[k - 1];
  const StrSlice all = DynGet(kDynMessages, kDynSlotLangTexts);
  if (g_msg.ends[k] > all.len || start > g_msg.ends[k]) return StrSlice();
  return StrCopy(StrSlice(all.text + start, static_cast<uint16_t>(g_msg.ends[k] - start)));
}

// Appends Latin-1 `s` to `out` as UTF-8.
void PutUtf8(std::string* out, StrSlice s) {
  // Bytes from 0x80 up take two bytes. For example, 0xF3 becomes C3 B3: 0xC0 | (0xF3 >> 6), then
  // 0x80 | (0xF3 & 0x3F).
  for (uint16_t i = 0; i < s.len; i++) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// Appends `text` to `out` as lines: CR LF, LF and CR all end a line.
void PutLines(std::string* out, StrSlice text) {
  // `i` reaches text.len so that the last piece is written too. As a result, an empty text gives
  // one "\n", and a text ending in CR LF gives a trailing empty line.
  uint16_t start = 0;
  for (uint16_t i = 0; i <= text.len; i++) {
    if (i < text.len && text.text[i] != '\r' && text.text[i] != '\n') continue;
    PutUtf8(out, StrSlice(text.text + start, static_cast<uint16_t>(i - start)));
    out->push_back('\n');
    if (i + 1 < text.len && text.text[i] == '\r' && text.text[i + 1] == '\n') i++;
    start = static_cast<uint16_t>(i + 1);
  }
}

// Appends one assertion record to "assertions.log": a header with date,
// time and user, the text and a closing line of asterisks.
// SEAM: the log writer of the file subsystem takes this over.
ErrCode AssertLogWrite(StrSlice text) {
  // When the file cannot be opened, an incident with kErrFileNotFound is recorded. The user field
  // is always written as "0", and the date is day/month/year.
  constexpr StrSlice kLogName = "assertions.log";
  std::FILE* f = std::fopen("assertions.log", "ab");
  if (f == nullptr) return IncidentAdd(kErrFileNotFound, kLogName, 1);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::fprintf(f, "*****************************\r\n Date:%02d/%02d/%04d - Time:%02d:%02d - User:%s\r\n",
               tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, "0");
  std::fwrite(text.text, 1, text.len, f);
  std::fputs("\r\n**********************\r\n\r\n", f);
  std::fclose(f);
  return kOk;
}

// A registered kSvcMsgBox driver takes the box. Otherwise the default driver answers at once.
int ShowBox(StrSlice text, StrSlice caption, uint32_t style) {
  const auto driver = ServiceFind<kSvcMsgBox>();
  return (driver != nullptr ? driver : MsgBoxDefaultDriver)(text, caption, style);
}

}  // namespace

// --- Message boxes --------------------------------------------------------------

int MsgBoxDefaultDriver(StrSlice text, StrSlice caption, uint32_t style) {
  // When GESTOR_SCREEN names a file, the caption and text are appended to it in UTF-8, followed by
  // "----". A file that cannot be opened is skipped silently.
  const char* dump = std::getenv("GESTOR_SCREEN");
  if (dump != nullptr && dump[0] != 0) {
    std::string lines;
    PutLines(&lines, caption);
    PutLines(&lines, text);
    lines += "----\n";
    if (std::FILE* f = std::fopen(dump, "ab")) {
      std::fwrite(lines.data(), 1, lines.size(), f);
      std::fclose(f);
    }
  }
  // Gives the first button of the style without waiting: abort, yes, retry or OK.
  switch (style & kMbButtonMask) {
    case kMbAbortRetryIgnore: return kIdAbort;
    case kMbYesNoCancel:
    case kMbYesNo: return kIdYes;
    case kMbRetryCancel: return kIdRetry;
    default: return kIdOk;
  }
}

// Release builds map an out-of-range kind to kMsgInfo. The answer is the character code of the
// first letter of item 1 (yes) or item 2 (no) of message 0011, falling back to 'S' or 'N' when an
// item is empty. The frame pops every Msg result made here.
int MsgBox(StrSlice text, StrSlice caption, int kind) {
  assert(kind >= 0 && kind <= kMsgYesNoCancel);
  if (kind < 0 || kind > kMsgYesNoCancel) kind = kMsgInfo;
  StackFrame frame;
  const StrSlice letters = Msg("0011");
  const char yes = ListItem(letters, ',', 1).len != 0 ? ListItem(letters, ',', 1).text[0] : 'S';
  const char no = ListItem(letters, ',', 2).len != 0 ? ListItem(letters, ',', 2).text[0] : 'N';
  const BoxKind& k = kBoxKinds[kind];
  // An empty or error caption becomes the kind's default caption. An error text is shown as the
  // name of its error code.
  if (!caption.ok() || caption.len == 0) caption = Msg(k.caption);
  if (!text.ok()) text = ErrName(StrErr(text));
  switch (ShowBox(text, caption, k.style)) {
    case kIdOk:
    case kIdRetry:
    case kIdYes: return static_cast<uint8_t>(yes);
    case kIdNo: return static_cast<uint8_t>(no);
    default: return kMsgCancelled;
  }
}

// Answers 1 only when the box returned the yes letter of message 0011. An empty item 1 always
// gives 0.
int MsgAsk(StrSlice text, StrSlice caption) {
  const int answer = MsgBox(text, caption, kMsgYesNo);
  StackFrame frame;
  const StrSlice yes = ListItem(Msg("0011"), ',', 1);
  return yes.len != 0 && answer == static_cast<uint8_t>(yes.text[0]) ? 1 : 0;
}

// --- Catalogue and language ------------------------------------------------------

StrSlice MsgBuiltIn(StrSlice key) {
  // Each block is chosen by comparing the four-digit key: below "0040" uses kBlockB, below "0089"
  // uses kBlockC, and all others use kBlockA. For example, "0033" searches kBlockB.
  if (!key.ok()) return StrSlice();
  StrSlice block = kBlockA;
  if (StrCompare(key, "0040") < 0) {
    block = kBlockB;
  } else if (StrCompare(key, "0089") < 0) {
    block = kBlockC;
  }
  // Only a hit at the start of an entry counts: a short key could also
  // match digits inside another entry's text.
  uint32_t from = 0;
  while (from < block.len) {
    const StrSlice rest(block.text + from, static_cast<uint16_t>(block.len - from));
    const uint16_t p = StrFindText(rest, key, false);
    if (p == kNotFound) break;
    const uint32_t at = from + p;
    // After a match, the four digits and the space are skipped, and the text is taken up to the
    // next tab as list item 1.
    if (at == 0 || block.text[at - 1] == '\t') {
      if (at + 5 >= block.len) return StrSlice();
      const StrSlice tail(block.text + at + 5, static_cast<uint16_t>(block.len - at - 5));
      return ListItem(tail, '\t', 1);
    }
    from = at + 1;
  }
  return StrSlice();
}

// The four leading characters give the number. A loaded language text wins. Otherwise a text
// longer than 4 returns the part after "NNNN ", which acts as the caller's own default. For
// example, Msg("0005 Listo") gives "Listo" with no language file, while Msg("0011") is looked up
// in the built-in catalogue.
StrSlice Msg(StrSlice text) {
  if (!text.ok()) return text;
  const int32_t n = StrToInt(StrSub(text, 0, 4));
  if (g_msg.lang == kLangUntried) LangLoad();
  if (n != 0 && g_msg.lang == kLangLoaded && n >= g_msg.first && n <= g_msg.last) {
    return LangText(static_cast<uint16_t>(n));
  }
  if (n != 0 && text.len > 4) return StrSub(text, 5);
  return MsgBuiltIn(text);
}

// Only %s and %% are directives; any other '%' is copied as it is. A %s with no value left
// produces nothing, and extra values are ignored. A value may push the text past `max`, so the
// resize trims it. For example, "Contados %s registros en %s" with {"12", "F"} gives "Contados 12
// registros en F".
StrSlice MsgFill(StrSlice format, std::initializer_list<StrSlice> values, uint16_t max) {
  if (!format.ok()) return format;
  std::string out;
  const StrSlice* next = values.begin();
  for (uint16_t i = 0; i < format.len && out.size() < max; i++) {
    if (format[i] == '%' && i + 1 < format.len && (format[i + 1] == 's' || format[i + 1] == '%')) {
      if (format[++i] == '%') {
        out += '%';
      } else if (next != values.end()) {
        out += (next++)->view();
      }
      continue;
    }
    out += static_cast<char>(format[i]);
  }
  if (out.size() > max) out.resize(max);
  return StrCopy(StrSlice(out.data(), static_cast<uint16_t>(out.size())));
}

// The state is marked as tried first, so a missing or bad file is not searched again on every Msg.
// With no language code, any VK_LANG_*.MSJ is taken. The frame then pops the file and the build
// buffer.
void LangLoad() {
  g_msg.lang = kLangTried;
  StackFrame frame;
  const StrSlice code = LangCode();
  const StrSlice name = StrFormat(64, "VK_LANG_%s.MSJ", code.len == 0 ? "*" : StrCString(code));
  if (!name.ok()) return;
  const std::string path = LangFilePath(name);
  if (path.empty()) return;
  const StrSlice file = FileSlurp(path);
  if (!file.ok()) return;
  const uint16_t lines = LineCount(file);
  if (lines == 0 || lines >= kLangMaxLines) return;   // not a usable file
  if (LangBuild(file)) g_msg.lang = kLangLoaded;
}

// Back to untried, so the next Msg looks for a language file again.
void LangDone() {
  g_msg = MsgState{};
}

// The suffix goes before the last extension, or before the inner one of two. For example,
// "dir.v/menu.tar.gz" with lang 2 gives "dir.v/menu_es.tar.gz", and "report.ppn" with lang 1 gives
// "report_en.ppn". Lang 0, or an unknown current code, returns `name` unchanged.
StrSlice LangFileName(StrSlice name, uint16_t lang) {
  if (!name.ok()) return name;
  if (lang == kLangCurrent) lang = ListPos(kLangCodes, LangCode(), ',');
  const StrSlice suffix = ListItem(kLangSuffixes, ',', lang);
  if (lang == 0 || suffix.len == 0) return name;
  // Only the file part counts: a folder may hold dots too.
  const uint16_t slash = StrFindLastAny(name, "\\/:", true);
  const uint16_t file_at = slash == kNotFound ? 0 : static_cast<uint16_t>(slash + 1);
  const StrSlice file = StrSub(name, static_cast<int16_t>(file_at));
  uint16_t dot = StrFindLast(file, '.', true);
  if (dot != kNotFound) {
    const uint16_t inner = StrFindLast(StrSub(file, 0, dot), '.', true);
    if (inner != kNotFound) dot = inner;
  }
  const uint16_t at = dot == kNotFound ? name.len : static_cast<uint16_t>(file_at + dot);
  StackFrame frame;
  StrSlice head = StrConcat(StrSub(name, 0, at), suffix);
  return frame.Return(StrConcat(head, StrSub(name, static_cast<int16_t>(at))));
}

// A nonzero condition is returned with no side effect. A zero condition shows an error box,
// appends to the log, and still returns 0.
int AssertFail(int condition, StrSlice text) {
  if (condition != 0) return condition;
  ShowBox(text, "Assertion Fail", kMbOk | kMbIconError);
  IgnoreResult(AssertLogWrite(text));
  return condition;
}

}  // namespace gestor

// The usage text of the gestor program.
#include "shell/usage.h"

namespace gestor {

// Returns one string literal, so the text has static storage. Callers may keep the pointer for the
// whole run and must not free or change it. Nothing is read or computed at run time, so every call
// gives the same text and no start-up step has to come first.
const char* UsageText() {
  // The compiler joins the adjacent literals into one array with a single terminating null. Each
  // piece ends in "\n", so the text can be written out as it stands. The option spellings shown
  // here are the ones the environment tests expect CmdLineStore and OptValue to accept:
  // /NAME:value, /NAME=value, -NAME, --NAME, lower-case names and quoted values. The text is not
  // built from the option table, so it has to be edited by hand whenever an option or an exit code
  // changes.
  return
      "Usage: gestor [/OPTION:value ...]\n"
      "\n"
      "Runs a business application defined by text files. Without options it runs\n"
      "the default application KM0001 \"Gestion Korma\" and opens its start menu.\n"
      "\n"
      "Options are written /NAME:value or /NAME=value (also -NAME:value and\n"
      "--NAME:value); names may be written in lower case. Quote a value that holds\n"
      "a blank: /RUN:'MantMain CLIENTES,1'.\n"
      "  /APNAME:name        application name; its first two letters prefix its files\n"
      "  /APSTART:menu,1     start menu (menu file name and 1)\n"
      "  /DPATH:folder       folder of the application's files: a host folder\n"
      "                      (/home/me/app, apps/xx) or a device path (\\My Documents\\xx)\n"
      "  /RUN:'action'       first action instead of the start menu\n"
      "  /TRACE:n            trace bits (8 writes each procedure statement to PrcLog.txt)\n"
      "  /MODE:PRNTOFILE     printer output goes to a file\n"
      "  --check             check the application's files without running it: each\n"
      "                      mistake as FILE:LINE: error|warning: what, then a count;\n"
      "                      exit 0 without errors, 1 with (also /CHECK)\n"
      "  --json              with --check, the findings as one JSON object\n"
      "  /?  /HELP  --help   print this text and exit\n"
      "  Also read: SCRWID, SCRHIG, INPUT, OUTPUT, FILE, INDEX, DEVICE, CONFIG,\n"
      "  HOST, DATABASE, USER, PASSW.\n"
      "\n"
      "Environment:\n"
      "  GESTOR_ROOT      device root: paths starting with \\ live under it\n"
      "                   (default $XDG_DATA_HOME/gestor, else ~/.local/share/gestor)\n"
      "  GESTOR_DISPLAY   \"headless\" runs without a terminal (also chosen when there\n"
      "                   is none)\n"
      "  GESTOR_SIZE      display size in characters, COLSxROWS (default 80x25)\n"
      "  GESTOR_KEYS      headless key script, one key, \"type TEXT\" or \"dump\" a line\n"
      "  GESTOR_SCREEN    file that receives the headless screen dumps\n"
      "  GESTOR_COMn      device of serial port COMn: (default /dev/ttyS<n-1>)\n"
      "\n"
      "Exit status: 0 when the run went well (results up to 127 are no errors);\n"
      "otherwise the error code, 128 to 185 (164: a file was not found, such as the\n"
      "application's dictionary); a failed start gives its own code.\n";
}

}  // namespace gestor

// Help: the "Help" action, the About box, the help pages (HTML, shown in the
// help viewer) and the help text boxes of screen fields.
//
// Help pages and help text files are searched in the data folders and the
// help folder (environment slots 5 and 7), under their name and then under
// the name of the current language. A help text file holds numbered
// sections: lines that start with the section number (two characters for
// sections up to 100, four above; blanks count as zeros), one separator
// character and the text. A section's first line is its box's caption, the
// others its text.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// The "Help" action. No arguments: the help index page. "About": the About
// box. Otherwise "page,section": the page in the viewer when it is an HTML
// page, else the section of the help text file; what cannot be shown gives
// the "0072" box with the page name. 0.
ErrCode HelpAction(StrSlice args);

// Shows message "0076" filled with the application's description, version,
// language, precision, program path and folders, captioned "0075".
void AboutBox();
// The About text (pushed).
StrSlice AboutText();

// The help index page (prefix + "index.html", else "index.html") in the
// viewer, or the "0072" box when there is none.
void HelpIndex(StrSlice prefix);

// The path of help file `name` (empty: the application's "<prefix>HELP.HLP"),
// pushed; empty when it is nowhere to be found.
StrSlice HelpFind(StrSlice name);

// Shows section `section` of help text file `page` ("page,section"). 0; 164
// (the page and section in the incidents) when the file or the section is
// missing.
ErrCode HelpTextBox(StrSlice args);

// Registers the field help that F1 asks for in screens (hook entry 22;
// false takes it back).
void HelpConnect(bool connect);

}  // namespace gestor

// Help, About and help text boxes (see the header).
#include "shell/help.h"

#include "base/environment.h"
#include "base/folders.h"
#include "base/sections.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "shell/help_viewer.h"

namespace gestor {

namespace {

// The values the About text shows besides the application's own.
constexpr StrSlice kAboutYear = "2017";
constexpr StrSlice kAboutVersion = "2.20";
constexpr StrSlice kAboutBuild = "0";
constexpr StrSlice kAboutLimit = "1500";
constexpr uint16_t kAboutMax = 1024;

constexpr StrSlice kAboutWord = "About";
constexpr StrSlice kIndexPage = "index.html";
constexpr StrSlice kPageExtensions = "HTM,HTML";
constexpr int16_t kShortSectionMax = 100;   // two-character section numbers up to here

// Data folders, then the help folder.
StrSlice HelpFolders() { return StrJoin(EnvGet(kEnvDataFolders), ",", EnvGet(kEnvHelpFolder)); }

// The first two characters of the application's name, put before "index.html" by HelpAction and
// before "HELP.HLP" by DefaultHelpFile.
StrSlice Prefix() { return StrSub(EnvGet(kEnvApName), 0, 2); }

// The application's help text file, for an empty page name (pushed).
StrSlice DefaultHelpFile() { return StrConcat(Prefix(), "HELP.HLP"); }

// Shows message "0072" with `page` on a line of its own below it, in a box captioned by message
// "0071".
void PageMissing(StrSlice page) {
  StackFrame frame;
  MsgBox(StrJoin(Msg("0072"), "\r\n", page), Msg("0071"), kMsgInfo);
}

// True when the path's extension, passed through StrCase, is one of the comma-separated items of
// kPageExtensions; ListPos gives 0 when it is none of them.
bool IsPage(StrSlice path) {
  StackFrame frame;
  return ListPos(kPageExtensions, StrCase(PathPart(path, kPartExt), 1), ',') != 0;
}

// The field help of screens: "pages,field".
ErrCode FieldHelp(StrSlice page) { return HelpTextBox(page); }

}  // namespace

StrSlice AboutText() {
  StackFrame frame;
  // The program path is the first blank-separated item of the command line, with blanks trimmed
  // and quotes removed.
  const StrSlice program = StrUnquote(StrTrimBlanks(ListItem(EnvGet(kEnvCmdLine), ' ', 1)));
  const StrSlice precis = StrFormat(12, "%d", static_cast<int>(SysVarGet(kSysPrecis)));
  // The ten values fill message "0076" in exactly this order, and the filled text is limited to
  // kAboutMax; frame.Return keeps the result on the string stack after the frame closes.
  return frame.Return(MsgFill(Msg("0076"),
                              {kAboutYear, EnvGet(kEnvApDesc), kAboutVersion, kAboutBuild, EnvGet(kEnvLanguage),
                               precis, kAboutLimit, program, FoldersShown(FolderGet(kFolderDefault)), FolderGet(kFolderData)},
                              kAboutMax));
}

void AboutBox() {
  StackFrame frame;
  MsgBox(AboutText(), Msg("0075"), kMsgInfo);
}

StrSlice HelpFind(StrSlice name) {
  StackFrame frame;
  const StrSlice folders = HelpFolders();
  // An empty name means the application's own help text file, for example "ABHELP.HLP" for an
  // application named "ABxxx".
  if (name.len == 0) name = DefaultHelpFile();
  StrSlice path = FolderSearch(folders, name);
  // Only when the plain name is found nowhere is the current-language form of the name searched.
  if (path.len == 0) path = FolderSearch(folders, LangFileName(name, kLangCurrent));
  // A hit with neither drive nor folder is placed under the data folders value, so that the
  // returned path always carries a folder.
  if (path.len != 0 && PathPart(path, kPartDrive | kPartFolder).len == 0) {
    path = PathJoin(EnvGet(kEnvDataFolders), path);
  }
  return frame.Return(path);
}

void HelpIndex(StrSlice prefix) {
  StackFrame frame;
  StrSlice page = HelpFind(StrConcat(prefix, kIndexPage));
  if (page.len == 0) page = HelpFind(kIndexPage);
  // The box also appears when the page is found but the viewer fails, for example while another
  // viewer is already open.
  if (page.len == 0 || HelpView(page, HelpFolders()) != kOk) {
    MsgBox(Msg("0072"), Msg("0071"), kMsgInfo);
  }
}

ErrCode HelpTextBox(StrSlice args) {
  StackFrame frame;
  // When item 1 is blank or absent, DefaultHelpFile is used; item 2 is the section, so
  // "ABHELP.HLP,12" asks for section 12 of that file.
  const StrSlice name = StrOr(StrTrimBlanks(ListItem(args, ',', 1)), DefaultHelpFile());
  const int16_t section = ListItemInt(args, ',', 2);
  const StrSlice page = HelpFind(name);
  // Section lines are appended to the shared kDynFileLines list; remembering its count lets this
  // call find its own lines at `first` and remove only those afterwards.
  const uint16_t first = DynCount(kDynFileLines);
  // Sections up to kShortSectionMax are read in the two-character line form (kLineParams), higher
  // ones in the long form; a file that was not found counts as a failed read.
  const uint16_t count =
      page.len == 0 ? kSectionFail
                    : SectionRead(page, section <= kShortSectionMax ? kLineParams : kLineHelpLong,
                                  static_cast<uint16_t>(section), kDynFileLines);
  ErrCode rc = kOk;
  // A failed read and an empty section both log kErrFileNotFound with "name,section", for example
  // "ABHELP.HLP,12"; the buffer is sized to the name plus 16 to leave room for the comma and the
  // number.
  if (count == kSectionFail || count == 0) {
    rc = IncidentAdd(kErrFileNotFound,
                     StrFormat(static_cast<uint16_t>(name.len + 16), "%s,%d", StrCString(name), section), 1);
  } else {
    const StrSlice caption = StrCopy(DynGet(kDynFileLines, first));
    StrSlice text;
    // The lines after the caption are joined with "\r\n"; the loop stops at the first string
    // operation that reports failure, and that failure becomes the return code.
    for (uint16_t i = 1; i < count && text.ok(); i++) {
      const StrSlice line = DynGet(kDynFileLines, static_cast<uint16_t>(first + i));
      text = i == 1 ? StrCopy(line) : StrConcat(StrConcat(text, "\r\n"), line);
    }
    if (!text.ok()) {
      rc = StrErr(text);
    } else {
      MsgBox(text, caption, kMsgInfo);
    }
  }
  while (DynCount(kDynFileLines) > first) IgnoreResult(DynDelete(kDynFileLines, first));
  return rc;
}

ErrCode HelpAction(StrSlice args) {
  StackFrame frame;
  args = StrTrimBlanks(args);
  if (args.len == 0) {
    HelpIndex(Prefix());
    return kOk;
  }
  const StrSlice first = StrTrimBlanks(ListItem(args, ',', 1));
  // Compared after StrCase on both sides, so the About word matches whatever case it is typed in.
  if (StrEq(StrCase(first, 1), StrCase(kAboutWord, 1))) {
    AboutBox();
    return kOk;
  }
  const StrSlice page = HelpFind(first);
  // Only a found file with an HTML extension goes to the viewer; if the viewer fails, the box
  // shows the name as it was typed rather than the resolved path.
  if (page.len != 0 && IsPage(page)) {
    if (HelpView(page, HelpFolders()) != kOk) PageMissing(first);
    return kOk;
  }
  // Anything that is neither the About word nor a found HTML page goes to the text box with all of
  // its arguments; the incident it logged is cleared and replaced by the "0072" box, so the action
  // still returns kOk.
  if (HelpTextBox(args) != kOk) {
    IncidentClear();
    PageMissing(args);
  }
  return kOk;
}

// FieldHelp passes the screen's "pages,field" string unchanged to HelpTextBox; passing false
// stores nullptr, which removes the field help.
void HelpConnect(bool connect) { HookRegister<kHookHelp>(connect ? FieldHelp : nullptr); }

}  // namespace gestor

// Folders, paths and files against a temporary device root.
#include "base/folders.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "base/environment.h"
#include "test_support.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

using FoldersPureTest = RuntimeTest;

// The parts argument is a set of bits: 1 drive, 2 folder, 4 name, 8 extension. So 3 gives
// "D:\a\b", 12 gives "c.txt" and 15 gives the whole path. The extension is taken after the last
// dot of the last component only, so "D:\a.b\c" has none. A root-only folder such as "\x.txt" with
// 3 gives "".
TEST_F(FoldersPureTest, PathPartSelectsAndCombinesParts) {
  struct Case { const char* path; uint8_t parts; const char* result; };
  const Case cases[] = {
      {"D:\\a\\b\\c.txt", 1, "D:"},
      {"D:\\a\\b\\c.txt", 2, "\\a\\b"},
      {"D:\\a\\b\\c.txt", 3, "D:\\a\\b"},
      {"D:\\a\\b\\c.txt", 4, "c"},
      {"D:\\a\\b\\c.txt", 7, "D:\\a\\b\\c"},
      {"D:\\a\\b\\c.txt", 8, "txt"},
      {"D:\\a\\b\\c.txt", 12, "c.txt"},
      {"D:\\a\\b\\c.txt", 15, "D:\\a\\b\\c.txt"},
      {"D:\\a.b\\c", 8, ""},
      {"D:\\a.b\\c", 12, "c"},
      {"\\x.tar.gz", 8, "gz"},
      {"\\x.tar.gz", 6, "\\x.tar"},
      {"\\x.txt", 3, ""},
      {"c.txt", 3, ""},
      {"c.txt", 7, "c"},
      {"D:c.txt", 12, "c.txt"},
      {"D:c.txt", 1, "D:"},
      {"\\My Documents", 4, "My Documents"},
      {"", 15, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(PathPart(StrOf(c.path), c.parts)), c.result) << c.path << " " << int(c.parts);
  }
}

TEST_F(FoldersPureTest, JoinResolveAndNames) {
  struct Case { const char* a; const char* b; const char* joined; };
  // The joined parts have exactly one backslash between them, and "/" outside quotes becomes "\".
  // An empty side yields the other side unchanged.
  const Case joins[] = {
      {"\\Temp", "x.txt", "\\Temp\\x.txt"},
      {"\\Temp\\", "x.txt", "\\Temp\\x.txt"},
      {"\\Temp", "\\x.txt", "\\Temp\\x.txt"},
      {"a/b", "c", "a\\b\\c"},
      {"", "x", "x"},
      {"\\Temp", "", "\\Temp"},
      {"a", "'x/y'", "a\\'x/y'"},   // slashes inside quotes stay
  };
  for (const Case& c : joins) EXPECT_EQ(Show(PathJoin(StrOf(c.a), StrOf(c.b))), c.joined) << c.a << " + " << c.b;

  // ".." drops one component and "." is dropped, but "x.." is an ordinary name.
  const Case resolves[] = {
      {"\\A\\B", "..\\C\\d.txt", "\\A\\C\\d.txt"},
      {"\\A\\B", ".\\d.txt", "\\A\\B\\d.txt"},
      {"\\A\\B\\C", "..\\..\\d", "\\A\\d"},
      {"\\A\\B", "d\\.\\e", "\\A\\B\\d\\e"},
      {"\\A\\B", "..", "\\A"},
      {"\\A\\B", "x..\\y", "\\A\\B\\x..\\y"},
  };
  for (const Case& c : resolves) {
    EXPECT_EQ(Show(PathResolve(StrOf(c.a), StrOf(c.b))), c.joined) << c.a << " + " << c.b;
  }

  EXPECT_EQ(Show(NameWithExt("MENU", "PMT")), "MENU.PMT");
  EXPECT_EQ(Show(NameWithExt("MENU", "")), "MENU");
  EXPECT_EQ(Show(NameWithExt("", "PMT")), "PMT");
  // Kind 5 adds DAT and kind 14 adds CFG. Kinds 15 and 0 add no extension, and kKindStartMenu adds
  // PMT.
  EXPECT_EQ(Show(NameOfKind("MENU", kKindStartMenu)), "MENU.PMT");
  EXPECT_EQ(Show(NameOfKind("KMDICC", 5)), "KMDICC.DAT");
  EXPECT_EQ(Show(NameOfKind("X", 14)), "X.CFG");
  EXPECT_EQ(Show(NameOfKind("X", 15)), "X");
  EXPECT_EQ(Show(NameOfKind("X", 0)), "X");
  // Indices 0, 1 and 7 have no extension. Adding kExtLower gives the lower-case spelling.
  const char* exts[] = {"", "", "FD", "DIR", "NDX", "TMP", "TXT", ""};
  for (uint16_t n = 0; n < 8; n++) EXPECT_EQ(Show(DataExt(n)), exts[n]) << n;
  EXPECT_EQ(Show(DataExt(kExtData + kExtLower)), "fd");
  EXPECT_EQ(Show(DataExt(kExtIndex + kExtLower)), "ndx");
}

class FoldersTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root_ = MakeTempDir("folders");
    ASSERT_FALSE(root_.empty());
    FilesInit(root_.c_str());
    cwd_ = fs::current_path();
    fs::create_directory(root_ + "/cwd");
    // Bare names are looked up in the current directory, so the test moves it under the temporary
    // root. TearDown moves it back before the root is removed.
    fs::current_path(root_ + "/cwd");   // bare names are looked for here
  }
  void TearDown() override {
    fs::current_path(cwd_);
    FilesDone();
    RemoveTempDir(root_);
    RuntimeTest::TearDown();
  }
  void Write(const std::string& rel, const std::string& bytes) { WriteUnder(root_, rel, bytes); }
  std::string Read(const std::string& rel) { return ReadUnder(root_, rel); }
  std::string root_;
  fs::path cwd_;
};

// The build tree links the shipped applications beside the program, as an
// installation puts them beside its bin folder.
TEST_F(FoldersTest, ShippedApplicationsAreFoundBesideTheProgram) {
  // ShippedAppFolder maps an application's two-letter prefix to its shipped folder. An unknown
  // prefix ("ZZ") or a one-letter one ("K") gives "".
  const std::string korma = Show(ShippedAppFolder("KM"));
  EXPECT_EQ(korma, ProgramFolder() + "\\share\\gestor\\apps\\korma");
  EXPECT_EQ(Show(ShippedAppFolder("ZZ")), "");
  EXPECT_EQ(Show(ShippedAppFolder("K")), "");

  // Without DPATH the second folder set-up takes the shipped folder when the
  // applications folder lacks the dictionary, and that folder once it has it.
  ASSERT_EQ(CmdLineStore(u"gestor"), kOk);
  ASSERT_EQ(EnvSet(kEnvApName, "KM0001"), kOk);
  ASSERT_EQ(FolderSetup(2), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), korma);
  // "KMDICC.DAT" is the two-letter prefix plus DICC.DAT, the dictionary. Writing it into the
  // applications folder switches the second set-up from the shipped folder to kAppsFolder.
  Write("Backup/Velko/APPS/KMDICC.DAT", "01**01X\r\n");
  ASSERT_EQ(FolderSetup(2), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), kAppsFolder);
}

// Step 1 takes the run path from the first word of the command line. "gestor" is no device path,
// so the run path is the program folder. Both the data folders and the help folder start from it.
// Step 2 applies DPATH.
TEST_F(FoldersTest, NumberedFoldersAndSetup) {
  ASSERT_EQ(CmdLineStore(u"gestor /DPATH:'\\Apps\\Korma'"), kOk);
  ASSERT_EQ(FolderSetup(1), kOk);
  const std::string run = Show(FolderGet(kFolderRunPath));
  EXPECT_EQ(run, ProgramFolder());   // the first word is no device path
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), run);
  EXPECT_EQ(Show(EnvGet(kEnvHelpFolder)), run + "\\Help");

  ASSERT_EQ(FolderSetup(2), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), "\\Apps\\Korma");
  // Step 2 fills only what is still empty, so the help folder from step 1 stays.
  EXPECT_EQ(Show(EnvGet(kEnvHelpFolder)), run + "\\Help");   // already set: kept
  // A quoted first word may hold blanks. Its folder part becomes the run path.
  ASSERT_EQ(CmdLineStore(u"\"Z:\\opt\\my app\\gestor.exe\" /X:1"), kOk);
  EXPECT_EQ(Show(FolderGet(kFolderRunPath)), "Z:\\opt\\my app");
  ASSERT_EQ(FolderSetup(2), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), kAppsFolder);
  // Steps 1 and 2 are the only ones accepted; step 3 fails with kErrData.
  EXPECT_EQ(FolderSetup(3), kErrData);

  // A host folder, absolute or relative, is used as that folder.
  ASSERT_EQ(CmdLineStore(u"gestor /DPATH:/home/Me/app"), kOk);
  ASSERT_EQ(FolderSetup(2), kOk);
  // An absolute host folder gets the "Z:" drive in front, and a relative one is kept as written.
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), "Z:/home/Me/app");
  ASSERT_EQ(CmdLineStore(u"gestor /DPATH:apps/xx"), kOk);
  ASSERT_EQ(FolderSetup(2), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvDataFolders)), "apps/xx");

  // With the help folder empty, it becomes the data folder plus "\Help". The docs folder falls
  // back to the data folder.
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\My Documents"), kOk);
  ASSERT_EQ(EnvSet(kEnvHelpFolder, ""), kOk);
  EXPECT_EQ(Show(FolderGet(kFolderDefault)), "\\My Documents");
  EXPECT_EQ(Show(FolderGet(kFolderData)), "\\My Documents");
  EXPECT_EQ(Show(FolderGet(kFolderDocs)), "\\My Documents");
  EXPECT_EQ(Show(FolderGet(kFolderHelp)), "\\My Documents\\Help");
  // The backup folder is a fixed device path. When a docs folder is set, it sits under that
  // folder.
  EXPECT_EQ(Show(FolderGet(kFolderBackup)), "\\Backup\\Velko\\Backups");
  EXPECT_EQ(Show(FolderGet(kFolderBackRel)), "\\My Documents\\Backup\\Velko\\Backups");
  ASSERT_EQ(EnvSet(kEnvDocsFolder, "\\Docs"), kOk);
  ASSERT_EQ(EnvSet(kEnvHelpFolder, "\\Ayuda"), kOk);
  ASSERT_EQ(EnvSet(kEnvDatabase, "srv,ventas,u,p"), kOk);
  EXPECT_EQ(Show(FolderGet(kFolderDocs)), "\\Docs");
  EXPECT_EQ(Show(FolderGet(kFolderHelp)), "\\Ayuda");
  EXPECT_EQ(Show(FolderGet(kFolderBackup)), "\\Docs\\Backup\\Velko\\Backups");
  // kFolderBackRel is the data folder plus the backup path. With DATABASE set, the host and
  // database name are added in upper case. Numbers 0 and 8 lie outside the table and give "".
  EXPECT_EQ(Show(FolderGet(kFolderBackRel)), "\\My Documents\\Backup\\Velko\\Backups\\SRV\\VENTAS");
  EXPECT_EQ(Show(FolderGet(0)), "");
  EXPECT_EQ(Show(FolderGet(8)), "");
}

// FileExpand adds folder and platform names to EnvExpand's. %TEMP% and %APPDATA% expand to nothing
// here, and a name neither exact nor all lower case is unknown and dropped.
TEST_F(FoldersTest, ExpandsFolderPlatformAndEnvironmentReferences) {
  ASSERT_EQ(EnvSet(kEnvApName, "KM0001"), kOk);
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\My Documents"), kOk);
  struct Case { const char* text; const char* expanded; };
  const Case cases[] = {
      {"%APPPATH_HELP%\\x.hlp", "\\My Documents\\Help\\x.hlp"},
      {"%APNAME%CLCUSR.DAT", "KMCLCUSR.DAT"},
      {"%APPPATH_DATA%\\%APNAME%DICC.DAT", "\\My Documents\\KMDICC.DAT"},
      {"%TEMP%x.tmp", "x.tmp"},
      {"%temp%%appdata%x", "x"},
      {"%Temp%x", "x"},               // neither exact nor lower case: an unknown name
      {"%NOPE%a%APNAME%", "aKM"},
      {"'%APPPATH_DATA%'", "'\\My Documents'"},   // folder references ignore quotes
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(FileExpand(StrOf(c.text))), c.expanded) << c.text;
  // A folder that names itself goes in once; the reference left over is an
  // unknown name by then.
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\x%APPPATH_DEFAULT%"), kOk);
  // The data folder's value names itself. It is put in once, and the reference that comes with it,
  // being unknown by then, disappears.
  EXPECT_EQ(Show(FileExpand("%APPPATH_DEFAULT%\\a")), "\\x\\a");
}

// The bare name in the current directory is looked for first, then each folder of the comma list
// in order. List elements are trimmed, and a missing folder is skipped. A file matches whatever
// its case, and the result uses the spelling that was asked for.
TEST_F(FoldersTest, SearchesBareNameThenEachFolder) {
  Write("X/m.pmt", "x");
  Write("Y/M.PMT", "y");
  Write("Y/only.pmt", "y");
  EXPECT_EQ(Show(FolderSearch("\\X,\\Y", "M.PMT")), "\\X\\M.PMT");
  EXPECT_EQ(Show(FolderSearch("\\Nope, \\Y", "ONLY.PMT")), "\\Y\\ONLY.PMT");
  EXPECT_EQ(Show(FolderSearch("\\X,\\Y", "none.pmt")), "");
  Write("cwd/M.PMT", "here");
  EXPECT_EQ(Show(FolderSearch("\\X,\\Y", "M.PMT")), "M.PMT");

  ASSERT_EQ(EnvSet(kEnvApName, "KM0001"), kOk);
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\Apps\\Korma"), kOk);
  Write("Apps/Korma/kmclcusr.dat", "a=1\r\nb=2\nc=3");
  // The %APNAME% reference is expanded first, then the data folders are searched.
  EXPECT_EQ(Show(FolderSearchData("%APNAME%CLCUSR.DAT")), "\\Apps\\Korma\\KMCLCUSR.DAT");
  EXPECT_EQ(Show(FolderSearchData("%APNAME%CLCFIX.DAT")), "");
  // Lines ending in CR LF or in LF alike are joined with the separator.
  EXPECT_EQ(Show(FileReadJoined("\\Apps\\Korma\\KMCLCUSR.DAT", ";")), "a=1;b=2;c=3");
  // A missing file gives error 164, and a 70000-byte file is refused with 146.
  EXPECT_EQ(Show(FileReadJoined("\\Apps\\Korma\\none.DAT", ";")), "<err 164>");
  Write("big.txt", std::string(70000, 'x'));
  EXPECT_EQ(Show(FileReadJoined("\\big.txt", ";")), "<err 146>");
}

TEST_F(FoldersTest, MatchesAttributesAndTimes) {
  Write("d/KMMENU.PMT", "");
  Write("d/kmdicc.dat", "");
  Write("d/KMREL.DAT", "");
  StrSlice names;
  ASSERT_EQ(FilesMatch("\\D\\*.dat", &names), kOk);
  // The names are separated by a null byte with none after the last: 9 + 1 + 10 = 20 bytes. The
  // pattern matches regardless of case.
  EXPECT_EQ(names.str(), std::string("KMREL.DAT\0kmdicc.dat", 20));
  // No match gives kErrFileNotFound and an empty list.
  EXPECT_EQ(FilesMatch("\\d\\*.x", &names), kErrFileNotFound);
  EXPECT_EQ(names.len, 0);

  uint32_t attrs = 0;
  EXPECT_EQ(FileAttr("\\D", &attrs), kOk);
  EXPECT_EQ(attrs & kAttrDirectory, kAttrDirectory);
  EXPECT_EQ(FileAttr("\\d\\none", &attrs), kErrFileNotFound);

  // The time is set to 31 December 1999, 23:59:58.250 local time.
  struct tm tm = {};
  tm.tm_year = 99; tm.tm_mon = 11; tm.tm_mday = 31; tm.tm_hour = 23; tm.tm_min = 59; tm.tm_sec = 58;
  tm.tm_isdst = -1;
  const time_t when = mktime(&tm);
  struct timeval tv[2] = {{when, 250000}, {when, 250000}};
  ASSERT_EQ(utimes((root_ + "/d/KMREL.DAT").c_str(), tv), 0);
  // Selector (2,1) gives the date as 19991231. (2,0) gives milliseconds since midnight: 86398 *
  // 1000 + 250 = 86398250. A missing file gives 0.
  EXPECT_EQ(FileTime("\\d\\kmrel.dat", 2, 1), 19991231);
  EXPECT_EQ(FileTime("\\d\\kmrel.dat", 2, 0), ((23 * 60 + 59) * 60 + 58) * 1000 + 250);
  EXPECT_EQ(FileTime("\\d\\kmrel.dat", 1, 1), 19991231);
  EXPECT_EQ(FileTime("\\d\\missing.dat", 2, 1), 0);
}

// MakeFolder makes one level. It answers kErrNothing when the folder exists or its parent is
// missing.
TEST_F(FoldersTest, CreatesFoldersWithParents) {
  EXPECT_EQ(MakeFolder("\\A"), kOk);
  EXPECT_EQ(MakeFolder("\\A"), kErrNothing);        // exists
  EXPECT_EQ(MakeFolder("\\B\\C"), kErrNothing);     // parent missing
  EXPECT_EQ(MakeFolders("\\Backup\\Velko\\Backups"), kOk);
  EXPECT_TRUE(fs::is_directory(root_ + "/Backup/Velko/Backups"));
  // MakeFolders matches existing components regardless of case, so "\BACKUP\velko" reuses the
  // folders made above. A file in the way gives kErrNothing. A drive alone gives kErrData and
  // leaves its text in the incidents slot.
  EXPECT_EQ(MakeFolders("\\BACKUP\\velko\\Backups"), kOk);   // already there
  EXPECT_EQ(MakeFolders("\\backup\\VELKO\\Apps"), kOk);
  EXPECT_TRUE(fs::is_directory(root_ + "/Backup/Velko/Apps"));
  Write("file", "x");
  EXPECT_EQ(MakeFolders("\\file\\sub"), kErrNothing);
  EXPECT_EQ(MakeFolders("D:"), kErrData);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotIncidents)), "D:");
}

// Each name is the prefix in lower case plus the extension as given, and no name repeats. Writing
// every name to disk checks that existing files are avoided.
TEST_F(FoldersTest, TempNamesDifferAndAvoidExistingFiles) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; i++) {
    const std::string name = Show(TempName("TMP"));
    ASSERT_EQ(name.substr(0, 3), "tmp");
    ASSERT_EQ(name.substr(name.size() - 4), ".TMP");
    EXPECT_TRUE(seen.insert(name).second) << name;
    Write("cwd/" + name, "");
  }
  // An empty extension still leaves the dot at the end.
  EXPECT_EQ(Show(TempName("")).back(), '.');
}

}  // namespace
}  // namespace gestor

// Platform file services against real files in a temporary device root.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "test_support.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

// Each test gets a new temporary folder as device root, set up by FilesInit and torn down by
// FilesDone and removal; Write and Read work on host paths under it directly, so tests prepare and
// check files without going through the code under test.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir("files");
    ASSERT_FALSE(root_.empty());
    FilesInit(root_.c_str());
  }
  void TearDown() override {
    FilesDone();
    RemoveTempDir(root_);
  }
  void Write(const std::string& rel, const std::string& bytes) { WriteUnder(root_, rel, bytes); }
  std::string Read(const std::string& rel) { return ReadUnder(root_, rel); }
  // The names in the order FileFindFirst and FileFindNext give them; the search is closed even
  // when nothing was found.
  std::vector<std::string> Find(const char* pattern) {
    std::vector<std::string> names;
    FileSearch search;
    FileInfo info;
    for (bool ok = FileFindFirst(StrOf(pattern), &search, &info); ok;
         ok = FileFindNext(&search, &info)) {
      names.push_back(info.name);
    }
    FileFindClose(&search);
    return names;
  }
  std::string root_;
};

TEST_F(FilesTest, DeviceRootHasItsDocumentsFolder) {
  EXPECT_TRUE(fs::is_directory(fs::path(root_) / "My Documents"));
  // An existing folder of another case is kept, not doubled.
  FilesDone();
  fs::remove_all(fs::path(root_) / "My Documents");
  fs::create_directories(fs::path(root_) / "MY DOCUMENTS");
  FilesInit(root_.c_str());
  EXPECT_FALSE(fs::exists(fs::path(root_) / "My Documents"));
  // The lower case device path finds the upper case folder, which FilesInit kept instead of making
  // a second one.
  EXPECT_EQ(FileAttributes("\\my documents") & kAttrDirectory, kAttrDirectory);
}

// A leading backslash or slash puts a path under the root, a lone backslash is the root itself, Z:
// maps to the host's absolute paths, and relative paths stay relative with slashes; doubled and
// trailing separators go, so "a\\\\b\\" gives "a/b".
TEST_F(FilesTest, MapsDeviceHostAndRelativePaths) {
  EXPECT_EQ(FileHostPath("\\My Documents\\a.txt"), root_ + "/My Documents/a.txt");
  EXPECT_EQ(FileHostPath("/x/y"), root_ + "/x/y");
  EXPECT_EQ(FileHostPath("\\"), root_);
  EXPECT_EQ(FileHostPath("Z:\\usr\\share\\x"), "/usr/share/x");
  EXPECT_EQ(FileHostPath("z:\\"), "/");
  EXPECT_EQ(FileHostPath("apps\\korma\\KMDICC.DAT"), "apps/korma/KMDICC.DAT");
  EXPECT_EQ(FileHostPath("apps/korma"), "apps/korma");
  EXPECT_EQ(FileHostPath("..\\x"), "../x");
  EXPECT_EQ(FileHostPath("a\\\\b\\"), "a/b");
}

// "\.." at the root stays at the root: no rooted path names a host file
// outside the device root, while Z: and relative paths keep their steps.
TEST_F(FilesTest, RootedPathsNeverLeaveTheDeviceRoot) {
  // Worked case: "\\a\\b\\..\\..\\..\\c" goes into a and b, climbs back to the root with two
  // steps, the third step stays at the root, and c gives root_/c.
  const struct {
    const char* device;
    std::string host;
  } cases[] = {
      {"\\..\\..\\..\\..\\etc\\hostname", root_ + "/etc/hostname"},
      {"/../etc", root_ + "/etc"},
      {"\\a\\b\\..\\..\\..\\c", root_ + "/c"},
      {"\\a\\.\\b\\..\\c", root_ + "/a/c"},
      {"\\..", root_},
      {"Z:\\tmp\\..\\etc", "/tmp/../etc"},
      {"..\\..\\x", "../../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileHostPath(StrOf(c.device)), c.host) << c.device;

  // Every operation that takes a path goes through the same mapping: a file
  // beside the device root is neither read, overwritten, copied, moved nor
  // deleted, and nothing is created beside it.
  FilesDone();
  // The device root now sits one level under root_, so root_ is the place just beside it where an
  // escaping path would land, and the helpers can still read it.
  const std::string device = root_ + "/device";
  fs::create_directories(device);
  FilesInit(device.c_str());
  Write("outside.txt", "host");
  // Two steps up from the device root stay at it, so this names device/outside.txt, which does not
  // exist: every call below fails and root_/outside.txt is untouched.
  const StrSlice escape = "\\..\\..\\outside.txt";
  EXPECT_EQ(PlatFileOpen(escape, "rb"), nullptr);
  EXPECT_EQ(FileAttributes(escape), kAttrInvalid);
  EXPECT_FALSE(FileCopy(escape, "\\in.txt", false));
  EXPECT_FALSE(FileRename(escape, "\\in.txt"));
  EXPECT_FALSE(PlatFileDelete(escape));
  // Run before mine.txt is written, so the device root holds no .txt file yet and the search finds
  // none.
  EXPECT_TRUE(Find("\\..\\*.txt").empty());
  WriteUnder(device, "mine.txt", "device");
  // The copy lands in device/copied.txt and the rename then moves it to device/moved.txt, which is
  // why copied.txt is checked as gone below.
  EXPECT_TRUE(FileCopy("\\mine.txt", "\\..\\..\\copied.txt", false));
  EXPECT_TRUE(FileRename("\\copied.txt", "\\..\\moved.txt"));
  EXPECT_TRUE(FolderCreate("\\..\\..\\made"));
  FILE* f = PlatFileOpen("\\..\\written.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Read("outside.txt"), "host");
  for (const std::string name : {"moved.txt", "made", "written.txt"}) {
    EXPECT_TRUE(fs::exists(device + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(root_ + "/" + name)) << name;
  }
  EXPECT_FALSE(fs::exists(device + "/copied.txt"));
  // Confined, not even Z: and relative paths leave the root.
  FilesConfine(true);
  EXPECT_EQ(FileHostPath("Z:\\etc\\..\\..\\x"), device + "/x");
  EXPECT_EQ(FileHostPath("..\\a"), device + "/a");
  // Confinement is switched off again before the Z: open below, which needs the host path.
  FilesConfine(false);
  // The host stays reachable through Z: on purpose.
  std::string host = "Z:" + root_ + "/outside.txt";
  f = PlatFileOpen(StrOf(host.c_str()), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FilesTest, DefaultRootIsAPerUserFolderNeverTheCurrentOne) {
  FilesDone();
  // Restores an environment variable when the test ends.
  struct EnvKeep {
    const char* name;
    bool had;
    std::string value;
    explicit EnvKeep(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
    ~EnvKeep() { had ? setenv(name, value.c_str(), 1) : unsetenv(name); }
  } keep_root("GESTOR_ROOT"), keep_xdg("XDG_DATA_HOME");
  unsetenv("GESTOR_ROOT");
  // With GESTOR_ROOT unset the root is the gestor folder under XDG_DATA_HOME, created by
  // FilesInit.
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
  FilesInit(nullptr);
  EXPECT_EQ(FilesRoot(), root_ + "/gestor");
  EXPECT_TRUE(fs::is_directory(root_ + "/gestor"));
  // Once set, GESTOR_ROOT wins over XDG_DATA_HOME.
  setenv("GESTOR_ROOT", (root_ + "/dev").c_str(), 1);
  FilesInit(nullptr);
  EXPECT_EQ(FilesRoot(), root_ + "/dev");
  // Back to the fixture's root so TearDown shuts down and removes the folder it made.
  FilesInit(root_.c_str());
}

TEST_F(FilesTest, ResolvesEveryComponentIgnoringCaseAndKeepsNewNames) {
  Write("My Documents/apps/kmdicc.dat", "dicc");
  EXPECT_EQ(FileResolve("\\MY DOCUMENTS\\Apps\\KMDICC.DAT"), root_ + "/My Documents/apps/kmdicc.dat");
  // A missing file keeps its name as given under the resolved folders.
  EXPECT_EQ(FileResolve("\\my documents\\APPS\\New.Txt"), root_ + "/My Documents/apps/New.Txt");
  FILE* f = PlatFileOpen("\\MY DOCUMENTS\\APPS\\KMDICC.DAT", "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(buf, "dicc");
  // A new file under case-different folder names is created in the existing folders and keeps the
  // case it was given.
  f = PlatFileOpen("\\my documents\\apps\\Nuevo.DAT", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root_ + "/My Documents/apps/Nuevo.DAT"));
  // An exact match wins over another spelling.
  Write("My Documents/apps/KMDICC.DAT", "upper");
  // With both kmdicc.dat and KMDICC.DAT present, the name spelled exactly wins.
  EXPECT_EQ(FileResolve("\\My Documents\\apps\\KMDICC.DAT"), root_ + "/My Documents/apps/KMDICC.DAT");
}

TEST_F(FilesTest, FindsWithWildcardsIgnoringCase) {
  Write("d/KMMENU.PMT", "");
  Write("d/kmdicc.dat", "");
  Write("d/KMREL.DAT", "");
  Write("d/README", "");
  Write("d/sub/x.dat", "");
  struct Case { const char* pattern; std::vector<std::string> names; };
  const Case cases[] = {
      {"\\d\\*.DAT", {"KMREL.DAT", "kmdicc.dat"}},
      {"\\D\\km????.dat", {"kmdicc.dat"}},
      {"\\d\\*.*", {"KMMENU.PMT", "KMREL.DAT", "README", "kmdicc.dat", "sub"}},
      {"\\d\\readme.*", {"README"}},
      {"\\d\\*", {"KMMENU.PMT", "KMREL.DAT", "README", "kmdicc.dat", "sub"}},
      {"\\d\\KMDICC.DAT", {"kmdicc.dat"}},
      {"\\d\\*.x", {}},
      {"\\nowhere\\*.dat", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << c.pattern;
  FileSearch search;
  FileInfo info;
  // Three failures with three codes: nothing matches in an existing folder, the folder is missing,
  // and a search that has run out.
  EXPECT_FALSE(FileFindFirst("\\d\\*.x", &search, &info));
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
  EXPECT_FALSE(FileFindFirst("\\nowhere\\*.dat", &search, &info));
  EXPECT_EQ(FileLastError(), kFileErrPathNotFound);
  // "s*" matches only the folder sub, so the first call finds a directory and the next one ends
  // the search.
  ASSERT_TRUE(FileFindFirst("\\d\\s*", &search, &info));
  EXPECT_EQ(info.attrs & kAttrDirectory, kAttrDirectory);
  EXPECT_FALSE(FileFindNext(&search, &info));
  EXPECT_EQ(FileLastError(), kFileErrNoMoreFiles);
}

TEST_F(FilesTest, ReportsTimesAndAttributes) {
  Write("t.txt", "12345");
  // Last write 2021-03-04 05:06:07 local time.
  struct tm tm = {};
  // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 are 2021 and March; tm_isdst -1 lets
  // mktime decide on summer time.
  tm.tm_year = 121; tm.tm_mon = 2; tm.tm_mday = 4; tm.tm_hour = 5; tm.tm_min = 6; tm.tm_sec = 7;
  tm.tm_isdst = -1;
  const time_t when = mktime(&tm);
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes((root_ + "/t.txt").c_str(), tv), 0);
  FileSearch search;
  FileInfo info;
  ASSERT_TRUE(FileFindFirst("\\T.TXT", &search, &info));
  EXPECT_EQ(info.size, 5u);
  // A plain file reports the archive attribute alone.
  EXPECT_EQ(info.attrs, kAttrArchive);
  LocalStamp s = FileTimeLocal(info.written);
  // The date packed as yyyymmdd gives 20210304, and the time as seconds since midnight gives 5 *
  // 3600 + 6 * 60 + 7 = 18367.
  EXPECT_EQ(s.year * 10000 + s.month * 100 + s.day, 20210304);
  EXPECT_EQ((s.hour * 60 + s.minute) * 60 + s.second, (5 * 60 + 6) * 60 + 7);
  EXPECT_EQ(FileTimeLocal(info.accessed).year, 2021);
  EXPECT_EQ(FileAttributes("\\"), kAttrDirectory);
  EXPECT_EQ(FileAttributes("\\missing.txt"), kAttrInvalid);
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
}

TEST_F(FilesTest, ReadOnlyFilesRefuseChangesEvenForRoot) {
  Write("ro.dat", "keep");
  // Set through an upper case name; the file then reports archive plus read-only, and writing,
  // appending, deleting and copying over it are each refused with access denied while its content
  // stays.
  ASSERT_TRUE(FileAttributesSet("\\RO.DAT", kAttrReadOnly));
  EXPECT_EQ(FileAttributes("\\ro.dat"), kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(PlatFileOpen("\\ro.dat", "wb"), nullptr);
  EXPECT_EQ(FileLastError(), kFileErrAccessDenied);
  EXPECT_EQ(PlatFileOpen("\\ro.dat", "ab"), nullptr);
  EXPECT_EQ(FileLastError(), kFileErrAccessDenied);
  EXPECT_FALSE(PlatFileDelete("\\ro.dat"));
  EXPECT_EQ(FileLastError(), kFileErrAccessDenied);
  Write("src.dat", "new");
  EXPECT_FALSE(FileCopy("\\src.dat", "\\RO.dat", false));
  EXPECT_EQ(FileLastError(), kFileErrAccessDenied);
  EXPECT_EQ(Read("ro.dat"), "keep");
  FILE* f = PlatFileOpen("\\ro.dat", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Attributes set to 0 clear read-only, and the delete then succeeds.
  ASSERT_TRUE(FileAttributesSet("\\ro.dat", 0));
  EXPECT_TRUE(PlatFileDelete("\\ro.dat"));
  EXPECT_FALSE(fs::exists(root_ + "/ro.dat"));
}

TEST_F(FilesTest, MissingFilesAndFoldersGiveNotFoundCodes) {
  EXPECT_EQ(PlatFileOpen("\\nope.dat", "rb"), nullptr);
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
  // A file in a missing folder gives path-not-found, while a missing file in an existing folder
  // gives not-found.
  EXPECT_EQ(PlatFileOpen("\\nodir\\nope.dat", "wb"), nullptr);
  EXPECT_EQ(FileLastError(), kFileErrPathNotFound);
  EXPECT_FALSE(PlatFileDelete("\\nope.dat"));
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
  EXPECT_FALSE(FileCopy("\\nope.dat", "\\x.dat", false));
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
  EXPECT_FALSE(FileRename("\\nope.dat", "\\x.dat"));
  EXPECT_EQ(FileLastError(), kFileErrNotFound);
  // The parent a does not exist, so the folder is not made and no parents are created.
  EXPECT_FALSE(FolderCreate("\\a\\b"));
  EXPECT_EQ(FileLastError(), kFileErrPathNotFound);
}

TEST_F(FilesTest, CopiesRenamesDeletesAndCreatesFolders) {
  EXPECT_TRUE(FolderCreate("\\Backup"));
  EXPECT_TRUE(fs::is_directory(root_ + "/Backup"));
  // The folder exists under another case, so creating it again fails with the exists code.
  EXPECT_FALSE(FolderCreate("\\BACKUP"));
  EXPECT_EQ(FileLastError(), kFileErrExists);
  EXPECT_TRUE(FolderCreate("\\backup\\Velko"));
  EXPECT_TRUE(fs::is_directory(root_ + "/Backup/Velko"));

  Write("a.fd", "record");
  EXPECT_TRUE(FileCopy("\\A.FD", "\\backup\\velko\\A.FD", false));
  EXPECT_EQ(Read("Backup/Velko/A.FD"), "record");
  // The copy keeps the source's last write time.
  EXPECT_EQ(fs::last_write_time(root_ + "/a.fd"), fs::last_write_time(root_ + "/Backup/Velko/A.FD"));
  Write("a.fd", "changed");
  // With the third argument true an existing target is refused; with false the copy replaces it,
  // here the A.FD that "a.fd" finds.
  EXPECT_FALSE(FileCopy("\\a.fd", "\\Backup\\Velko\\a.fd", true));
  EXPECT_EQ(FileLastError(), kFileErrExists);
  EXPECT_TRUE(FileCopy("\\a.fd", "\\Backup\\Velko\\a.fd", false));
  EXPECT_EQ(Read("Backup/Velko/A.FD"), "changed");
  // Copying a file onto itself must not truncate it.
  EXPECT_FALSE(FileCopy("\\a.fd", "\\A.FD", false));
  EXPECT_EQ(Read("a.fd"), "changed");

  Write("b.fd", "b");
  // Renaming onto an existing file fails even when its name differs only in case.
  EXPECT_FALSE(FileRename("\\a.fd", "\\B.FD"));
  EXPECT_EQ(FileLastError(), kFileErrExists);
  EXPECT_TRUE(FileRename("\\a.fd", "\\Backup\\C.Fd"));
  EXPECT_EQ(Read("Backup/C.Fd"), "changed");
  EXPECT_TRUE(FileRename("\\backup\\c.fd", "\\backup\\C.FD"));   // a change of case only
  EXPECT_EQ(Find("\\backup\\c.*"), std::vector<std::string>{"C.FD"});
  EXPECT_TRUE(PlatFileDelete("\\BACKUP\\c.fd"));
  // Deleting a folder through the file delete is refused with access denied.
  EXPECT_FALSE(PlatFileDelete("\\Backup"));
  EXPECT_EQ(FileLastError(), kFileErrAccessDenied);
}

TEST(ProgramFolderTest, IsAHostPathOnDriveZ) {
  std::string dir = ProgramFolder();
  ASSERT_GE(dir.size(), 3u);
  // The program's folder is a device path on drive Z: with backslashes only, and mapping it back
  // gives an existing host folder.
  EXPECT_EQ(dir.substr(0, 3), "Z:\\");
  EXPECT_EQ(dir.find('/'), std::string::npos);
  EXPECT_TRUE(fs::is_directory(FileHostPath(StrOf(dir))));
}

}  // namespace
}  // namespace gestor

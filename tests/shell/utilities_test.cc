// The maintenance utilities: when a backup is due, backup and restore copies
// that never leave a file half-written, and the unlock, reorganise and copy
// steps of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "data/data.h"
#include "data/data_fixture.h"
#include "platform/render.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "shell/files_copy.h"
#include "shell/shell_fixture.h"
#include "shell/utilities.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

constexpr char kBackupDir[] = "Backup/Velko/Backups";
constexpr char kDataDir[] = "My Documents";

class UtilitiesTest : public ShellTest {
 public:
  std::string Backup(const std::string& name = "") const { return std::string(kBackupDir) + "/" + name; }
  std::string Data(const std::string& name = "") const { return std::string(kDataDir) + "/" + name; }
  void ReadOnly(const std::string& rel) const {
    fs::permissions(root_ + "/" + rel, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // Names in a folder (host-relative), sorted.
  std::vector<std::string> Names(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_ + "/" + rel)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(UtilitiesTest, ABackupIsDueUnlessADataFileWasBackedUpToday) {
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* name;          // a file in the backup folder, or null for none
    fs::file_time_type when;
    int due;
  };
  const Case cases[] = {
      {nullptr, now, 1},
      {"CLIENTES.FD", now, 0},
      {"CLIENTES.FD", now - std::chrono::hours(72), 1},
      {"CLIENTES.DIR", now, 1},   // only data files count
      {"clientes.fd", now, 1},    // whose extension is exactly "FD"
  };
  for (const Case& c : cases) {
    RemoveTempDir(root_ + "/Backup");
    fs::create_directories(root_ + "/" + kBackupDir);
    if (c.name != nullptr) {
      Write(Backup(c.name), "x");
      fs::last_write_time(root_ + "/" + Backup(c.name), c.when);
    }
    EXPECT_EQ(BackupDue(), c.due) << (c.name != nullptr ? c.name : "empty");
  }
  // A missing backup folder is made, and a backup is due.
  RemoveTempDir(root_ + "/Backup");
  EXPECT_EQ(BackupDue(), 1);
  EXPECT_TRUE(fs::is_directory(root_ + "/" + kBackupDir));
}

TEST_F(UtilitiesTest, BackupAndRestoreCopyThePlainFilesWhole) {
  Write(Data("A.FD"), "nuevo A");
  Write(Data("B.DIR"), "nuevo B");
  Write(Data("sub/C.FD"), "en una carpeta");
  Write(Data("D.FD~cp"), "resto de una copia interrumpida");
  Write(Backup("A.FD"), "viejo A");
  ASSERT_EQ(FilesCopy(CopyDirection::kBackup), kOk);
  EXPECT_EQ(Names(kBackupDir), (std::vector<std::string>{"A.FD", "B.DIR"}));
  EXPECT_EQ(Read(Backup("A.FD")), "nuevo A");
  EXPECT_EQ(Read(Backup("B.DIR")), "nuevo B");

  Write(Data("A.FD"), "cambiado");
  fs::remove(root_ + "/" + Data("B.DIR"));
  ASSERT_EQ(FilesCopy(CopyDirection::kRestore), kOk);
  EXPECT_EQ(Read(Data("A.FD")), "nuevo A");
  EXPECT_EQ(Read(Data("B.DIR")), "nuevo B");
}

TEST_F(UtilitiesTest, AFailedCopyLeavesTheDestinationAsItWasAndNamesTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(const UtilitiesTest&);
    ErrCode code;
    const char* incident;
  };
  const Case cases[] = {
      {"read-only destination", [](const UtilitiesTest& t) { t.ReadOnly(t.Data("B.FD")); }, kErrPermission, "B.FD"},
      {"folder in the way",
       [](const UtilitiesTest& t) {
         t.Write(t.Backup("C.FD"), "copia C.FD");
         fs::create_directories(t.root_ + "/" + t.Data("C.FD"));
       },
       kErrPermission, "C.FD"},
      // A file that cannot be read to its end.
      {"source unreadable",
       [](const UtilitiesTest& t) { fs::create_symlink("/proc/self/mem", t.root_ + "/" + t.Backup("C.FD")); },
       kErrNothing, "C.FD"},
  };
  for (const Case& c : cases) {
    RemoveTempDir(root_ + "/Backup");
    RemoveTempDir(root_ + "/My Documents");
    for (const char* n : {"A.FD", "B.FD"}) {
      Write(Backup(n), std::string("copia ") + n);
      Write(Data(n), std::string("actual ") + n);
    }
    c.spoil(*this);
    IncidentClear();
    EXPECT_EQ(FilesCopy(CopyDirection::kRestore), c.code) << c.what;
    EXPECT_EQ(IncidentText().str(), c.incident) << c.what;
    // Every file is still the old one, and no temporary copy is left.
    EXPECT_EQ(Read(Data("A.FD")), "actual A.FD") << c.what;
    EXPECT_EQ(Read(Data("B.FD")), "actual B.FD") << c.what;
    for (const std::string& n : Names(kDataDir)) EXPECT_EQ(n.find("~cp"), std::string::npos) << c.what;
  }
  RemoveTempDir(root_ + "/Backup");
  EXPECT_EQ(FilesCopy(CopyDirection::kRestore), kErrFileNotFound);   // nothing to restore from
}

class UtilitiesRunTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    Write("app/KMDICC.DAT", Lines({FileLineOf(1, "", "CLIENTES"), FieldLineOf(1, 6, 'C', "CODIGO"),
                                   FieldLineOf(1, 10, 'A', "NOMBRE"), FileLineOf(2, "", "ARTIC"),
                                   FieldLineOf(2, 4, 'A', "REF"), KeyLineOf(1, {{1, 6}}), KeyLineOf(2, {{1, 4}})}));
    ASSERT_EQ(LoadDictionary("\\app", "KM", "\\My Documents"), kOk);
  }
};

TEST_F(UtilitiesRunTest, EachBitDoesItsPart) {
  Write("CLIENTES.lock", " ");
  Write("ARTIC.lock", " ");
  ASSERT_EQ(UtilitiesRun(kUtilUnlock), kOk);
  EXPECT_FALSE(Exists("CLIENTES.lock"));
  EXPECT_FALSE(Exists("ARTIC.lock"));
  EXPECT_FALSE(Exists(Data("clientes.FD")));   // unlocking reorganises nothing

  // Data files are named after the dictionary's names in lower case.

  ASSERT_EQ(UtilitiesRun(kUtilReorg | kUtilBackup), kOk);
  EXPECT_TRUE(Exists(Data("clientes.FD")));
  EXPECT_TRUE(Exists(Backup("clientes.FD")));
  EXPECT_TRUE(Exists(Backup("artic.FD")));
  EXPECT_EQ(BackupDue(), 0);   // the reorganised files were written today

  // Restore wins over backup.
  Write(Backup("clientes.FD"), "");
  Write(Data("clientes.FD"), "000001Juan      ");
  ASSERT_EQ(UtilitiesRun(kUtilBackup | kUtilRestore), kOk);
  EXPECT_EQ(Read(Data("clientes.FD")), "");
  EXPECT_TRUE(fs::is_empty(root_ + "/" + Backup("clientes.FD")));
}

// The screens drawn while a run goes on, one at each redraw it asks for.
std::vector<std::string> g_drawn;

TEST_F(UtilitiesRunTest, TheProgressWindowIsDrawnAsTheRunReachesEachFile) {
  ScreenSizeSet(20, 5);
  g_drawn.clear();
  ServiceRegister<kSvcScreenUpdate>([] {
    Grid grid;
    RenderScreen(&grid);
    g_drawn.push_back(GridText(grid));
  });
  ASSERT_EQ(UtilitiesRun(kUtilUnlock), kOk);
  ServiceRegister<kSvcScreenUpdate>(nullptr);
  const std::vector<std::string> want = {
      "\n\n      clientes\n\n\n----\n",
      "\n\n       artic\n\n\n----\n",
      "\n\n\n\n\n----\n",   // the run over, the window gone
  };
  EXPECT_EQ(g_drawn, want);
}

TEST_F(UtilitiesRunTest, AFailedReorganisationStopsTheRunBeforeTheBackup) {
  Write(Data("clientes.TMP"), "registros de una reorganizacion fallida");
  EXPECT_EQ(UtilitiesRun(kUtilReorg | kUtilBackup), kErrFileExists);
  EXPECT_FALSE(Exists(Data("artic.FD")));   // the files after it are left alone
  EXPECT_FALSE(Exists(Backup("clientes.TMP")));
  // The progress window is gone.
  EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin);
}

}  // namespace
}  // namespace gestor

// The application's log file.
#include "shell/log.h"

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "shell_fixture.h"

namespace gestor {
namespace {

// The shell fixture (application KM0001) with the device root as the
// current folder, where a log named by the application alone is written.
class LogTest : public ShellTest {
 protected:
  // Moves into the device root so that logs named without a folder are written there.
  void SetUp() override {
    ShellTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    // The old folder is restored before ShellTest removes the root, so the process is not left in
    // a deleted folder.
    std::filesystem::current_path(cwd_);
    ShellTest::TearDown();
  }
  std::filesystem::path cwd_;
};

TEST_F(LogTest, EntriesAreFramedAndAppendedToTheNamedOrTheApplicationsLog) {
  // An empty name writes to KMlog.txt in the current folder; each entry is appended.
  ASSERT_EQ(LogWrite("primero", ""), kOk);
  ASSERT_EQ(LogWrite("segundo", ""), kOk);
  const std::string log = Read("KMlog.txt");
  const LocalStamp t = LocalNow();
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", t.day, t.month, t.year);
  // Each entry opens with a line of asterisks, then " Date:" with the date as dd-mm-yyyy, then " -
  // Time:".
  const std::string head = std::string("*****************************\r\n Date:") + date + " - Time:";
  ASSERT_EQ(log.substr(0, head.size()), head);
  const std::string entry_tail = " - User:0\r\nprimero\r\n**********************\r\n\r\n";
  // The time takes five characters with ':' in the middle, and the entry tail follows it.
  EXPECT_EQ(log.substr(head.size() + 5, entry_tail.size()), entry_tail);
  EXPECT_EQ(log[head.size() + 2], ':');
  // "primero" and "segundo" are both seven letters, so the two entries are the same length and the
  // file is exactly twice one entry.
  EXPECT_EQ(log.size(), 2 * (head.size() + 5 + entry_tail.size()));

  // Setting the log-file slot redirects nameless writes; a name passed to LogWrite takes
  // precedence.
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotLogFile, "\\named.log"), kOk);
  ASSERT_EQ(LogWrite("x", ""), kOk);
  EXPECT_NE(Read("named.log").find("User:0\r\nx\r\n"), std::string::npos);
  ASSERT_EQ(LogWrite("y", "\\given.log"), kOk);
  EXPECT_NE(Read("given.log").find("User:0\r\ny\r\n"), std::string::npos);

  // When the folder is missing the write fails, and the name is left in the incidents slot.
  EXPECT_EQ(LogWrite("z", "\\nodir\\x.log"), kErrFileNotFound);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotIncidents)), "\\nodir\\x.log");
}

}  // namespace
}  // namespace gestor

// Signals end a headless run in order: the data files are closed with their
// indexes written, and the exit code names the signal. Nothing a key script
// presses stops a running operation.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

uint32_t Le(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// True while the process has not ended.
bool Running(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

constexpr int kStartPolls = 200;   // of 100 ms

TEST(SignalsE2E, EachSignalEndsTheRunInOrder) {
  const struct {
    const char* name;
    const char* settings;
    int sig;
    int exit_code;
  } cases[] = {
      {"SIGTERM while inserting", "_PRECIS=0;START#=1000000;R$=EXEC$('WORK';'KMWORK.PRC')", SIGTERM, 143},
      {"SIGHUP while inserting", "_PRECIS=0;START#=1000000;R$=EXEC$('WORK';'KMWORK.PRC')", SIGHUP, 129},
      {"Ctrl+C headless in a loop that never ends", "X#=FN#ACUM(1;1)", SIGINT, 130},
      {"Ctrl+C headless in a procedure loop", "_PRECIS=0;START#=1000000;R$=EXEC$('WORK';'KMWORK.PRC')", SIGINT,
       130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GestorRun run;
    run.CopyApp("inserts", "app");
    run.WriteFile("root/data/.keep", "");
    run.WriteFile("app/KMCLCUSR.DAT", std::string(c.settings) + "\r\n");
    // An empty key script: the display presses Escape at once, and that
    // must not end the running operation.
    const int pid = run.Start({"/DPATH:'app'"});
    ASSERT_GT(pid, 0);
    // Into the operation: the inserts have begun, or a fixed while for the
    // loop (a loaded machine or a sanitizer build starts slowly).
    const bool inserts = std::string(c.settings).find("WORK") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(inserts ? 700 : 2000));
    for (int i = 0; inserts && i < kStartPolls && run.ReadFile("root/data/items.FD").empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(Running(pid)) << "the operation ended before the signal";
    kill(pid, c.sig);
    const RunResult r = run.Wait(pid);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    if (!inserts) continue;
    // Closed in order: the lists on disk describe every record.
    EXPECT_FALSE(std::filesystem::exists(run.dir() + "/root/data/items.DIR.stale"));
    const std::string fd = run.ReadFile("root/data/items.FD");
    const std::string dir = run.ReadFile("root/data/items.DIR");
    ASSERT_GE(dir.size(), 8u);
    EXPECT_GT(fd.size(), 0u);
    EXPECT_EQ((Le(dir, 0) + Le(dir, 4)) * 20u, fd.size());
  }
}

}  // namespace
}  // namespace gestor::e2e

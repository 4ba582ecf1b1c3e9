// Crash consistency: the real binary inserts (and now and then deletes)
// records until it is killed with SIGKILL at a random moment; a second run
// opens the file again and walks it. After every trial nothing returned is
// lost, nothing is stored twice or damaged, and the index on disk describes
// the data file exactly.
//
// GESTOR_CRASH_TRIALS sets the number of trials (20 by default; `make
// crash-test TRIALS=N`), GESTOR_CRASH_SEED the random seed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

constexpr size_t kRecordLen = 20;   // CODE 8, NAME 12
// A long series starts on fresh files now and then, so that each trial's
// walks and checks stay short.
constexpr int kTrialsPerFile = 100;
constexpr char kDeleted = '\x1B';

uint32_t Le(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

int TrialCount() {
  const char* n = std::getenv("GESTOR_CRASH_TRIALS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

std::string Key2(const std::string& rec) { return rec.substr(4, 4) + rec.substr(0, 8); }

// What the files hold after a clean run: every check of the header above.
// Gives the live codes.
std::set<std::string> CheckFiles(const std::string& fd, const std::string& dir, const std::string& where) {
  std::set<std::string> live;
  EXPECT_EQ(fd.size() % kRecordLen, 0u) << where;
  const size_t records = fd.size() / kRecordLen;
  std::vector<bool> isLive(records, false);
  for (size_t r = 0; r < records; r++) {
    const std::string rec = fd.substr(r * kRecordLen, kRecordLen);
    if (rec[0] == kDeleted) continue;
    isLive[r] = true;
    const bool wellFormed = rec[0] == 'K' &&
                            std::all_of(rec.begin() + 1, rec.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) &&
                            rec.substr(8) == std::string(12, ' ');
    EXPECT_TRUE(wellFormed) << where << ": record " << r << " is damaged: [" << rec << "]";
    EXPECT_TRUE(live.insert(rec.substr(0, 8)).second) << where << ": " << rec.substr(0, 8) << " stored twice";
  }
  if (dir.size() < 8) {   // an empty index: no record yet (killed early)
    EXPECT_EQ(records, 0u) << where << ": no index";
    return live;
  }
  const uint32_t f = Le(dir, 0), n = Le(dir, 4);
  EXPECT_EQ(static_cast<size_t>(f) + n, records) << where;
  EXPECT_EQ(n, live.size()) << where;
  if (dir.size() < 8 + 4ull * f + 8ull * n) {
    ADD_FAILURE() << where << ": index shorter than its counts";
    return live;
  }
  std::set<uint32_t> freed;
  for (uint32_t i = 0; i < f; i++) {
    const uint32_t r = Le(dir, 8 + 4 * i);
    EXPECT_TRUE(r < records && !isLive[r] && freed.insert(r).second) << where << ": free entry " << r;
  }
  for (int key = 1; key <= 2; key++) {
    std::set<uint32_t> seen;
    std::string previous;
    for (uint32_t i = 0; i < n; i++) {
      const uint32_t r = Le(dir, 8 + 4 * f + 4 * n * (key - 1) + 4 * i);
      if (!(r < records && isLive[r] && seen.insert(r).second)) {
        ADD_FAILURE() << where << ": key " << key << " entry " << r;
        return live;
      }
      const std::string rec = fd.substr(r * kRecordLen, kRecordLen);
      const std::string value = key == 1 ? rec.substr(0, 8) : Key2(rec);
      EXPECT_LE(previous, value) << where << ": key " << key << " out of order";
      previous = value;
    }
  }
  return live;
}

TEST(CrashE2E, KilledInsertsAreNeverLostOrDoubled) {
  GestorRun run;
  run.CopyApp("inserts", "app");   // ITEMS: key 1 the code, key 2 its last four characters then the code
  run.WriteFile("root/data/.keep", "");
  const char* seedText = std::getenv("GESTOR_CRASH_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::atoi(seedText))
                                            : static_cast<unsigned>(std::random_device{}());
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayMs(20, 400);
  const int trials = TrialCount();
  long start = 1000000;
  size_t repaired = 0, maxRecords = 0;
  std::set<std::string> mayBeDeleted;   // the last delete of a killed run, unlogged perhaps
  size_t inserts = 0, deletes = 0, doneInserts = 0, doneDeletes = 0;   // logged, this file and before
  for (int trial = 1; trial <= trials && !::testing::Test::HasFailure(); trial++) {
    const std::string where = "seed " + std::to_string(seed) + ", trial " + std::to_string(trial);
    if (trial % kTrialsPerFile == 1 && trial > 1) {
      for (const char* f : {"root/data/items.FD", "root/data/items.DIR", "root/log.txt"}) {
        std::filesystem::remove(run.dir() + "/" + f);
      }
      mayBeDeleted.clear();
      doneInserts += inserts;
      doneDeletes += deletes;
    }
    run.WriteFile("app/KMCLCUSR.DAT", "_PRECIS=0;START#=" + std::to_string(start) +
                                          ";R$=EXEC$('WORK';'KMWORK.PRC')\r\n");
    const int pid = run.Start({"/DPATH:'app'"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
    kill(pid, SIGKILL);
    const RunResult killed = run.Wait(pid);
    ASSERT_EQ(killed.signal, SIGKILL) << where << ": the run ended before it was killed";
    if (std::filesystem::exists(run.dir() + "/root/data/items.DIR.stale")) repaired++;

    run.WriteFile("app/KMCLCUSR.DAT", "_PRECIS=0;R$=EXEC$('CHECK';'KMWORK.PRC')\r\n");
    const RunResult checked = run.Run({"/DPATH:'app'"}, "Esc\n");
    ASSERT_EQ(checked.exit_code, 0) << where << checked.screen;
    EXPECT_FALSE(std::filesystem::exists(run.dir() + "/root/data/items.DIR.stale")) << where;

    const std::string fd = run.ReadFile("root/data/items.FD");
    const std::set<std::string> live = CheckFiles(fd, run.ReadFile("root/data/items.DIR"), where);
    maxRecords = std::max(maxRecords, fd.size() / kRecordLen);
    const std::string counts = std::to_string(live.size()) + " " + std::to_string(live.size());
    EXPECT_EQ(run.ReadFile("root/check.txt"), counts) << where << ": the walks and the count disagree";

    // Every insert and delete that returned (and was logged after it did).
    // The kill may fall between a delete and its log line: the code three
    // below the last insert logged may be gone.
    std::map<std::string, bool> expected;
    std::istringstream log(run.ReadFile("root/log.txt"));
    std::string line, lastInsert;
    inserts = deletes = 0;
    while (std::getline(log, line)) {
      inserts += line[0] == 'I';
      deletes += line[0] == 'D';
      EXPECT_NE(line[0], 'E') << where << ": an insert failed: " << line;
      if (line.size() != 10 || (line[0] != 'I' && line[0] != 'D')) continue;   // a line cut by the kill
      expected[line.substr(2)] = line[0] == 'I';
      if (line[0] == 'I') lastInsert = line.substr(2);
    }
    if (!lastInsert.empty()) mayBeDeleted.insert("K" + std::to_string(std::stol(lastInsert.substr(1)) - 3));
    for (const auto& [code, present] : expected) {
      if (!(present && mayBeDeleted.count(code) == 1)) {
        EXPECT_EQ(live.count(code) == 1, present) << where << ": " << code << (present ? " lost" : " deleted yet found");
      }
      start = std::max(start, std::stol(code.substr(1)) + 1);
    }
    for (const std::string& code : live) start = std::max(start, std::stol(code.substr(1)) + 1);
  }
  std::printf(
      "crash trials: %d, seed %u: killed with the index stale %zu times; %zu inserts and %zu deletes returned; "
      "%zu records in a file at most\n",
      trials, seed, repaired, doneInserts + inserts, doneDeletes + deletes, maxRecords);
}

}  // namespace
}  // namespace gestor::e2e

// A long random sequence of inserts, updates, deletes and searches on a
// three-key file, checked against a plain in-memory model: every search's
// status and position, and after every close and reopen (and a final
// reorganisation) the lists, the data file and the index file's bytes.
#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "data/data_file.h"
#include "data/reorganise.h"
#include "base/streams.h"
#include "data_file_fixture.h"

namespace gestor {
namespace {

struct ModelRecord {
  std::string bytes;
  uint64_t since[4] = {};   // when the record took its place in each key list
};

struct Model {
  std::map<uint32_t, ModelRecord> live;
  std::vector<uint32_t> freed;   // the last freed number is reused first
  uint64_t clock = 0;

  static std::string KeyOf(const std::string& r, int k) {
    if (k == 1) return r.substr(0, 6);
    if (k == 2) return r.substr(6, 10);
    return r.substr(16, 4) + r.substr(0, 6);
  }
  // FileFind's first-match rule over the model: status, position, record.
  std::tuple<uint16_t, uint32_t, uint32_t> Find(int k, std::string value) const {
    if (value.empty()) value = " ";
    value = value.substr(0, k == 2 ? 10 : k == 1 ? 6 : 10);
    const std::vector<uint32_t> order = Order(k);
    uint32_t p = 0;
    while (p < order.size() && KeyOf(live.at(order[p]).bytes, k).substr(0, value.size()) < value) p++;
    if (p == order.size()) return {2, p, 0};
    const bool found = KeyOf(live.at(order[p]).bytes, k).substr(0, value.size()) == value;
    return {found ? 0 : 1, p, order[p]};
  }
  // The index file's lists as written by a close.
  std::string IndexBytes() const {
    std::string out;
    const auto put = [&out](uint32_t v) {
      for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    put(static_cast<uint32_t>(freed.size()));
    put(static_cast<uint32_t>(live.size()));
    for (uint32_t n : freed) put(n);
    for (int k = 1; k <= 3; k++) {
      for (uint32_t n : Order(k)) put(n);
    }
    return out;
  }
  std::vector<uint32_t> Order(int k) const {
    std::vector<std::tuple<std::string, uint64_t, uint32_t>> rows;
    for (const auto& [n, rec] : live) rows.emplace_back(KeyOf(rec.bytes, k), rec.since[k], n);
    std::sort(rows.begin(), rows.end());
    std::vector<uint32_t> out;
    for (const auto& row : rows) out.push_back(std::get<2>(row));
    return out;
  }
};

class DataModelTest : public DataFileTest {
 protected:
  std::mt19937 rng{20240611};
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void Fill() {
    static const char* const names[] = {"Anilla", "Brida", "Cuerda", "Tornillo", "Arandela"};
    static const char* const families[] = {"TOOL", "ROPE", "IRON"};
    EXPECT_EQ(SetField(kArts, 1, StrOf(std::to_string(Pick(40)))), kOk);
    EXPECT_EQ(SetField(kArts, 2, StrOf(names[Pick(5)])), kOk);
    EXPECT_EQ(SetField(kArts, 3, StrOf(families[Pick(3)])), kOk);
    EXPECT_EQ(SetField(kArts, 4, StrOf(std::to_string(Pick(10000)) + "." + std::to_string(Pick(100)))), kOk);
  }

  // Positions key `key` at entry `i`; gives the record number there.
  uint32_t PositionAt(uint16_t key, uint32_t i) {
    SelectKey(kArts, key);
    IndexPosition(kArts, CurrentKey(kArts), i);
    EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
    return CurrentRecordNumber(kArts, CurrentKey(kArts));
  }

  void CheckAgainst(const Model& m) {
    for (int k = 1; k <= 3; k++) ASSERT_EQ(IndexEntries(kArts, static_cast<uint16_t>(k)), m.Order(k)) << "key " << k;
    ASSERT_EQ(IndexEntries(kArts, 0), m.freed);
    std::string fd = ReadHost("data/arts.FD");
    ASSERT_EQ(fd.size(), (m.live.size() + m.freed.size()) * kArtsLen);
    for (const auto& [n, rec] : m.live) ASSERT_EQ(fd.substr(n * kArtsLen, kArtsLen), rec.bytes) << n;
    for (uint32_t n : m.freed) ASSERT_EQ(fd[n * kArtsLen], '\x1B') << n;
    // The file is never cut: what follows the lists is left from before.
    const std::string bytes = m.IndexBytes();
    ASSERT_EQ(ReadHost("data/arts.DIR").substr(0, bytes.size()), bytes);
  }

  // A search for a prefix of a stored key, a whole key, or a value that may
  // fall anywhere; the status, position and record found must be the model's.
  void CheckFind(const Model& m, int step) {
    static const char* const probes[] = {"", "1", "3", "39", "A", "Anilla", "Brida    Z", "C", "IRON",
                                         "ROPE2", "TOOL", "Zz", "ROPE17    ", "\x7F"};
    const uint16_t key = static_cast<uint16_t>(1 + Pick(3));
    std::string value = probes[Pick(sizeof probes / sizeof probes[0])];
    if (!m.live.empty() && Pick(2) == 0) {
      auto it = m.live.begin();
      std::advance(it, Pick(static_cast<int>(m.live.size())));
      const std::string whole = Model::KeyOf(it->second.bytes, key);
      value = whole.substr(0, 1 + Pick(static_cast<int>(whole.size())));
    }
    const auto [status, position, record] = m.Find(key, value);
    ASSERT_EQ(FileFind(kArts, key, StrOf(value), 0), status) << step << " key " << key << " '" << value << "'";
    const IndexPos here = IndexPosition(kArts, CurrentKey(kArts), kKeepPosition);
    ASSERT_EQ(here.position, position) << step << " key " << key << " '" << value << "'";
    if (status != 2) {
      ASSERT_EQ(here.record, record) << step;
    }
  }
};

TEST_F(DataModelTest, RandomOperationsMatchTheModelAfterEveryReopen) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent | kOpenLocked), kOk);
  Model m;
  int inserts = 0, updates = 0, deletes = 0, duplicates = 0;
  for (int step = 0; step < 1500; step++) {
    const int op = Pick(100);
    const uint16_t key = static_cast<uint16_t>(1 + Pick(3));
    if (op < 50 || m.live.empty()) {
      EXPECT_FALSE(IsError(FileMove(kArts, kActNew)));
      SelectKey(kArts, key);
      Fill();
      const std::string bytes = Show(RecordText(kArts, kRecordCurrent));
      bool dup = false;
      for (const auto& [n, rec] : m.live) dup = dup || Model::KeyOf(rec.bytes, key) == Model::KeyOf(bytes, key);
      const uint32_t expect = m.freed.empty() ? static_cast<uint32_t>(m.live.size()) : m.freed.back();
      ASSERT_EQ(FileInsert(kArts), dup ? kInsertDuplicate : kOk) << step;
      ASSERT_EQ(CurrentRecordNumber(kArts, CurrentKey(kArts)), expect) << step;
      if (!m.freed.empty()) m.freed.pop_back();
      ModelRecord rec{bytes, {}};
      m.clock++;
      for (int k = 1; k <= 3; k++) rec.since[k] = m.clock;
      m.live[expect] = rec;
      inserts++;
      duplicates += dup;
    } else if (op < 75) {
      const uint32_t r = PositionAt(key, static_cast<uint32_t>(Pick(static_cast<int>(m.live.size()))));
      ASSERT_EQ(Show(RecordText(kArts, kRecordCurrent)), m.live[r].bytes) << step;
      if (Pick(2) == 0) {
        EXPECT_EQ(SetField(kArts, 1, StrOf(std::to_string(Pick(40)))), kOk);
      }
      if (Pick(2) == 0) {
        EXPECT_EQ(SetField(kArts, 2, "Brida"), kOk);
      }
      if (Pick(3) == 0) {
        EXPECT_EQ(SetField(kArts, 3, "IRON"), kOk);
      }
      EXPECT_EQ(SetField(kArts, 4, StrOf(std::to_string(Pick(500)))), kOk);
      ASSERT_EQ(FileUpdate(kArts), kOk) << step;
      ModelRecord& rec = m.live[r];
      const std::string now = Show(RecordText(kArts, kRecordCurrent));
      m.clock++;
      for (int k = 1; k <= 3; k++) {
        if (Model::KeyOf(rec.bytes, k) != Model::KeyOf(now, k)) rec.since[k] = m.clock;
      }
      rec.bytes = now;
      updates++;
    } else if (op < 95) {
      const uint32_t r = PositionAt(key, static_cast<uint32_t>(Pick(static_cast<int>(m.live.size()))));
      ASSERT_EQ(FileDelete(kArts, 0), kOk) << step;
      m.live.erase(r);
      m.freed.push_back(r);
      deletes++;
    } else {
      ASSERT_EQ(FileFlush(kArts, kOk), kOk) << step;
    }
    ASSERT_NO_FATAL_FAILURE(CheckFind(m, step));
    if (step % 25 == 24) {
      ASSERT_EQ(FileClose(kArts), kOk);
      ASSERT_EQ(FileOpen(kArts, kOpenCurrent | kOpenLocked), kOk);
      ASSERT_NO_FATAL_FAILURE(CheckAgainst(m)) << "after step " << step;
    }
  }
  // Reorganised, the live records keep their physical order under new
  // numbers, and equal values follow that order in every key.
  ASSERT_EQ(FileClose(kArts), kOk);
  ASSERT_EQ(Reorganise(kArts, nullptr), kOk);
  Model packed;
  for (const auto& [n, rec] : m.live) {
    const uint32_t now = static_cast<uint32_t>(packed.live.size());
    packed.live[now] = ModelRecord{rec.bytes, {now, now, now, now}};
  }
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent | kOpenLocked), kOk);
  ASSERT_NO_FATAL_FAILURE(CheckAgainst(packed));
  for (int i = 0; i < 200; i++) ASSERT_NO_FATAL_FAILURE(CheckFind(packed, i));
  // The sequence really went through growth, reuse and duplicates.
  EXPECT_GT(m.live.size() + m.freed.size(), 128u);
  EXPECT_GT(deletes, 100);
  EXPECT_GT(updates, 100);
  EXPECT_GT(duplicates, 10);
  EXPECT_GT(inserts, 600);
}

}  // namespace
}  // namespace gestor

// The blocked order list against a plain vector: positions, inserts and
// removals that split, join and empty blocks, and searches by predicate.
#include "data/order_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace gestor {
namespace {

TEST(OrderListTest, RandomEditsMatchAVectorThroughSplitsAndJoins) {
  std::mt19937 rng(7);
  OrderList list;
  std::vector<uint32_t> model;
  const auto pick = [&rng](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  uint32_t next = 0;
  // Grow past many blocks (mostly at the end, as a bulk load does, and
  // anywhere), shrink to nothing, grow again.
  for (int phase = 0; phase < 3; phase++) {
    const bool growing = phase != 1;
    bool emptied = false;
    for (int step = 0; growing ? step < 6000 : !emptied; step++) {
      emptied = emptied || model.empty();
      if (growing || model.empty() || pick(10) == 0) {
        const uint32_t at = pick(3) == 0 ? static_cast<uint32_t>(model.size())
                                         : pick(static_cast<uint32_t>(model.size()) + 1);
        list.Insert(at, next);
        model.insert(model.begin() + at, next++);
      } else {
        const uint32_t at = pick(static_cast<uint32_t>(model.size()));
        ASSERT_EQ(list.Erase(at), model[at]);
        model.erase(model.begin() + at);
      }
      if (step % 97 == 0) {
        ASSERT_TRUE(list.Invariant()) << phase << " " << step;
        ASSERT_EQ(list.size(), model.size());
        for (int probe = 0; probe < 20 && !model.empty(); probe++) {
          const uint32_t at = pick(static_cast<uint32_t>(model.size()));
          ASSERT_EQ(list.At(at), model[at]);
        }
      }
    }
    ASSERT_EQ(list.Entries(), model) << phase;
  }
  ASSERT_TRUE(list.Invariant());
  const uint32_t last = model.back();
  EXPECT_EQ(list.Find(last), model.size() - 1);
  EXPECT_EQ(list.Find(next), list.size());
}

TEST(OrderListTest, PartitionPointOverSortedValues) {
  // Values with long runs of equals, spread over many blocks.
  std::vector<uint32_t> values;
  for (uint32_t v = 0; v < 5000; v++) values.push_back(v / 37 * 2);
  OrderList list;
  list.Assign(values);
  ASSERT_TRUE(list.Invariant());
  for (uint32_t target : {0u, 1u, 2u, 134u, 135u, 136u, 269u, 270u, 5000u, 99999u}) {
    const auto below = [target](uint32_t v) { return v < target; };
    const auto atMost = [target](uint32_t v) { return v <= target; };
    EXPECT_EQ(list.PartitionPoint(below), std::partition_point(values.begin(), values.end(), below) - values.begin())
        << target;
    EXPECT_EQ(list.PartitionPoint(atMost), std::partition_point(values.begin(), values.end(), atMost) - values.begin())
        << target;
  }
  OrderList empty;
  EXPECT_EQ(empty.PartitionPoint([](uint32_t) { return true; }), 0u);
  empty.Assign({});
  EXPECT_TRUE(empty.Invariant());
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace gestor

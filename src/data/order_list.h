// OrderList: a sequence of record numbers (one key's order) with positional
// access and cheap insertion and removal anywhere.
//
// The entries live in blocks of at most kOrderBlockMax; a Fenwick tree over
// the block sizes turns a position into its block. Reading, inserting or
// removing at a position costs O(log blocks + block size); a search by key
// (PartitionPoint) costs one probe per level of a binary search over the
// blocks' first entries and then inside one block. Blocks are never empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gestor {

inline constexpr uint32_t kOrderBlockMax = 512;   // a fuller block splits in two
inline constexpr uint32_t kOrderBlockMin = 64;    // a smaller one joins a neighbour when it fits

class OrderList {
 public:
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // REQUIRES: pos < size().
  uint32_t At(uint32_t pos) const;
  // REQUIRES: pos <= size().
  void Insert(uint32_t pos, uint32_t value);
  // Removes and gives the entry at pos. REQUIRES: pos < size().
  uint32_t Erase(uint32_t pos);
  // Replaces the whole sequence.
  void Assign(const std::vector<uint32_t>& values);
  std::vector<uint32_t> Entries() const;
  // Position of the first entry holding `value`, size() when none (a walk
  // over every entry: for lists whose order cannot be trusted).
  uint32_t Find(uint32_t value) const;

  // Calls f(value) for every entry in order.
  template <class F>
  void ForEach(F f) const {
    for (const std::vector<uint32_t>& b : blocks_) {
      for (uint32_t v : b) f(v);
    }
  }

  // The first position whose entry does not satisfy `before`, which must
  // hold for a prefix of the sequence and fail for the rest.
  template <class Pred>
  uint32_t PartitionPoint(Pred before) const {
    // The first block whose first entry fails; the point lies in the block
    // ahead of it (or is its start).
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (before(blocks_[mid][0])) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == 0) return 0;
    const std::vector<uint32_t>& b = blocks_[lo - 1];
    uint32_t l = 1, h = static_cast<uint32_t>(b.size());   // b[0] is known to pass
    while (l < h) {
      const uint32_t mid = l + (h - l) / 2;
      if (before(b[mid])) {
        l = mid + 1;
      } else {
        h = mid;
      }
    }
    return Prefix(lo - 1) + l;
  }

  // The structure's own consistency: sizes, tree and block bounds.
  bool Invariant() const;

 private:
  struct Where {
    size_t block;
    uint32_t offset;
  };
  // Entries in blocks [0, block).
  uint32_t Prefix(size_t block) const;
  // The block and offset of position pos; for pos == size() the end of the
  // last block. REQUIRES: the list is not empty.
  Where Locate(uint32_t pos) const;
  void Add(size_t block, int32_t delta);
  void RebuildTree();

  std::vector<std::vector<uint32_t>> blocks_;
  std::vector<uint32_t> tree_;   // Fenwick tree over block sizes, 1-based
  uint32_t size_ = 0;
};

}  // namespace gestor

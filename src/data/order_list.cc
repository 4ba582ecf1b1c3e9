// The blocked sequence behind each key's order.
#include "data/order_list.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>

namespace gestor {

namespace {

// Blocks built at once (a load, a rebuild) are filled this far, leaving room
// for inserts before they split.
constexpr uint32_t kOrderBlockFill = kOrderBlockMax * 3 / 4;

}  // namespace

uint32_t OrderList::At(uint32_t pos) const {
  assert(pos < size_);
  const Where w = Locate(pos);
  return blocks_[w.block][w.offset];
}

void OrderList::Insert(uint32_t pos, uint32_t value) {
  assert(pos <= size_);
  // An empty list has no blocks, and Locate needs one, so the first entry makes a block of its
  // own.
  if (blocks_.empty()) {
    blocks_.push_back({value});
    size_ = 1;
    RebuildTree();
    return;
  }
  const Where w = Locate(pos);
  std::vector<uint32_t>& b = blocks_[w.block];
  b.insert(b.begin() + w.offset, value);
  size_++;
  // Without a split no block index changes, so only the Fenwick counts covering this block need
  // the +1.
  if (b.size() <= kOrderBlockMax) {
    Add(w.block, 1);
    return;
  }
  // A block of 513 entries splits into 256 and 257; the blocks after it shift index, so the whole
  // tree is rebuilt.
  const size_t half = b.size() / 2;
  std::vector<uint32_t> right(b.begin() + static_cast<std::ptrdiff_t>(half), b.end());
  b.resize(half);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(w.block) + 1, std::move(right));
  RebuildTree();
}

uint32_t OrderList::Erase(uint32_t pos) {
  assert(pos < size_);
  const Where w = Locate(pos);
  std::vector<uint32_t>& b = blocks_[w.block];
  const uint32_t value = b[w.offset];
  b.erase(b.begin() + w.offset);
  size_--;
  const auto at = [this](size_t i) { return blocks_.begin() + static_cast<std::ptrdiff_t>(i); };
  const auto fits = [this](size_t i) {
    return i + 1 < blocks_.size() && blocks_[i].size() + blocks_[i + 1].size() <= kOrderBlockFill;
  };
  // An emptied block is dropped so that blocks stay non-empty. A block under kOrderBlockMin joins
  // its next neighbour, else its previous one, only when the pair fits in kOrderBlockFill, leaving
  // room for inserts; either change shifts indices.
  if (b.empty()) {
    blocks_.erase(at(w.block));
  } else if (b.size() < kOrderBlockMin && (fits(w.block) || (w.block > 0 && fits(w.block - 1)))) {
    const size_t left = fits(w.block) ? w.block : w.block - 1;
    blocks_[left].insert(blocks_[left].end(), blocks_[left + 1].begin(), blocks_[left + 1].end());
    blocks_.erase(at(left + 1));
  } else {
    Add(w.block, -1);
    return value;
  }
  RebuildTree();
  return value;
}

void OrderList::Assign(const std::vector<uint32_t>& values) {
  blocks_.clear();
  // Chunks of kOrderBlockFill (384): 1000 values give blocks of 384, 384 and 232, and no values
  // leave no blocks.
  for (size_t i = 0; i < values.size(); i += kOrderBlockFill) {
    const size_t end = std::min(values.size(), i + kOrderBlockFill);
    blocks_.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                         values.begin() + static_cast<std::ptrdiff_t>(end));
  }
  size_ = static_cast<uint32_t>(values.size());
  RebuildTree();
}

std::vector<uint32_t> OrderList::Entries() const {
  std::vector<uint32_t> out;
  out.reserve(size_);
  ForEach([&out](uint32_t v) { out.push_back(v); });
  return out;
}

uint32_t OrderList::Find(uint32_t value) const {
  uint32_t pos = 0;
  for (const std::vector<uint32_t>& b : blocks_) {
    for (uint32_t v : b) {
      if (v == value) return pos;
      pos++;
    }
  }
  return size_;
}

bool OrderList::Invariant() const {
  uint32_t sum = 0;
  for (size_t i = 0; i < blocks_.size(); i++) {
    if (blocks_[i].empty() || blocks_[i].size() > kOrderBlockMax || Prefix(i) != sum) return false;
    sum += static_cast<uint32_t>(blocks_[i].size());
  }
  return sum == size_ && tree_.size() == blocks_.size() + 1;
}

uint32_t OrderList::Prefix(size_t block) const {
  uint32_t sum = 0;
  // i & (~i + 1) is the lowest set bit of i; stripping it visits the Fenwick nodes whose spans
  // make up blocks [0, block).
  for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

OrderList::Where OrderList::Locate(uint32_t pos) const {
  assert(!blocks_.empty());
  const size_t n = blocks_.size();
  if (pos >= size_) return Where{n - 1, static_cast<uint32_t>(blocks_.back().size())};
  // The largest count of whole blocks that end at or before pos.
  size_t idx = 0;
  uint32_t rest = pos;
  // A span is taken only when all its entries lie before pos. With sizes 3, 5, 2 and pos 4,
  // tree[2] = 8 is too many but tree[1] = 3 fits, giving block 1, offset 1; nonempty blocks keep
  // rest below that block's size.
  for (size_t step = std::bit_floor(n); step > 0; step >>= 1) {
    if (idx + step <= n && tree_[idx + step] <= rest) {
      idx += step;
      rest -= tree_[idx];
    }
  }
  return Where{idx, rest};
}

void OrderList::Add(size_t block, int32_t delta) {
  // Node i stands for block i - 1; a negative delta wraps in unsigned arithmetic and still
  // subtracts.
  for (size_t i = block + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += static_cast<uint32_t>(delta);
}

void OrderList::RebuildTree() {
  const size_t n = blocks_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; i++) {
    tree_[i] += static_cast<uint32_t>(blocks_[i - 1].size());
    // Linear build: each finished node adds its total to the node i + lowbit(i) covering it.
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

}  // namespace gestor

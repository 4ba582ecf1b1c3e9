// Key shapes, comparison and sorting of key values.
#include "data/key_values.h"

#include <algorithm>
#include <cstring>

namespace gestor {

KeyShape KeyShapeOf(uint8_t file, uint16_t key) {
  KeyShape shape;
  const KeyDef def = KeyParts(file, key);
  const uint16_t len = RecordLength(file);
  shape.declared = KeyLength(file, key, kAllParts);
  for (uint16_t p = 0; p < def.partCount; p++) {
    const KeyPart part = def.parts[p];
    if (part.start >= len || part.length == 0) continue;
    // A part running past the record is clipped to its end: with a 20-byte record, a part at 15 of
    // length 10 gives 5 bytes.
    uint16_t take = part.length < len - part.start ? part.length : static_cast<uint16_t>(len - part.start);
    // The parts together never exceed the declared length; once it is used up, the break below
    // drops every later part.
    if (take > shape.declared - shape.width) take = static_cast<uint16_t>(shape.declared - shape.width);
    if (take == 0) break;
    shape.parts[shape.partCount++] = KeyPart{part.start, take};
    shape.width = static_cast<uint16_t>(shape.width + take);
  }
  return shape;
}

int CompareKey(const char* value, uint16_t len, const char* key, uint16_t width) {
  const uint16_t n = len < width ? len : width;
  const int c = n == 0 ? 0 : std::memcmp(value, key, n);
  if (c != 0) return c < 0 ? -1 : 1;
  // Equal over the shorter length: a value no longer than the stored one matches ("AB" against
  // "ABC" gives 0), and a longer one sorts after it ("ABCD" gives +1).
  return len > width ? 1 : 0;
}

std::vector<uint32_t> SortByKey(const char* values, uint16_t width, uint32_t n) {
  // The first eight bytes, big-endian, decide most comparisons without
  // touching the values again.
  struct Row {
    uint64_t head;
    uint32_t record;
  };
  const uint16_t headLen = width < 8 ? width : 8;
  std::vector<Row> rows(n);
  for (uint32_t r = 0; r < n; r++) {
    uint64_t head = 0;
    const unsigned char* v = reinterpret_cast<const unsigned char*>(values) + static_cast<size_t>(r) * width;
    // Big-endian packing makes unsigned comparison of heads agree with memcmp of the first eight
    // bytes. Below width 8 the zero padding is the same in every row, so it never decides; "ABC"
    // becomes 0x4142430000000000.
    for (uint16_t i = 0; i < 8; i++) head = head << 8 | (i < headLen ? v[i] : 0u);
    rows[r] = Row{head, r};
  }
  const size_t tail = width > 8 ? width - 8u : 0u;
  std::sort(rows.begin(), rows.end(), [values, width, tail](const Row& a, const Row& b) {
    if (a.head != b.head) return a.head < b.head;
    if (tail > 0) {
      const int c = std::memcmp(values + static_cast<size_t>(a.record) * width + 8,
                                values + static_cast<size_t>(b.record) * width + 8, tail);
      if (c != 0) return c < 0;
    }
    // Ties fall back to record number, so the unstable std::sort still leaves equal values in
    // number order.
    return a.record < b.record;
  });
  std::vector<uint32_t> out(n);
  for (uint32_t i = 0; i < n; i++) out[i] = rows[i].record;
  return out;
}

}  // namespace gestor

// Key values of whole record images, cut and compared without the string
// stack: what the in-memory index and the reorganisation keep per record.
//
// A key's value is the bytes of its parts in order, each part clipped to the
// record; over whole records it therefore has one width for the file, which
// may be less than the declared key length when a part runs past the record.
#pragma once

#include <cstdint>
#include <vector>

#include "data/dictionary.h"

namespace gestor {

struct KeyShape {
  uint16_t declared = 0;   // KeyLength: the length a search value is cut to
  uint16_t width = 0;      // bytes of the value cut from a whole record
  uint16_t partCount = 0;
  KeyPart parts[kMaxKeyParts];   // clipped to the record, empty parts left out
};

KeyShape KeyShapeOf(uint8_t file, uint16_t key);

// Writes the shape.width bytes of the key value of a whole record.
inline void CutKey(const KeyShape& shape, const char* record, char* out) {
  for (uint16_t p = 0; p < shape.partCount; p++) {
    for (uint16_t i = 0; i < shape.parts[p].length; i++) *out++ = record[shape.parts[p].start + i];
  }
}

// A search value (already cut to the declared length) against a stored
// value: -1, 0 or +1 over the search value's length, so that a shorter value
// matches every key it begins; a value longer than the stored one sorts
// after it when they agree.
int CompareKey(const char* value, uint16_t len, const char* key, uint16_t width);

// Record numbers 0..n-1 in the order of their values (`values`: n values of
// `width` bytes, record r's at r x width); equal values keep number order.
std::vector<uint32_t> SortByKey(const char* values, uint16_t width, uint32_t n);

}  // namespace gestor

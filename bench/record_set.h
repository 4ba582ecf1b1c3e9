// The records of the record-store workloads, shared by the runs against
// SQLite and against PostgreSQL: record i of n, orders to visit them in,
// and the dictionary of the file that holds them.
//
// Record (44 bytes): CODE 6 (key 1), NAME 20 (key 2), CITY 10, AMOUNT 8 with
// two decimals. Codes are 6 base-36 digits of the record's number, so their
// order is the numbers' order; names come from a permutation of the numbers,
// so key-2 order differs from key-1 order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace gestor::bench {

// The file of the records in the dictionary "BN", and its record length.
inline constexpr uint8_t kRecs = 1;
inline constexpr uint16_t kRecordLength = 44;

inline std::string Base36(uint32_t v, int width) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(width, '0');
  for (int i = width - 1; i >= 0; i--) {
    s[i] = kDigits[v % 36];
    v /= 36;
  }
  return s;
}

// The data of record i of n.
struct RecordSet {
  uint32_t n = 0;
  std::string Code(uint32_t i) const { return Base36(i, 6); }
  // 7919 is prime and divides neither count, so names are distinct.
  std::string Name(uint32_t i) const {
    return "N" + Base36(static_cast<uint32_t>((uint64_t{i} * 7919 + 12345) % n), 6) + "A-CUSTOMER-N";
  }
  // A changed name lands at another place of key 2.
  std::string NewName(uint32_t i) const {
    return "N" + Base36(static_cast<uint32_t>((uint64_t{i} * 104729 + 777) % n), 6) + "X-CUSTOMER-U";
  }
  std::string City(uint32_t i) const { return "CITY-" + std::to_string(i % 1000); }
  std::string Amount(uint32_t i) const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", (i % 10000000) / 100, i % 100);
    return text;
  }
};

inline std::vector<uint32_t> Shuffled(uint32_t n, uint32_t seed) {
  std::vector<uint32_t> v(n);
  for (uint32_t i = 0; i < n; i++) v[i] = i;
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

inline std::string DictLine(const char* fmt, int a, int b, char c, const char* name) {
  char line[96];
  std::snprintf(line, sizeof line, fmt, a, b, c, name);
  return line;
}

// The dictionary "BN": file 1 RECS in \files with its four fields and keys.
inline std::string Dictionary() {
  std::string d;
  d += "01*\\files*01RECS\r\n";
  d += DictLine("%02d       %03d %c%s\r\n", 1, 6, 'A', "CODE");
  d += DictLine("%02d       %03d %c%s\r\n", 1, 20, 'A', "NAME");
  d += DictLine("%02d       %03d %c%s\r\n", 1, 10, 'A', "CITY");
  d += DictLine("%02d       %03d %c%s\r\n", 1, 8, '2', "AMOUNT");
  d += "31<0001006\r\n";
  d += "31<0007020\r\n";
  return d;
}

}  // namespace gestor::bench

// Record buffers and field access.
#include "data/record_buffer.h"

#include <cstring>
#include <string>

#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

struct BufferState {
  std::string buffers[kMaxFiles + 1];
};

BufferState g_buf;

std::string* Buffer(uint8_t file) {
  if (file == 0 || file > FileCount()) return nullptr;
  std::string* b = &g_buf.buffers[file];
  return b->size() == 2u * RecordLength(file) ? b : nullptr;
}

ErrCode NoteBufferFld(ErrCode rc) {
  if (rc != kOk) ErrNote(1, kModBufferFld, kErrBadFileNumber, 0);
  return rc;
}

// A decimal number as text: sign, integer digits, fraction digits.
struct Decimal {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

Decimal ParseDecimal(StrSlice s) {
  Decimal d;
  uint16_t i = 0;
  if (i < s.len && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  for (; i < s.len && s[i] >= '0' && s[i] <= '9'; i++) d.integer += static_cast<char>(s[i]);
  if (i < s.len && s[i] == '.') {
    for (i++; i < s.len && s[i] >= '0' && s[i] <= '9'; i++) d.fraction += static_cast<char>(s[i]);
  }
  size_t lead = 0;
  while (lead + 1 < d.integer.size() && d.integer[lead] == '0') lead++;
  d.integer.erase(0, lead);
  if (d.integer.empty()) d.integer = "0";
  return d;
}

// The number rounded half away from zero to `decimals` places.
std::string DecimalText(Decimal d, uint16_t decimals) {
  std::string digits = d.integer + d.fraction;
  size_t keep = d.integer.size() + decimals;
  bool up = d.fraction.size() > decimals && d.fraction[decimals] >= '5';
  if (digits.size() < keep) digits.append(keep - digits.size(), '0');
  digits.resize(keep);
  size_t intLen = d.integer.size();
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      intLen++;
    } else {
      digits[i - 1]++;
    }
  }
  std::string out = digits.substr(0, intLen);
  if (decimals > 0) out += "." + digits.substr(intLen);
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  if (d.negative && !zero) out.insert(out.begin(), '-');
  return out;
}

// Right-aligned number of at most `width` characters, with `decimals` or,
// when that does not fit, fewer; empty when the integer part alone does not.
std::string FitNumber(const Decimal& d, uint16_t width, uint16_t decimals) {
  for (int dec = decimals;; dec--) {
    std::string t = DecimalText(d, static_cast<uint16_t>(dec));
    if (t.size() <= width) return std::string(width - t.size(), ' ') + t;
    if (dec == 0) return std::string();
  }
}

}  // namespace

void RecordBuffersInit() {
  for (std::string& b : g_buf.buffers) b.clear();
}

void RecordBuffersDone() {
  for (std::string& b : g_buf.buffers) std::string().swap(b);
}

ErrCode InitRecordBuffer(uint8_t file) {
  if (file == 0 || file > FileCount()) return kErrFileNotInit;
  g_buf.buffers[file].assign(2u * RecordLength(file), ' ');
  return kOk;
}

bool RecordBufferReady(uint8_t file) { return Buffer(file) != nullptr; }

ErrCode ClearRecord(uint8_t file, int mode) {
  std::string* b = Buffer(file);
  if (b == nullptr) return kErrFileNotInit;
  std::fill(b->begin(), b->end(), ' ');
  if (mode == kClearDeleted && !b->empty()) (*b)[0] = kDeletedMark;
  return kOk;
}

char* RecordData(uint8_t file, uint8_t which) {
  std::string* b = Buffer(file);
  if (b == nullptr) return nullptr;
  return b->data() + (which == kRecordSaved ? RecordLength(file) : 0);
}

StrSlice RecordText(uint8_t file, uint8_t which) {
  std::string* b = Buffer(file);
  if (b == nullptr) return StrSlice::Err(kErrFileNotInit);
  const uint16_t len = RecordLength(file);
  if (which == kRecordWhole) return StrSlice(b->data(), static_cast<uint16_t>(b->size() > 0xFFFF ? 0xFFFF : b->size()));
  return StrSlice(RecordData(file, which), len);
}

ErrCode SetRecordText(uint8_t file, uint8_t which, StrSlice text) {
  StrSlice part = RecordText(file, which);
  if (!part.ok()) return StrErr(part);
  if (!text.ok()) return StrErr(text);
  uint16_t n = text.len < part.len ? text.len : part.len;
  std::memmove(const_cast<char*>(part.text), text.text, n);
  return kOk;
}

ErrCode SaveRecord(uint8_t file) {
  if (Buffer(file) == nullptr) return kErrFileNotInit;
  std::memcpy(RecordData(file, kRecordSaved), RecordData(file, kRecordCurrent), RecordLength(file));
  return kOk;
}

ErrCode RestoreRecord(uint8_t file) {
  if (Buffer(file) == nullptr) return kErrFileNotInit;
  std::memcpy(RecordData(file, kRecordCurrent), RecordData(file, kRecordSaved), RecordLength(file));
  return kOk;
}

bool RecordChanged(uint8_t file) {
  if (Buffer(file) == nullptr) return false;
  return std::memcmp(RecordData(file, kRecordSaved), RecordData(file, kRecordCurrent), RecordLength(file)) != 0;
}

StrSlice GetField(uint8_t file, uint16_t field, uint8_t which) {
  ErrCode rc = CheckFileField(file, field);
  if (rc == kOk && Buffer(file) == nullptr) rc = kErrFileNotInit;
  if (rc != kOk) return StrSlice::Err(NoteBufferFld(rc));
  const char* base = RecordData(file, which == kRecordSaved ? kRecordSaved : kRecordCurrent);
  return StrSlice(base + FieldOffset(file, field), FieldWidth(file, field));
}

StrSlice FieldFormat(char type, uint16_t width, StrSlice value) {
  if (!value.ok()) return value;
  std::string out;
  if (type == 'A' || type == 'B' || type == 'C' || type == 'P') {
    out = value.str();
    out.resize(width, ' ');
  } else if (type == 'V') {
    out.assign(width, ' ');
  } else if ((type == 'D' || type == 'F') && width == 6 && value.len == 8) {
    out = value.str().substr(2);
  } else if (type >= '1' && type <= '9' && StrTrim(value, " \t", kTrimBoth).len == 0) {
    out.assign(width, ' ');   // an empty number stays empty
  } else if (type >= '1' && type <= '9') {
    out = FitNumber(ParseDecimal(StrTrim(value, " \t", kTrimBoth)), width, static_cast<uint16_t>(type - '0'));
    if (out.empty()) return StrSlice::Err(kErrDataOutBound);
  } else {
    StrSlice t = StrTrim(value, " \t", kTrimBoth);
    if (t.len <= width) {
      out = std::string(width - t.len, ' ') + t.str();
    } else {
      Decimal d = ParseDecimal(t);
      out = FitNumber(d, width, static_cast<uint16_t>(d.fraction.size()));
      if (out.empty()) return StrSlice::Err(kErrDataOutBound);
    }
  }
  return StrCopy(StrOf(out));
}

ErrCode SetField(uint8_t file, uint16_t field, StrSlice value) {
  ErrCode rc = CheckFileField(file, field);
  if (rc == kOk && Buffer(file) == nullptr) rc = kErrFileNotInit;
  if (rc != kOk) return NoteBufferFld(rc);
  StackFrame frame;
  StrSlice stored = FieldFormat(FieldType(file, field), FieldWidth(file, field), value);
  if (!stored.ok()) return NoteBufferFld(StrErr(stored));
  std::memcpy(RecordData(file, kRecordCurrent) + FieldOffset(file, field), stored.text,
              FieldWidth(file, field));
  return kOk;
}

ErrCode SetFieldByRef(StrSlice refText, StrSlice value) {
  FieldDef f = ParseFieldRef(refText);
  if (f.status != kOk) return NoteBufferFld(f.status);
  return SetField(f.file, f.number, value);
}

ErrCode PutKeyValue(uint8_t file, uint16_t key, StrSlice value) {
  if (!value.ok()) return StrErr(value);
  KeyFieldList fields = KeyFields(file, key);
  if (fields.err != kOk) return fields.err;
  uint16_t at = 0;
  for (uint16_t i = 0; i < fields.count && at < value.len; i++) {
    uint16_t width = FieldWidth(file, fields.fields[i]);
    uint16_t n = static_cast<uint16_t>(value.len - at < width ? value.len - at : width);
    ErrCode rc = SetField(file, fields.fields[i], StrSlice(value.text + at, n));
    if (rc != kOk) return rc;
    at = static_cast<uint16_t>(at + n);
  }
  return kOk;
}

ErrCode SeedFromKey(uint8_t file, StrSlice value, uint16_t flags) {
  if ((flags & 1) == 0) return kOk;
  ErrCode rc = ClearRecord(file, 0);
  if (rc != kOk) return rc;
  return PutKeyValue(file, CurrentKey(file), value);
}

}  // namespace gestor

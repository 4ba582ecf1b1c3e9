// Printer parameter table and printer text translation.
#include "output/printer_params.h"

#include <cassert>
#include <cstring>

#include "base/streams.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

// Twelve fields of 8 bytes each.
constexpr uint16_t kRecordSize = 96;
constexpr uint16_t kFieldSize = 8;
constexpr uint32_t kFileOffset = 160;
constexpr uint16_t kTableSlot = 0;
// A code's position here is its field number; memchr searches only the ten codes, not the
// terminating NUL.
constexpr char kCodes[] = "\x0F\x12\x0E\x14\x10\x11\x1C\x1D\x1E\x1F";

// The letters a printer receives differently, then the three codes that a
// device without escape codes turns into blanks.
constexpr StrSlice kFrom = "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA\x0E\x0F\x12";
constexpr StrSlice kToPrinter = "\xA7\xA5\xA4\xA0\x82\xA1\xA2\xA3\x0E\x0F\x12";
constexpr StrSlice kToPlain = "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA   ";

// The table, loaded on first use.
StrSlice Table() {
  StrSlice table = DynGet(kDynMessages, kTableSlot);
  // A stored table holding at least record 0 is reused; otherwise it is built and stored.
  if (table.len >= kRecordSize) return table;
  StackFrame frame;
  char record0[kRecordSize] = {};
  // The built-in record 0: 80 characters per line, 72 lines per page, every code field empty.
  record0[kFieldWidth * kFieldSize] = 80;
  record0[kFieldLines * kFieldSize] = 72;
  StrSlice file = StrSlice();
  StrSlice path = FolderSearch(EnvGet(kEnvDataFolders), "VKPRNP00.DAT");
  if (path.ok() && path.len != 0) {
    StrSlice bytes = ReadFileText(path, kFileOffset, 0xFFFF);
    if (bytes.ok()) file = bytes;
  }
  // Only whole records are kept, capped to half of kDynDataSize: a 500-byte file keeps 480 bytes,
  // five records.
  uint32_t keep = file.len - file.len % kRecordSize;   // whole records only
  if (keep > kDynDataSize / 2) keep = kDynDataSize / 2 - (kDynDataSize / 2) % kRecordSize;
  StrSlice whole = StrConcat(StrSlice(record0, kRecordSize), StrSub(file, 0, static_cast<uint16_t>(keep)));
  // When the whole table cannot be built or stored, record 0 alone is stored.
  if (!whole.ok() || DynSet(kDynMessages, kTableSlot, whole) != kOk) {
    IgnoreResult(DynSet(kDynMessages, kTableSlot, StrSlice(record0, kRecordSize)));
  }
  return DynGet(kDynMessages, kTableSlot);
}

StrSlice Field(uint16_t field, uint16_t printer) {
  StrSlice table = Table();
  // Record n is printer n; a record past the table's end reads as record 0.
  uint32_t at = static_cast<uint32_t>(printer) * kRecordSize;
  // An empty table gives an empty field.
  if (table.len < kRecordSize) return StrSlice();
  if (at + kRecordSize > table.len) at = 0;
  return StrSlice(table.text + at + field * kFieldSize, kFieldSize);
}

}  // namespace

StrSlice PrinterParam(uint16_t field, uint16_t printer) {
  assert(field < kPrinterFields);
  StrSlice f = Field(field, printer);
  while (f.len > 0 && f.text[f.len - 1] == '\0') f.len--;
  return f;
}

uint16_t PrinterParamByte(uint16_t field, uint16_t printer) {
  StrSlice f = PrinterParam(field, printer);
  return f.len == 0 ? 0 : f[0];
}

uint16_t PrinterCodeField(char c) {
  if (c == '\0') return kNotFound;
  const char* hit = static_cast<const char*>(std::memchr(kCodes, c, 10));
  return hit == nullptr ? kNotFound : static_cast<uint16_t>(hit - kCodes);
}

StrSlice PrinterText(StrSlice text, bool escapes, uint16_t printer, uint16_t* columns) {
  if (!text.ok()) return text;
  StackFrame frame;
  // The letters are translated first; then one pass sizes the result and a second fills it. In
  // plain mode 0E 0F 12 are blanks by now, so they are no longer codes.
  StrSlice letters = StrTranslate(text, kFrom, escapes ? kToPrinter : kToPlain);
  if (!letters.ok()) return letters;
  uint32_t size = 0;
  uint16_t printable = 0;
  for (uint16_t i = 0; i < letters.len; i++) {
    uint16_t f = PrinterCodeField(letters.text[i]);
    if (f == kNotFound) {
      size++;
      printable++;
    } else if (escapes) {
      size += PrinterParam(f, printer).len;
    }
  }
  // A result longer than 0xFFFE bytes fails with kErrStringTooLong.
  if (size > 0xFFFE) return StrSlice::Err(kErrStringTooLong);
  if (StackPush(static_cast<uint16_t>(size)) != kOk) return StrSlice::Err(kErrOutOfMemory);
  char* out = StackTopData();
  uint32_t n = 0;
  for (uint16_t i = 0; i < letters.len; i++) {
    uint16_t f = PrinterCodeField(letters.text[i]);
    if (f == kNotFound) {
      out[n++] = letters.text[i];
    } else if (escapes) {
      StrSlice seq = PrinterParam(f, printer);
      std::memcpy(out + n, seq.text, seq.len);
      n += seq.len;
    }
  }
  // Counts the bytes that are not codes; printer sequences and removed codes add no columns.
  if (columns != nullptr) *columns = printable;
  // Keeps the pushed result while the frame drops the translated copy below it.
  return frame.Return(StrSlice(out, static_cast<uint16_t>(n)));
}

}  // namespace gestor

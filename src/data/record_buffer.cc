// Record buffers and field access.
#include "data/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/data_env.h"
#include "data/dictionary.h"
#include "expr/formats.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

struct BufferState {
  std::string buffers[kMaxFiles + 1];
};

BufferState g_buf;

// Gives the file's buffer only when the number is in 1..FileCount() and its length is exactly
// twice the record length. For example, with a record length of 80 only a 160-byte buffer counts;
// an empty one gives null.
std::string* Buffer(uint8_t file) {
  if (file == 0 || file > FileCount()) return nullptr;
  std::string* b = &g_buf.buffers[file];
  return b->size() == 2u * RecordLength(file) ? b : nullptr;
}

// Hands the code back unchanged, so callers can return it directly; a failure also notes the
// bad-file-number error for the BufferFld module.
ErrCode NoteBufferFld(ErrCode rc) {
  if (rc != kOk) ErrNote(1, kModBufferFld, kErrBadFileNumber, 0);
  return rc;
}

}  // namespace

// Empties each buffer; a later access then needs InitRecordBuffer to restore the doubled record
// length.
void RecordBuffersInit() {
  for (std::string& b : g_buf.buffers) b.clear();
}

// Swapping with a new string also gives back each buffer's storage, which clear() keeps.
void RecordBuffersDone() {
  for (std::string& b : g_buf.buffers) std::string().swap(b);
}

// Checks the number range but not the current length, so this is the step that makes a buffer
// ready. Both halves start as spaces, so RecordChanged is false at first.
ErrCode InitRecordBuffer(uint8_t file) {
  if (file == 0 || file > FileCount()) return kErrFileNotInit;
  g_buf.buffers[file].assign(2u * RecordLength(file), ' ');
  return kOk;
}

bool RecordBufferReady(uint8_t file) { return Buffer(file) != nullptr; }

bool RecordIsFree(StrSlice image) {
  // An error slice or an empty image counts as a used record.
  if (!image.ok() || image.len == 0) return false;
  return image.text[0] == kDeletedMark ||
         std::all_of(image.text, image.text + image.len, [](char c) { return c == 0; });
}

ErrCode ClearRecord(uint8_t file, int mode) {
  std::string* b = Buffer(file);
  if (b == nullptr) return kErrFileNotInit;
  // Both halves are blanked, so a clear alone leaves RecordChanged false.
  std::fill(b->begin(), b->end(), ' ');
  // The mark goes into byte 0, the first byte of the current half; any other mode leaves only
  // spaces.
  if (mode == kClearDeleted && !b->empty()) (*b)[0] = kDeletedMark;
  return kOk;
}

char* RecordData(uint8_t file, uint8_t which) {
  std::string* b = Buffer(file);
  if (b == nullptr) return nullptr;
  // The current half is at offset 0 and the saved half at RecordLength. Any `which` other than
  // kRecordSaved, kRecordWhole included, gives offset 0, which is also where the whole buffer
  // starts.
  return b->data() + (which == kRecordSaved ? RecordLength(file) : 0);
}

StrSlice RecordText(uint8_t file, uint8_t which) {
  std::string* b = Buffer(file);
  if (b == nullptr) return StrSlice::Err(kErrFileNotInit);
  const uint16_t len = RecordLength(file);
  // The whole view covers both halves, capped at 0xFFFF bytes because a slice length is 16 bits. A
  // record length of 40000 gives an 80000-byte buffer but a 65535-byte view.
  if (which == kRecordWhole) return StrSlice(b->data(), static_cast<uint16_t>(b->size() > 0xFFFF ? 0xFFFF : b->size()));
  return StrSlice(RecordData(file, which), len);
}

ErrCode SetRecordText(uint8_t file, uint8_t which, StrSlice text) {
  StrSlice part = RecordText(file, which);
  if (!part.ok()) return StrErr(part);
  if (!text.ok()) return StrErr(text);
  // Only the shorter length is copied, so bytes past a short text keep their old content. memmove
  // allows `text` to view the same buffer.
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
  // Byte comparison of the saved image with the current one.
  return std::memcmp(RecordData(file, kRecordSaved), RecordData(file, kRecordCurrent), RecordLength(file)) != 0;
}

StrSlice GetField(uint8_t file, uint16_t field, uint8_t which) {
  ErrCode rc = CheckFileField(file, field);
  if (rc == kOk && Buffer(file) == nullptr) rc = kErrFileNotInit;
  if (rc != kOk) return StrSlice::Err(NoteBufferFld(rc));
  // Any `which` other than saved reads the current half, whole included.
  const char* base = RecordData(file, which == kRecordSaved ? kRecordSaved : kRecordCurrent);
  return StrSlice(base + FieldOffset(file, field), FieldWidth(file, field));
}

StrSlice FieldFormat(char type, uint16_t width, StrSlice value) {
  if (!value.ok()) return value;
  // The width must fit int16_t for the formatting helpers.
  if (width > 0x7FFF) return StrSlice::Err(kErrDataOutBound);
  const int16_t w = static_cast<int16_t>(width);
  StackFrame frame;
  // A 'V' field is always stored as blanks, whatever the value.
  if (type == 'V') return frame.Return(StrRepeat(" ", width));
  // Types outside '1'..'9' are fitted to the width as given; the digit types are numeric.
  if (type < '1' || type > '9') return frame.Return(FitToWidth(type, value, w));
  // A blank numeric value is not run through the mask.
  if (StrTrim(value, " \t", kTrimBoth).len == 0) return frame.Return(StrRepeat(" ", width));   // stays empty
  StrSlice out = ApplyMask(DefaultMask(type, w, true), value, kMaskStored);
  // A number the mask cannot hold comes back as stars: never store that.
  if (out.ok() && StrFindChar(out, 0, '*', true) != kNotFound) return StrSlice::Err(kErrDataOutBound);
  return frame.Return(out.ok() ? FitToWidth(type, out, w) : out);
}

ErrCode SetField(uint8_t file, uint16_t field, StrSlice value) {
  ErrCode rc = CheckFileField(file, field);
  if (rc == kOk && Buffer(file) == nullptr) rc = kErrFileNotInit;
  if (rc != kOk) return NoteBufferFld(rc);
  StackFrame frame;
  StrSlice stored = FieldFormat(FieldType(file, field), FieldWidth(file, field), value);
  if (!stored.ok()) return NoteBufferFld(StrErr(stored));
  // Exactly FieldWidth bytes go to the current half only; the saved half stays as read, so
  // RecordChanged reports the edit.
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
  // With key fields of widths 3 and 5, "ABCDEFG" puts "ABC" in the first field and "DEFG"
  // formatted to 5 in the second. A shorter value leaves the later key fields untouched;
  // characters past the last field are dropped.
  for (uint16_t i = 0; i < fields.count && at < value.len; i++) {
    uint16_t width = FieldWidth(file, fields.fields[i]);
    uint16_t n = static_cast<uint16_t>(value.len - at < width ? value.len - at : width);
    ErrCode rc = SetField(file, fields.fields[i], StrSlice(value.text + at, n));
    if (rc != kOk) return rc;
    at = static_cast<uint16_t>(at + n);
  }
  return kOk;
}

StrSlice CurrentKeyValue(uint8_t file, uint16_t key) {
  return KeyFromRecord(file, key, RecordText(file, kRecordCurrent));
}

ErrCode SeedFromKey(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  if ((flags & 1) == 0) return kOk;
  // Mode 0 blanks the record without the deleted mark, so only the key fields end up filled.
  ErrCode rc = ClearRecord(file, 0);
  if (rc != kOk) return rc;
  return PutKeyValue(file, key, value);
}

}  // namespace gestor

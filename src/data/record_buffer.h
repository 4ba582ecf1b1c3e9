// Record buffers: per data file one text of twice the record length, the
// current record (what is edited and written) followed by the saved record
// (the image as last read). A buffer of any other length is not initialised
// and every access gives 169. Buffers live from RecordBuffersInit to
// RecordBuffersDone; RecordText views stay valid until the buffer is next
// initialised.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

enum RecordPart : uint8_t { kRecordCurrent = 1, kRecordSaved = 2, kRecordWhole = 3 };
inline constexpr char kDeletedMark = 27;   // first byte of a deleted record
inline constexpr int kClearDeleted = 2;    // ClearRecord mode: leave the mark

// Whether a record image in a data file holds no record: it starts with the
// deleted mark, or it is NUL bytes only (a hole, never written: a write past
// the end of the file leaves one before it). Holes are free records as they
// stand; no mark is written into them.
bool RecordIsFree(StrSlice image);

void RecordBuffersInit();
void RecordBuffersDone();

// Sets the buffer to 2 x RecordLength spaces.
ErrCode InitRecordBuffer(uint8_t file);
bool RecordBufferReady(uint8_t file);
// Spaces over the whole buffer; mode kClearDeleted puts the deleted mark
// first.
ErrCode ClearRecord(uint8_t file, int mode);
StrSlice RecordText(uint8_t file, uint8_t which);
// Writable bytes of a part, null when the buffer is not initialised.
char* RecordData(uint8_t file, uint8_t which);
// Overwrites the part from its start with `text`, cut to the part.
ErrCode SetRecordText(uint8_t file, uint8_t which, StrSlice text);
ErrCode SaveRecord(uint8_t file);
ErrCode RestoreRecord(uint8_t file);
bool RecordChanged(uint8_t file);

// The field's bytes in the current (1) or saved (2) record; error slice 168
// for an invalid file or field, 169 for a buffer not initialised.
StrSlice GetField(uint8_t file, uint16_t field, uint8_t which);
// Formats `value` for the field's type and width and writes it into the
// current record. Failures also note 151 for BufferFld.
ErrCode SetField(uint8_t file, uint16_t field, StrSlice value);
ErrCode SetFieldByRef(StrSlice refText, StrSlice value);
// `value` split over the key's fields in order, field width by field width,
// until it is used up.
ErrCode PutKeyValue(uint8_t file, uint16_t key, StrSlice value);
// The value of `key` in the current record (KeyFromRecord), pushed.
StrSlice CurrentKeyValue(uint8_t file, uint16_t key);
// With flags value 1: clears the record and puts `value` into the fields of
// `key` (the file's current key). Otherwise nothing.
ErrCode SeedFromKey(uint8_t file, uint16_t key, StrSlice value, uint16_t flags);

// The stored form of `value` in a field of `type` and `width`, pushed;
// error slice 168 when a number's integer digits do not fit.
StrSlice FieldFormat(char type, uint16_t width, StrSlice value);

}  // namespace gestor

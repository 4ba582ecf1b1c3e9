// Streams: a table of 40 numbered file slots over the host's buffered file
// streams, with line reading and whole-file helpers.
//
// Slots 0..2 are standard input, output and error and are never closed;
// files take the lowest free slot from 3. A slot number is the handle every
// operation takes. The table lives from StreamsInit to StreamsDone (which
// closes every file slot).
//
// Positions are 32-bit byte offsets; kStreamHere (reading) and kStreamEnd
// (writing) stand for the current position and the end, so that no real
// offset, 65535 included, is taken for a marker. Counts and results are
// 16-bit; kStreamFail (0xFFFF) is failure or end of file.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kStreamSlots = 40;
inline constexpr uint16_t kStreamFail = 0xFFFF;
inline constexpr uint16_t kStreamLine = 0xFFFF;        // count: one line
inline constexpr uint32_t kStreamHere = 0xFFFFFFFFu;   // position: current
inline constexpr uint32_t kStreamEnd = 0xFFFFFFFFu;    // position: the end
inline constexpr uint16_t kMaxStreamName = 384;

// Open flags.
inline constexpr uint16_t kStreamCreate = 1;    // (documents intent; missing files are
                                                // created unless kStreamReadOnly)
inline constexpr uint16_t kStreamTruncate = 2;  // mode "w"
inline constexpr uint16_t kStreamAppend = 4;    // mode "a"
inline constexpr uint16_t kStreamReadOnly = 8;  // no "+", never created
inline constexpr uint16_t kStreamDeferred = 0x40;  // writes wait in the stream's buffer (below)
inline constexpr uint16_t kStreamQuiet = 0x80;  // errors not recorded

void StreamsInit();
void StreamsDone();

// Slot, or kStreamFail: 163 for an empty name or one of 384 bytes or more,
// 168 when no slot is free, 164 when the file cannot be opened. Errors are
// recorded for Streams with the name as incident unless kStreamQuiet.
uint16_t StreamOpen(StrSlice name, uint16_t flags);
// Closes a file slot (others are left alone). 0; kErrDiskIo when the last
// buffered bytes could not be written.
ErrCode StreamClose(uint16_t slot);
bool StreamValid(uint16_t slot);

// Reads `count` bytes (or one line when count is kStreamLine) from
// `position` into buffer[0..capacity). Gives the bytes read, kStreamFail at
// end of file or when a line does not fit the buffer.
// REQUIRES: count <= capacity unless count is kStreamLine.
uint16_t StreamRead(uint16_t slot, uint32_t position, uint16_t count, char* buffer,
                    uint16_t capacity);
// Reads the next line, without its line break, into buffer[0..capacity).
// 0 and its length; 127 at the end of the file (or on a slot that is not
// open); 146 when the line does not fit: it is skipped whole, so that a
// reader can report it and the next read starts on the next line.
ErrCode StreamReadLine(uint16_t slot, char* buffer, uint16_t capacity, uint16_t* len);
// Writes `data` at `position` (kStreamEnd: at the end). Gives data.len, or
// kStreamFail after a short write. The bytes reach the operating system
// before it returns, unless the slot was opened with kStreamDeferred: then
// they wait in the stream's buffer until it fills, or a read, seek, size,
// sync, cut or the close of the slot (whose result then reports a failure
// to write them). Other slots and processes see them only after that.
uint16_t StreamWrite(uint16_t slot, uint32_t position, StrSlice data);
// 0, or 130.
ErrCode StreamSeek(uint16_t slot, uint32_t position);
// Length of the file (0xFFFFFFFF for slots 0..2); the position is kept.
uint32_t StreamSize(uint16_t slot);
bool StreamAtEnd(uint16_t slot);
// Pushes what was written to the host's disk. 0, or 130.
ErrCode StreamSync(uint16_t slot);
// Cuts the file to `size` bytes. 0, or 130 (also for slots 0..2).
ErrCode StreamTruncate(uint16_t slot, uint32_t size);

// Bytes of a named file from `position` (count 0xFFFF: to the end), pushed on
// StrStack; 145 when the stack lacks room, 164 when the file is missing.
StrSlice ReadFileText(StrSlice name, uint32_t position, uint16_t count);
// Opens (creating), writes at `position` (kStreamEnd: at the end; -2: delete
// the file first and write at 0), closes. 0, or 131 on a short write.
inline constexpr int64_t kWriteReplace = -2;
ErrCode WriteFileText(StrSlice name, int64_t position, StrSlice data);
// Length of a named file, 0 when it cannot be opened.
uint32_t FileSize(StrSlice name);
// 0, or 148 when the platform refuses.
ErrCode DeleteFile(StrSlice name);
// 0, or 0xFFFF.
uint16_t RenameFile(StrSlice oldName, StrSlice newName);

}  // namespace gestor

// Stream slots over host FILE streams.
#include "base/streams.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/errors.h"
#include "platform/files.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint16_t kFirstFileSlot = 3;
constexpr uint16_t kPiece = 512;

// Where a file slot's stream stands after the last transfer, when it is
// known: a transfer that goes on in the same direction from there needs no
// seek. A seek costs a system call and drops the read buffer, so records
// read one after the other would each cost a read of the disk.
//
// A read elsewhere is taken straight from the file (one system call for the
// bytes asked, the stream untouched), unless it goes on where the last such
// read ended: reads that follow one another return to the buffered stream.
//
// Appends one after the other (a device printing line by line) leave the
// stream at the end they made, so only the first of a run looks for the end.
enum class Last : uint8_t { kUnknown, kRead, kWrite, kAppend };
constexpr uint64_t kNoDirect = ~uint64_t{0};

struct Track {
  Last last = Last::kUnknown;
  uint64_t at = 0;
  uint64_t direct = kNoDirect;   // where the last read straight from the file ended
};

struct StreamState {
  std::FILE* files[kStreamSlots] = {};
  Track track[kStreamSlots];
  bool deferred[kStreamSlots] = {};   // opened with kStreamDeferred
};

StreamState g_streams;

std::FILE* SlotFile(uint16_t slot) {
  if (slot >= kStreamSlots) return nullptr;
  if (slot == 0) return stdin;
  if (slot == 1) return stdout;
  if (slot == 2) return stderr;
  return g_streams.files[slot];
}

ErrCode Fail(uint16_t flags, ErrCode code, StrSlice name) {
  if ((flags & kStreamQuiet) == 0) IgnoreResult(ErrFail(kModStreams, code, name));
  return code;
}

// Positions the stream for the next transfer in direction `next`; also the
// switch between reading and writing that buffered streams require. The
// slot's track is left unknown for the transfer to set.
bool Place(uint16_t slot, std::FILE* f, uint32_t position, Last next) {
  Track* t = slot >= kFirstFileSlot && slot < kStreamSlots ? &g_streams.track[slot] : nullptr;
  if (t != nullptr) {
    const bool goesOn = t->last == next && t->at == position && position != kStreamHere;
    t->last = Last::kUnknown;
    if (goesOn) return true;
  }
  if (position == kStreamHere) return std::fseek(f, 0, SEEK_CUR) == 0;
  return std::fseek(f, static_cast<long>(position), SEEK_SET) == 0;
}

// Notes where a transfer of `count` bytes from `position` left the stream.
void Moved(uint16_t slot, uint32_t position, uint32_t count, Last last) {
  if (slot < kFirstFileSlot || slot >= kStreamSlots || position == kStreamHere) return;
  g_streams.track[slot] = Track{last, static_cast<uint64_t>(position) + count};
}

void Forget(uint16_t slot) {
  if (slot >= kFirstFileSlot && slot < kStreamSlots) g_streams.track[slot] = Track{};
}

// Positions the stream at the end of the file for an append; the track is
// left unknown for the transfer to set.
bool PlaceAtEnd(uint16_t slot, std::FILE* f) {
  if (slot >= kFirstFileSlot && slot < kStreamSlots) {
    const bool goesOn = g_streams.track[slot].last == Last::kAppend;
    Forget(slot);
    if (goesOn) return true;
  }
  return std::fseek(f, 0, SEEK_END) == 0;
}

// Reads `count` bytes at `position` straight from the file when that is the
// cheaper way (above); false when the stream should read them.
bool ReadDirect(uint16_t slot, std::FILE* f, uint32_t position, uint16_t count, char* buffer, uint16_t* done) {
  if (slot < kFirstFileSlot || slot >= kStreamSlots || position == kStreamHere || __fpending(f) > 0) return false;
  Track& t = g_streams.track[slot];
  if ((t.last == Last::kRead && t.at == position) || t.direct == position) return false;
  const int fd = ::fileno(f);
  *done = 0;
  while (*done < count) {
    const ssize_t got = ::pread(fd, buffer + *done, count - *done, static_cast<off_t>(position) + *done);
    if (got <= 0) break;
    *done = static_cast<uint16_t>(*done + got);
  }
  t.direct = static_cast<uint64_t>(position) + *done;
  return true;
}

// One line, without its line break, into buffer[0..capacity): kOk and its
// length; kErrNoData at the end of the file; kErrStringTooLong when the line
// does not fit (or would read as kStreamFail), its rest then skipped so that
// the next read starts on the next line.
ErrCode ReadLine(std::FILE* f, char* buffer, uint16_t capacity, uint16_t* len) {
  const uint32_t room = capacity < kStreamFail ? capacity : kStreamFail - 1u;
  uint32_t n = 0;
  *len = 0;
  int c = std::getc(f);
  if (c == EOF) return kErrNoData;
  bool fits = true;
  while (c != EOF && c != '\r' && c != '\n') {
    if (n < room) {
      buffer[n++] = static_cast<char>(c);
    } else {
      fits = false;
    }
    c = std::getc(f);
  }
  if (c == '\r') {
    int next = std::getc(f);
    if (next != '\n' && next != EOF) std::ungetc(next, f);
  } else if (c == EOF && fits && n == 1 && buffer[0] == '\x1A') {
    return kErrNoData;   // end-of-text mark
  }
  if (!fits) return kErrStringTooLong;
  *len = static_cast<uint16_t>(n);
  return kOk;
}

}  // namespace

void StreamsInit() { g_streams = StreamState{}; }

void StreamsDone() {
  for (uint16_t i = kFirstFileSlot; i < kStreamSlots; i++) IgnoreResult(StreamClose(i));
}

uint16_t StreamOpen(StrSlice name, uint16_t flags) {
  if (!name.ok() || name.len == 0 || name.len >= kMaxStreamName) {
    IgnoreResult(Fail(flags, kErrData, name.ok() ? name : StrSlice()));
    return kStreamFail;
  }
  if (name.len == 3 && std::memcmp(name.text, "CON", 3) == 0) {
    return (flags & 0x1F) == kStreamTruncate ? 1 : 0;
  }
  uint16_t slot = kFirstFileSlot;
  while (slot < kStreamSlots && g_streams.files[slot] != nullptr) slot++;
  if (slot == kStreamSlots) {
    IgnoreResult(Fail(flags, kErrDataOutBound, name));
    return kStreamFail;
  }
  std::string mode = (flags & kStreamTruncate) != 0 ? "w" : (flags & kStreamAppend) != 0 ? "a" : "r";
  mode += "b";
  if ((flags & kStreamReadOnly) == 0) mode += "+";
  std::FILE* f = PlatFileOpen(name, mode.c_str());
  // Only a missing file is created: "w+" over one that merely refused the
  // mode would empty it.
  if (f == nullptr && (flags & kStreamReadOnly) == 0 && FileAttributes(name) == kAttrInvalid) {
    std::FILE* made = PlatFileOpen(name, "w+b");
    if (made != nullptr) {
      std::fclose(made);
      f = PlatFileOpen(name, mode.c_str());
    }
  }
  if (f == nullptr) {
    IgnoreResult(Fail(flags, kErrFileNotFound, name));
    return kStreamFail;
  }
  g_streams.files[slot] = f;
  g_streams.deferred[slot] = (flags & kStreamDeferred) != 0;
  Forget(slot);
  return slot;
}

ErrCode StreamClose(uint16_t slot) {
  if (slot < kFirstFileSlot || slot >= kStreamSlots || g_streams.files[slot] == nullptr) return kOk;
  const int closed = std::fclose(g_streams.files[slot]);
  g_streams.files[slot] = nullptr;
  g_streams.deferred[slot] = false;
  Forget(slot);
  return closed == 0 ? kOk : kErrDiskIo;
}

bool StreamValid(uint16_t slot) { return SlotFile(slot) != nullptr; }

uint16_t StreamRead(uint16_t slot, uint32_t position, uint16_t count, char* buffer,
                    uint16_t capacity) {
  std::FILE* f = SlotFile(slot);
  if (f == nullptr || buffer == nullptr) return kStreamFail;
  assert(count <= capacity || count == kStreamLine);
  if (count != kStreamLine && count > capacity) return kStreamFail;
  uint16_t done = 0;
  if (count != kStreamLine && ReadDirect(slot, f, position, count, buffer, &done)) {
    return done == 0 && count > 0 ? kStreamFail : done;
  }
  if (!Place(slot, f, position, Last::kRead)) return kStreamFail;
  if (count == kStreamLine) {
    uint16_t len = 0;
    return ReadLine(f, buffer, capacity, &len) == kOk ? len : kStreamFail;
  }
  while (done < count) {
    size_t want = count - done < kPiece ? count - done : kPiece;
    size_t got = std::fread(buffer + done, 1, want, f);
    done = static_cast<uint16_t>(done + got);
    if (got < want) break;
  }
  if (done == count) Moved(slot, position, done, Last::kRead);   // a short read leaves it unknown
  if (done == 0 && count > 0) return kStreamFail;
  return done;
}

uint16_t StreamWrite(uint16_t slot, uint32_t position, StrSlice data) {
  std::FILE* f = SlotFile(slot);
  if (f == nullptr || !data.ok()) return kStreamFail;
  const bool append = position == kStreamEnd;
  if (!(append ? PlaceAtEnd(slot, f) : Place(slot, f, position, Last::kWrite))) return kStreamFail;
  uint16_t done = 0;
  while (done < data.len) {
    size_t want = data.len - done < kPiece ? data.len - done : kPiece;
    size_t put = std::fwrite(data.text + done, 1, want, f);
    done = static_cast<uint16_t>(done + put);
    if (put < want) return kStreamFail;
  }
  if (!g_streams.deferred[slot] && std::fflush(f) != 0) return kStreamFail;
  if (append) {
    if (slot >= kFirstFileSlot && slot < kStreamSlots) g_streams.track[slot].last = Last::kAppend;
  } else {
    Moved(slot, position, done, Last::kWrite);
  }
  return done;
}

ErrCode StreamReadLine(uint16_t slot, char* buffer, uint16_t capacity, uint16_t* len) {
  *len = 0;
  std::FILE* f = SlotFile(slot);
  if (f == nullptr || buffer == nullptr || !Place(slot, f, kStreamHere, Last::kRead)) return kErrNoData;
  return ReadLine(f, buffer, capacity, len);
}

ErrCode StreamSeek(uint16_t slot, uint32_t position) {
  std::FILE* f = SlotFile(slot);
  if (f == nullptr || position == kStreamHere || !Place(slot, f, position, Last::kUnknown)) return kErrDiskIo;
  return kOk;
}

uint32_t StreamSize(uint16_t slot) {
  if (slot < kFirstFileSlot) return 0xFFFFFFFFu;
  std::FILE* f = SlotFile(slot);
  if (f == nullptr) return 0;
  // Asked of the open file, the stream untouched: bytes still in its buffer
  // go first.
  if (__fpending(f) > 0 && std::fflush(f) != 0) return 0;
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}

bool StreamAtEnd(uint16_t slot) {
  std::FILE* f = SlotFile(slot);
  if (f == nullptr) return true;
  long here = std::ftell(f);
  return here < 0 || static_cast<uint32_t>(here) >= StreamSize(slot);
}

ErrCode StreamSync(uint16_t slot) {
  std::FILE* f = SlotFile(slot);
  if (f == nullptr) return kErrDiskIo;
  if (std::fflush(f) != 0) return kErrDiskIo;
  if (slot >= kFirstFileSlot && ::fsync(::fileno(f)) != 0) return kErrDiskIo;
  return kOk;
}

ErrCode StreamTruncate(uint16_t slot, uint32_t size) {
  std::FILE* f = slot >= kFirstFileSlot ? SlotFile(slot) : nullptr;
  if (f == nullptr || std::fflush(f) != 0) return kErrDiskIo;
  Forget(slot);   // nothing read before the cut may be taken for what follows
  if (::ftruncate(::fileno(f), static_cast<off_t>(size)) != 0) return kErrDiskIo;
  return kOk;
}

StrSlice ReadFileText(StrSlice name, uint32_t position, uint16_t count) {
  uint16_t slot = StreamOpen(name, kStreamReadOnly);
  if (slot == kStreamFail) return StrSlice::Err(kErrFileNotFound);
  uint32_t size = StreamSize(slot);
  uint32_t avail = size > position ? size - position : 0;
  uint32_t want = count == 0xFFFF ? avail : (count < avail ? count : avail);
  if (want > 0xFFFE) want = 0xFFFE;
  if (StackPush(static_cast<uint16_t>(want)) != kOk) {
    IgnoreResult(StreamClose(slot));
    return StrSlice::Err(kErrOutOfMemory);
  }
  char* out = StackTopData();
  uint16_t got = want == 0 ? 0 : StreamRead(slot, position, static_cast<uint16_t>(want), out,
                                              static_cast<uint16_t>(want));
  IgnoreResult(StreamClose(slot));
  if (got == kStreamFail) got = 0;
  return StrSlice(out, got);
}

ErrCode WriteFileText(StrSlice name, int64_t position, StrSlice data) {
  if (position == kWriteReplace) {
    IgnoreResult(DeleteFile(name));
    position = 0;
  }
  uint16_t slot = StreamOpen(name, kStreamCreate);
  if (slot == kStreamFail) return kErrFileIo;
  uint32_t at = position < 0 ? kStreamEnd : static_cast<uint32_t>(position);
  uint16_t put = data.len == 0 ? 0 : StreamWrite(slot, at, data);
  const ErrCode sync = StreamSync(slot);
  const ErrCode closed = StreamClose(slot);
  return put != data.len || sync != kOk || closed != kOk ? kErrFileIo : kOk;
}

uint32_t FileSize(StrSlice name) {
  uint16_t slot = StreamOpen(name, kStreamReadOnly | kStreamQuiet);
  if (slot == kStreamFail) return 0;
  uint32_t size = StreamSize(slot);
  IgnoreResult(StreamClose(slot));
  return size;
}

ErrCode DeleteFile(StrSlice name) { return PlatFileDelete(name) ? kOk : kErrFeatureRemoved; }

uint16_t RenameFile(StrSlice oldName, StrSlice newName) { return FileRename(oldName, newName) ? 0 : 0xFFFF; }

}  // namespace gestor

// Numbered sections of the definition files.
#include "base/sections.h"

#include <memory>

#include "base/environment.h"
#include "base/folders.h"
#include "base/streams.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/findings.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// Longest definition-file line the section reader takes.
constexpr uint16_t kSectionLineMax = 0xFFFF;

// Key and text layout of a line kind: key start, key width, text start and
// characters not counted in the text.
struct LineLayout {
  uint16_t key_start, key_width, text_start, removed;
};
LineLayout LayoutOf(uint16_t kind) {
  switch (kind) {
    case kLineParams: return {0, 2, 3, 3};
    case kLineScreen: return {1, 2, 3, 4};
    case kLineHelpLong: return {0, 4, 5, 5};
    case kLineRelup: return {0, 2, 2, 2};
    case kLineKey5: return {0, 5, 0, 0};
    default: return {0, 0, 0, 0};
  }
}

struct SectionsState {
  ErrCode error = kOk;   // of the last SectionRead
};
SectionsState g_sections;

}  // namespace

// --- Sections ------------------------------------------------------------------------

SectionLine SectionLineSplit(StrSlice line, uint16_t kind) {
  const LineLayout lay = LayoutOf(kind);
  SectionLine out{0, StrSlice()};
  if (lay.key_width != 0) {
    char key[8];
    const uint16_t have = line.len > lay.key_start ? static_cast<uint16_t>(line.len - lay.key_start) : 0;
    const uint16_t width = have < lay.key_width ? have : lay.key_width;
    for (uint16_t i = 0; i < width; i++) {
      const char c = line.text[lay.key_start + i];
      key[i] = c == ' ' ? '0' : c;
    }
    out.key = StrToInt(StrSlice(key, width));
  }
  if (line.len > lay.removed && line.len > lay.text_start) {
    out.text = StrSlice(line.text + lay.text_start, static_cast<uint16_t>(line.len - lay.removed));
  }
  return out;
}

namespace {

// Takes the entries of `group` from `before` on back off.
void DropFrom(uint16_t group, uint16_t before) {
  while (DynCount(group) > before) {
    if (DynDelete(group, static_cast<uint16_t>(DynCount(group) - 1)) != kOk) break;
  }
}

// The file as the section reader opens it: as named, then, for a name
// without a folder, in the data folders. kStreamFail when neither opens.
uint16_t SectionOpen(StrSlice file, StrSlice* opened) {
  *opened = file;
  uint16_t slot = StreamOpen(file, kStreamReadOnly | kStreamQuiet);
  if (slot == kStreamFail && PathPart(file, kPartDrive | kPartFolder).len == 0) {
    const StrSlice path = FolderSearch(EnvGet(kEnvDataFolders), file);
    if (path.len != 0) slot = StreamOpen(path, kStreamReadOnly | kStreamQuiet);
    if (slot != kStreamFail) *opened = path;
  }
  return slot;
}

}  // namespace

ErrCode SectionWalk(StrSlice file, uint16_t kind, const SectionVisit& visit) {
  if (!file.ok() || file.len == 0) return kErrFileNotFound;
  StackFrame frame;
  StrSlice opened;
  const uint16_t slot = SectionOpen(file, &opened);
  if (slot == kStreamFail) return kErrFileNotFound;
  std::unique_ptr<char[]> buffer(new char[kSectionLineMax]);
  ErrCode rc = kOk;
  for (uint32_t line_no = 1;; line_no++) {
    uint16_t n = 0;
    rc = StreamReadLine(slot, buffer.get(), kSectionLineMax, &n);
    if (rc == kErrNoData) {
      rc = kOk;
      break;
    }
    if (rc == kOk) rc = visit(line_no, SectionLineSplit(StrSlice(buffer.get(), n), kind));
    if (rc == kOk) continue;
    // A line too long or a visit that fails: the reader stops and says
    // where, rather than hand on a section cut short.
    rc = ErrFail(kModStreams, rc,
                 StrFormat(static_cast<uint16_t>(file.len + 32), "%s (line %u)", StrCString(file),
                           static_cast<unsigned>(line_no)));
    FindingReport(FindingLevel::kError, opened, line_no, rc, "the line cannot be read");
    break;
  }
  IgnoreResult(StreamClose(slot));
  return rc;
}

uint16_t SectionRead(StrSlice file, uint16_t kind, uint16_t number, uint16_t group) {
  const uint16_t before = DynCount(group);
  uint16_t count = 0;
  const ErrCode rc = SectionWalk(file, kind, [&](uint32_t, const SectionLine& line) -> ErrCode {
    if (line.key != static_cast<int16_t>(number)) return kOk;
    const ErrCode pushed = count == kSectionFail - 1 ? kErrStrOutBound : DynPush(group, line.text);
    if (pushed == kOk) {
      count++;
    } else {
      // A section too big for its group: the lines pushed go before the
      // walk says where, since a group that filled the block leaves no room
      // for the words.
      DropFrom(group, before);
    }
    return pushed;
  });
  g_sections.error = rc;
  if (rc == kOk) return count;
  DropFrom(group, before);
  return kSectionFail;
}

ErrCode SectionError() { return g_sections.error; }

ErrCode SectionParams(StrSlice file, uint16_t kind, uint16_t number) {
  StackFrame frame;
  const uint16_t before = DynCount(kDynFileLines);
  const uint16_t count = SectionRead(file, kind, number, kDynFileLines);
  if (count == kSectionFail) {
    // The queue may hold lines of others: drop only what this read added.
    while (DynCount(kDynFileLines) > before) IgnoreResult(DynDelete(kDynFileLines, before));
    return kSectionFail;
  }
  StrSlice joined;
  for (uint16_t i = 0; i < count && joined.ok(); i++) {
    const StrSlice line = DynGet(kDynFileLines, before);
    joined = i == 0 ? StrCopy(line) : StrConcat(StrConcat(joined, ":"), line);
    IgnoreResult(DynDelete(kDynFileLines, before));
  }
  while (DynCount(kDynFileLines) > before) IgnoreResult(DynDelete(kDynFileLines, before));
  if (!joined.ok()) return ErrFail(kModStreams, StrErr(joined), file);
  return DynPush(kDynDefParams, joined);
}

uint16_t SectionInclude(StrSlice file, uint16_t n) {
  for (uint16_t i = 0; i < n && DynCount(kDynFileLines) != 0; i++) IgnoreResult(DynPop(kDynFileLines));
  return SectionRead(file, kLineWhole, 0, kDynFileLines);
}

// --- Definition files -----------------------------------------------------------------

StrSlice DefFileName(StrSlice base, uint16_t kind) { return NameOfKind(base, kind); }

StrSlice DefFolder() { return StrTrimBlanks(ListItem(EnvGet(kEnvDataFolders), ',', 1)); }

StrSlice DefFilePath(StrSlice base, uint16_t kind) {
  if (!base.ok() || base.len == 0) return base;
  StackFrame frame;
  return frame.Return(PathJoin(DefFolder(), DefFileName(base, kind)));
}

}  // namespace gestor

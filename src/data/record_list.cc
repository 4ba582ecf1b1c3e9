// The record list of document searches.
#include "data/record_list.h"

#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint16_t kSlotLocateCondition = 11;   // group 9: the current search condition
constexpr uint16_t kNextRecord = 0x12;

struct RecordList {
  std::vector<uint32_t> numbers;
};

RecordList g_list;

}  // namespace

uint16_t RecordLocate(uint8_t file, uint16_t code, StrSlice condition, StrSlice bound, LocateEach each) {
  StackFrame frame;
  // The condition is kept where other parts of the engine can see what the
  // running search asks for.
  IgnoreResult(DynSet(kDynMessages, kSlotLocateCondition, condition));
  return FileLocate(file, code, condition, bound, each, nullptr);
}

ErrCode RecordListBuild(uint8_t file, uint16_t key, StrSlice first, StrSlice bound, uint16_t max,
                        StrSlice condition) {
  if (KeyParts(file, key).partCount == 0) return kErrData;
  SelectKey(file, key);
  StackFrame frame;
  const std::string kept = RecordText(file, kRecordWhole).str();
  g_list.numbers.clear();
  ErrCode status = FileFind(file, key, first, kFindReadNext);
  for (bool first_pass = true; g_list.numbers.size() < max && status < kStatusEnd; first_pass = false) {
    // The record found is tested as it is; later ones are moved to first.
    if (!first_pass && (status = LocateMove(file, kNextRecord, bound)) != kOk) break;
    status = RecordLocate(file, kNextRecord, condition, bound, LocateEach{});
    if (status == kStatusFound) g_list.numbers.push_back(FileRecordNumber(file));
  }
  if (g_list.numbers.empty()) {
    IgnoreResult(SetRecordText(file, kRecordWhole, StrOf(kept)));
    return status >= kErrCancelled ? status : kStatusEnd;
  }
  FileCtrl(file)->words[kCtrlStatus] = kStatusFound;
  return kOk;
}

uint16_t RecordListCount(uint8_t) { return static_cast<uint16_t>(g_list.numbers.size()); }

ErrCode RecordListRead(uint8_t file, uint8_t target, uint16_t i) {
  if (i >= g_list.numbers.size()) return kErrDataOutBound;
  return ReadRecord(file, g_list.numbers[i], target);
}

void RecordListRelease(uint8_t) { std::vector<uint32_t>().swap(g_list.numbers); }

}  // namespace gestor

// Built-in functions over lists, parameters, accumulators and sorted lists.
#include "base/record_actions.h"
#include "expr/builtin_args.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/sort_lists.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

constexpr char kAccumArray[] = "_#(";

// With a text first argument, CLS clears the array, DIM selects accumulator 0, and any other text
// is looked up in the system accumulator name list, where its 1-based position minus one is the
// selector. A number is the selector itself. The result is the element at selector plus the second
// argument, e.g. the third listed name with offset 2 reads element 4.
ErrCode FnAccum(const FuncCall& call) {
  Args a;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  int32_t offset = 0, third = 0, sel = 0;
  if (rc == kOk) rc = a.Int(1, 0, &offset);
  if (rc == kOk) rc = a.Int(2, 0, &third);
  if (rc != kOk) return rc;
  if (a.IsText(0)) {
    switch (ListPos("CLS,DIM", a.a[0].text, ',')) {
      case 1: {
        const ArrayDesc* d = ArrayFind(kAccumArray);
        if (d != nullptr) {
          const char zero[4] = {0, 0, 0, 0};
          // CLS writes four zero bytes per element from index third (a negative third counts as 0)
          // up to end. An offset of 0 or less means the array's whole count, and a missing array
          // skips the fill but still pushes 0.
          uint16_t end = offset <= 0 ? d->count : static_cast<uint16_t>(offset);
          rc = ArrayFill(kAccumArray, StrSlice(zero, 4), static_cast<uint16_t>(third < 0 ? 0 : third),
                         end);
          if (rc != kOk) return rc;
        }
        return PushInt(0);
      }
      case 2:
        sel = 0;
        break;
      default: {
        uint16_t pos = ListPos(SysTextGet(kSysTextAcumX), a.a[0].text, ',');
        // A name not in the list pushes 0 without creating the accumulators.
        if (pos == 0) return PushInt(0);
        sel = pos - 1;
      }
    }
  } else {
    rc = a.Int(0, 0, &sel);
    if (rc != kOk) return rc;
  }
  // The array is ensured only here, so CLS and unknown names return before it is created.
  rc = AccumEnsure();
  if (rc != kOk) return rc;
  const int16_t sub = static_cast<int16_t>(sel + offset);
  return ArrayRead(kAccumArray, &sub, 1);
}

ErrCode FnTextLen(const FuncCall& call) {
  Args a;
  StrSlice t;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &t);
  return rc == kOk ? PushInt(t.len) : rc;
}

// One argument counts the comma items, with empty text counting 0. Two give the word's 1-based
// position. With a text third list, the item at that position is returned as a number: B in A,B,C
// with 10,20,30 gives 20, and an absent word gives 0. Otherwise the second argument, as a whole
// number, goes to RangeFind.
ErrCode FnParmNum(const FuncCall& call) {
  Args a;
  StrSlice list, word;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &list);
  if (rc == kOk && a.n >= 2) rc = a.TextOrNum(1, StrSlice(), &word);
  if (rc != kOk) return rc;
  switch (a.n) {
    case 1:
      return PushInt(list.empty() ? 0 : ListCount(list, ','));
    case 2:
      return PushInt(ListPos(list, word, ','));
    default:
      break;
  }
  if (a.IsText(2)) {
    const uint16_t pos = ListPos(list, word, ',');
    if (pos == 0) return PushInt(0);
    return FixedPush(TextToFixed(ListItem(a.a[2].text, ',', pos), Precis()));
  }
  int32_t value = 0;
  if (a.IsText(1)) {
    // A text second argument is converted at the current precision, then divided by the precision
    // scale to give a whole number.
    value = static_cast<int32_t>(FixedDiv(TextToFixed(word, Precis()), PrecisScale()));
  } else {
    rc = a.Long(1, 0, &value);
    if (rc != kOk) return rc;
  }
  return PushInt(RangeFind(list, value));
}

// Returns item n split on the character whose code is sep, a comma (44) by default. A missing or
// non-positive n pushes an empty entry.
ErrCode FnParmText(const FuncCall& call) {
  Args a;
  StrSlice list;
  int32_t n = -1, sep = 44;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &list);
  if (rc == kOk) rc = a.Int(1, -1, &n);
  if (rc == kOk) rc = a.Int(2, 44, &sep);
  if (rc != kOk) return rc;
  if (n <= 0) return StackPush(0);
  return PushText(ListItem(list, static_cast<char>(sep), static_cast<uint16_t>(n)));
}

// Groups from kDynFirstStack on are stacks: a value pushes onto them and a non-negative index
// reads the top. Other groups store the value at the index and read it back. A negative index pops
// that many stack entries, stopping when the stack is empty, and pushes an empty entry; for other
// groups it is an error when a value is given.
ErrCode FnDyn(const FuncCall& call) {
  Args a;
  StrSlice value;
  int32_t group = kDynReturnValue, index = 0;
  ErrCode rc = TakeArgs(call, 0, 3, &a);
  if (rc == kOk) rc = a.Int(0, kDynReturnValue, &group);
  if (rc == kOk) rc = a.Int(1, 0, &index);
  if (rc == kOk) rc = a.TextOrNum(2, StrSlice(), &value);
  if (rc != kOk) return rc;
  if (group < 0 || group >= kDynGroups) return kErrStrOutBound;
  const uint16_t g = static_cast<uint16_t>(group);
  const bool stack = g >= kDynFirstStack;
  if (a.n == 3) {
    rc = stack ? DynPush(g, value)
               : (index < 0 ? kErrStrOutBound : DynSet(g, static_cast<uint16_t>(index), value));
    if (rc != kOk) return rc;
  }
  if (index >= 0) return PushText(stack ? DynLast(g) : DynGet(g, static_cast<uint16_t>(index)));
  if (stack) {
    for (int32_t i = 0; i < -index && DynCount(g) > 0; i++) IgnoreResult(DynPop(g));
  }
  return StackPush(0);
}

// Text that matches none of the command names gives command 0, which sorts that text itself as a
// list. Commands 1 to 5 are NEW, ADD, MOVE, GET and KILL.
ErrCode FnSort(const FuncCall& call) {
  Args a;
  StrSlice first;
  ErrCode rc = TakeArgs(call, 1, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &first);
  if (rc != kOk) return rc;
  const uint16_t command = ListPos("NEW,ADD,MOVE,GET,KILL", first, ',');
  // Allowed argument counts, indexed by command: NEW takes 2 to 4, and ADD and MOVE take exactly
  // 3.
  static constexpr uint16_t kMin[] = {1, 2, 3, 3, 2, 2};
  static constexpr uint16_t kMax[] = {2, 4, 3, 3, 2, 2};
  if (a.n < kMin[command] || a.n > kMax[command]) return kErrSyntax;
  StrSlice handle, item;
  if (command >= 2) rc = a.Text(1, StrSlice(), &handle);
  if (rc == kOk && command >= 2 && command <= 3) rc = a.Text(2, StrSlice(), &item);
  if (rc != kOk) return rc;
  switch (command) {
    case 0: {
      int32_t options = 0;
      rc = a.Int(1, 0, &options);
      if (rc != kOk) return rc;
      return PushText(SortList(first, static_cast<uint8_t>(options)));
    }
    case 1: {
      int32_t size_a = 0, size_b = 0, options = 0;
      rc = a.Int(1, 0, &size_a);
      // The second size defaults to the first, and both must be positive.
      if (rc == kOk) rc = a.Int(2, size_a, &size_b);
      if (rc == kOk) rc = a.Int(3, 0, &options);
      if (rc != kOk) return rc;
      if (size_a <= 0 || size_b <= 0) return kErrSyntax;
      return PushText(SortNew(static_cast<uint16_t>(size_a), static_cast<uint16_t>(size_b),
                              static_cast<uint8_t>(options)));
    }
    case 2:
      return PushText(SortAdd(handle, item));
    case 3: {
      SortStep step;
      // MOVE accepts only the top, next, previous and bottom actions.
      switch (RecordActionCode(item)) {
        case kActTop: step = kSortFirst; break;
        case kActNext: step = kSortNext; break;
        case kActPrevious: step = kSortPrevious; break;
        case kActBottom: step = kSortLast; break;
        default: return kErrSyntax;
      }
      int16_t ier = 0;
      StrSlice moved = SortMove(handle, step, &ier);
      // kSysIer changes only when the move yields a text.
      if (moved.ok()) SysVarSet(kSysIer, ier);
      return PushText(moved);
    }
    case 4:
      return PushText(SortGet(handle));
    default:
      rc = SortKill(handle);
      return rc == kOk ? StackPushCopy("0") : rc;
  }
}

}  // namespace

void BuiltinsListsOpen() {
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncAccum, FnAccum},
      {kFuncTextLen, FnTextLen},
      {kFuncParmNum, FnParmNum},
      {kFuncParmText, FnParmText},
      {kFuncDyn, FnDyn},
      {kFuncSort, FnSort},
  };
  BuiltinsRegister(kEntries);
}

}  // namespace gestor

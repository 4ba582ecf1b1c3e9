// The variable store and the system variables.
#include "expr/variables.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "expr/evaluator.h"
#include "expr/formats.h"
#include "expr/var_names.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// The system variables in slot order, with their defaults.
constexpr char kSysIntList[] =
    "_AUXSTAT,_RELRES,_CURFIL,_CUREDFLD,_DEVHIG=24,_DEVWID=80,_DEVLIN,_DEVPOS,_DEVPAG,"
    "_CURROW,_STAT,_LASTKEY=4,_SGN,_UPSTAT=1,_IER,_SYSCOMPAT,_SQLSTK,_COUNT,_HCOUNT,"
    "_ADMSTAT,_COMPAT,_SCRSTAT,_LMAX,_LNUM,_LLST,_HNUM,_SAFE,_LB=128,_AUX,_KEYMAP,"
    "_SERIAL,_TRACE=1,_PRECIS=2,_BYEAR=2000,_BKYEAR=80,_DX,_INHND,_OUTHND,_DATE,_DOCST,"
    "_WMAXROW,_USER01,_USER02,_USER03";
// VarsInit assigns these in this order after the integer list, so on empty lists each name's slot
// follows its position, as the SysVar and SysText values expect.
constexpr char kSysTextList[] = "_ACUM$,_ACUMX$,_LTEXT$";

// The names after the leading dot, in the order TextConstant's switch reads them.
constexpr char kConstWords[] = "lf$,tab$,pchr$,null$";
// An array's name is kept in its list up to and including the open parenthesis, as ArrayAssign
// passes it.
constexpr char kAccumName[] = "_#(";
// Bounds both an array's element count and its total bytes.
constexpr uint16_t kMaxArrayBytes = 0xFFFF;

// Name-list slot of group 12 for a kind; 4 for kinds without a list.
uint16_t ListOfKind(int16_t kind) {
  // Invalid kinds get 4, which equals kVarNameLists, so every caller's list < kVarNameLists check
  // turns them away.
  switch (kind) {
    case kKindInt: return 0;
    case kKindNum: return 1;
    case kKindText: return 2;
    case kKindArray: return 3;
    default: return 4;
  }
}

ErrCode Note(ErrCode rc) {
  // Only error codes are recorded; rc is passed through so callers can wrap their return in Note.
  if (IsError(rc)) ErrNote(1, kModVarNmAssign, rc, 0);
  return rc;
}

ErrCode PushText(StrSlice s) { return StackPushCopy(s); }

// The value of one of the text constants .lf$ .tab$ .pchr$ .null$, or an
// error slice when `name` is not one.
StrSlice TextConstant(StrSlice name) {
  // A constant needs a leading dot and a second byte from 'A' up to 127; anything else is not a
  // constant.
  if (name.len < 2 || name[0] != '.' || name[1] < 'A' || name[1] > 127) {
    return StrSlice::Err(kErrNothing);
  }
  switch (ListPos(StrSlice(kConstWords), StrSub(name, 1), ',')) {
    case 1: return StrSlice("\r\n");
    case 2: return StrSlice("\t");
    case 3: return StrSlice("\\");
    // .null$ gives the empty text, which is a value, not an error.
    case 4: return StrSlice();
    default: return StrSlice::Err(kErrNothing);
  }
}

ScreenFieldResolver Resolver(StrSlice name) {
  // Only names beginning with "_" consult the screen-field hook; the hook found may be null, and
  // callers then use the store.
  if (name.len == 0 || name[0] != '_') return nullptr;
  return HookFind<kHookScreenField>();
}

// Array names beginning with "_" belong to a resolver nobody registers; only
// the accumulator array is the store's own.
bool ForeignArrayName(StrSlice name) {
  // "_#(" is exempt, so the accumulator array is read and written like any user array.
  return name.len > 0 && name[0] == '_' && !StrEq(name, StrSlice(kAccumName));
}

ArrayDesc* DescOf(uint16_t slot) {
  return static_cast<ArrayDesc*>(LocalGet(kListArrays, slot));
}

// Element kind an array name gives: "$" texts, "#" numbers, else integers.
int16_t ElemKindOfName(StrSlice name) {
  // "$" is tested before "#", so a name holding both gives text elements.
  if (StrFindChar(name, 0, '$', true) != kNotFound) return kKindText;
  if (StrFindChar(name, 0, '#', true) != kNotFound) return kKindNum;
  return kKindInt;
}

}  // namespace

// --- Names -------------------------------------------------------------------

int16_t VarKindOf(StrSlice name) {
  // The order decides mixed names: "@" anywhere makes a name invalid, and "(" wins over "$", so
  // "A$(" is an array (its text elements come from ElemKindOfName).
  if (StrFindChar(name, 0, '@', true) != kNotFound) return kKindInvalid;
  if (StrFindChar(name, 0, '(', true) != kNotFound) return kKindArray;
  if (StrFindChar(name, 0, '$', true) != kNotFound) return kKindText;
  if (StrFindChar(name, 0, '#', true) != kNotFound) return kKindNum;
  return kKindInt;
}

VarRef VarFind(StrSlice name) {
  // Invalid kinds keep kNoSlot without any lookup.
  VarRef ref{VarKindOf(name), kNoSlot};
  uint16_t list = ListOfKind(ref.kind);
  if (list >= kVarNameLists) return ref;
  ref.slot = VarNameFind(list, name);
  return ref;
}

uint16_t VarCreate(StrSlice name, int16_t kind) {
  uint16_t list = ListOfKind(kind);
  return list < kVarNameLists ? VarNameAdd(list, name) : kNoSlot;
}

// --- Scalars -------------------------------------------------------------------

uint16_t VarSlotBound(StrSlice name, int16_t kind, VarBinding* b) {
  // Any change to the names changes group 12's generation, so a cached slot is used only while the
  // names it was looked up in are unchanged.
  const uint32_t gen = DynGeneration(kDynVarNames);
  if (b != nullptr && b->gen == gen) return b->slot;
  const uint16_t list = ListOfKind(kind);
  const uint16_t slot = list < kVarNameLists ? VarNameFind(list, name) : kNoSlot;
  // kNoSlot is cached too; a later store adds the name and SlotToStore refreshes the binding.
  if (b != nullptr) *b = VarBinding{gen, slot};
  return slot;
}

ErrCode VarRead(StrSlice name) { return VarReadBound(name, VarKindOf(name), nullptr); }

ErrCode VarReadBound(StrSlice name, int16_t kind, VarBinding* binding) {
  // The hook answers kErrData for a name it does not own, and the read then falls through to the
  // store; any other error is returned as it stands.
  if (ScreenFieldResolver resolve = Resolver(name)) {
    StackFrame frame;
    StrSlice answer = resolve(name, kResolveRead);
    if (answer.ok()) {
      ErrCode rc;
      if (kind == kKindInt) {
        // An integer answer is scaled by 10^_PRECIS and wrapped to 32 bits: "7" at _PRECIS 2
        // pushes 700.
        rc = FixedPush(Wrap32(MulWrap(StrToInt(answer), PrecisScale())));
      } else if (kind == kKindNum) {
        rc = FixedPush(TextToFixed(answer, Precis()));
      } else {
        rc = PushText(answer);
      }
      if (rc != kOk) return rc;
      // The pushed value is handed back through the frame, so it stays on the stack when the frame
      // ends.
      frame.Return(StackTop());
      return kOk;
    }
    if (StrErr(answer) != kErrData) return StrErr(answer);
  }
  switch (kind) {
    case kKindInt:
    case kKindNum:
      // A name not in its list reads 0.
      return FixedPush(VarNumberBound(name, kind, binding, PrecisScale()));
    case kKindText: {
      StrSlice constant = TextConstant(name);
      // The constants always win: VarAssignBound never stores into a constant's name, so no
      // variable can shadow one.
      if (constant.ok()) return PushText(constant);
      return PushText(VarTextBound(name, binding));
    }
    default:
      return kErrSyntax;
  }
}

FixedNum VarNumberBound(StrSlice name, int16_t kind, VarBinding* binding, int64_t scale) {
  assert(kind == kKindInt || kind == kKindNum);
  const uint16_t slot = VarSlotBound(name, kind, binding);
  if (kind == kKindInt) {
    // Integer values live in the same list SysVarGet reads; 5 at scale 100 gives 500.
    const int64_t v = slot == kNoSlot ? 0 : SysVarGet(slot);
    return Wrap32(MulWrap(v, scale));
  }
  const void* item = slot == kNoSlot ? nullptr : LocalGet(kListNumValues, slot);
  FixedNum v = 0;
  // Numbers are 4-byte FixedNum items; a missing item reads 0.
  if (item != nullptr) std::memcpy(&v, item, 4);
  return v;
}

StrSlice VarTextBound(StrSlice name, VarBinding* binding) {
  const uint16_t slot = VarSlotBound(name, kKindText, binding);
  return slot == kNoSlot ? StrSlice() : DynGet(kDynVarValues, slot);
}

namespace {

// The slot of a scalar to store into, the name added when it is new; kNoSlot
// when the lists have no room.
uint16_t SlotToStore(StrSlice name, int16_t kind, VarBinding* binding) {
  uint16_t slot = VarSlotBound(name, kind, binding);
  if (slot == kNoSlot) {
    // VarCreate appends the name, so the new slot is the list's previous count; the binding takes
    // the generation after the add, so its next use skips the lookup.
    slot = VarCreate(name, kind);
    // The lists changed by this one name.
    if (binding != nullptr) *binding = VarBinding{DynGeneration(kDynVarNames), slot};
  }
  return slot;
}

// Copies a value into item `slot` of a value list, growing the list when
// the slot is new.
ErrCode StoreItem(uint16_t list, uint16_t slot, const void* value, uint16_t size) {
  // An existing item is overwritten in place only when the list's item size equals `size`;
  // otherwise LocalSet sets it, and a null from LocalSet means no memory.
  if (void* at = LocalGet(list, slot); at != nullptr && LocalCount(list, kLocalItemSize) == size) {
    std::memcpy(at, value, size);
    return kOk;
  }
  return LocalSet(list, slot, value, size) != nullptr ? kOk : kErrOutOfMemory;
}

// An integer keeps the rounded whole part at `scale`, a number the value
// itself.
ErrCode StoreNumber(uint16_t slot, int16_t kind, FixedNum value, int64_t scale) {
  if (kind == kKindInt) {
    // The narrowing keeps 16 bits, so a whole part above 32767 is not kept as it was.
    const auto v = static_cast<int16_t>(FixedDiv(value, scale));
    return StoreItem(kListIntValues, slot, &v, 2);
  }
  return StoreItem(kListNumValues, slot, &value, 4);
}

}  // namespace

ErrCode VarAssign(StrSlice name) { return VarAssignBound(name, VarKindOf(name), nullptr); }

ErrCode VarAssignNumberBound(StrSlice name, int16_t kind, VarBinding* binding, FixedNum value,
                             int64_t scale) {
  // "_" names are excluded because this path skips the screen-field hook; such names must go
  // through VarAssignBound.
  assert((kind == kKindInt || kind == kKindNum) && name.len > 0 && name[0] != '_');
  const uint16_t slot = SlotToStore(name, kind, binding);
  // kErrVarName means the name lists had no room for a new name.
  return Note(slot == kNoSlot ? kErrVarName : StoreNumber(slot, kind, value, scale));
}

ErrCode VarAssignBound(StrSlice name, int16_t kind, VarBinding* binding) {
  // The value is the top entry; releasing to value_mark - 1 at the end pops it on every path, the
  // hook's path included.
  const uint16_t value_mark = StackMark();
  assert(value_mark > 0);
  const StrSlice value = StackTop();
  ErrCode rc = kErrSyntax;
  bool done = false;
  if (ScreenFieldResolver resolve = Resolver(name)) {
    const uint16_t mark = StackMark();
    StrSlice answer = resolve(name, kResolveWrite);
    // The mark is taken above the value, so this drops only what the hook pushed and keeps the
    // value for the release at the end.
    StackRelease(mark);
    // An ok answer, or any error other than kErrData, ends the assignment with the answer's code;
    // kErrData means the hook does not own the name.
    if (answer.ok() || StrErr(answer) != kErrData) {
      rc = StrErr(answer);
      done = true;
    }
  }
  // Arrays, invalid names and the text constants are never stored and leave rc at kErrSyntax.
  if (!done && kind != kKindInvalid && kind != kKindArray && !TextConstant(name).ok()) {
    const uint16_t slot = SlotToStore(name, kind, binding);
    if (slot == kNoSlot) {
      rc = kErrVarName;
    } else if (kind == kKindText) {
      rc = DynSet(kDynVarValues, slot, value);
    } else {
      // The stacked bytes are read as a fixed number and stored at the current _PRECIS scale.
      rc = StoreNumber(slot, kind, FixedOf(value), PrecisScale());
    }
  }
  // The value is popped whatever happened above.
  StackRelease(static_cast<uint16_t>(value_mark - 1));
  return Note(rc);
}

ErrCode VarAssignText(StrSlice name, StrSlice text, bool is_text) {
  StackFrame frame;
  // Dialog targets often live in DynStrings, which the assignment changes.
  name = StrCopy(name);
  if (!name.ok()) return StrErr(name);
  // A numeric answer loses its formatting characters first.
  const FixedNum number = TextToFixed(is_text ? text : NumberInputClean(text), Precis());
  uint16_t paren = StrFindChar(name, 0, '(', true);
  const int16_t kind = VarKindOf(name);
  int16_t target = kind;
  if (kind == kKindArray) {
    // An array target needs a name before "(" and must end with ")": "A$(2;3)" gives paren 2 and
    // text elements from "A$".
    if (paren == 0 || name.len < paren + 2 || name[name.len - 1] != ')') return kErrTypes;
    target = ElemKindOfName(StrSub(name, 0, paren));
  } else if (kind != kKindInt && kind != kKindNum && kind != kKindText) {
    return kErrTypes;
  }
  // The value takes the kind of the target.
  ErrCode rc;
  if (target == kKindText) {
    // A numeric answer for a text target becomes text with _PRECIS decimals.
    rc = PushText(is_text ? text : FixedToText(number, SysVarGet(kSysPrecis)));
  } else {
    rc = FixedPush(number);
  }
  if (rc != kOk) return rc;
  // VarAssign pops the value it stores.
  if (kind != kKindArray) return VarAssign(name);

  // NAME(s;...): the subscripts are expressions.
  int16_t subs[4];
  uint16_t nsubs = 0;
  // For "A(2;3)", paren is 1 and the length 6, so the subscript text is the 3 bytes "2;3".
  rc = ExprSubscripts(StrSub(name, static_cast<int16_t>(paren + 1),
                             static_cast<uint16_t>(name.len - paren - 2)),
                      subs, &nsubs);
  if (rc != kOk) return rc;
  // The value pushed above is the newest entry again.
  return ArrayAssign(StrSub(name, 0, static_cast<uint16_t>(paren + 1)), subs, nsubs,
                     target == kKindText);
}

// --- Arrays ----------------------------------------------------------------------

const ArrayDesc* ArrayFind(StrSlice name) {
  VarRef ref = VarFind(name);
  // Null for a name that is not an array or has no slot yet.
  if (ref.kind != kKindArray || ref.slot == kNoSlot) return nullptr;
  return DescOf(ref.slot);
}

ErrCode ArrayCreate(StrSlice name, int16_t elem_kind, const int16_t* bounds, uint16_t dims,
                    StrSlice fill) {
  // More than four dimensions gives kErrDimStruct before any other check.
  if (dims > 4) return Note(kErrDimStruct);
  if (VarKindOf(name) != kKindArray || dims == 0) return Note(kErrSyntax);
  ArrayDesc d{};
  d.elem_kind = elem_kind;
  d.dims = dims;
  switch (elem_kind) {
    case kKindInt: d.elem_size = 2; break;
    case kKindNum: d.elem_size = 4; break;
    // Text elements are as wide as the fill text; without a fill the size is 0 and the array is
    // refused below.
    case kKindText: d.elem_size = fill.ok() ? fill.len : 0; break;
    default: return Note(kErrTypes);
  }
  int64_t count = 1;
  for (uint16_t i = 0; i < dims; i++) {
    // A bound is the highest subscript, so a bound of 10 gives 11 elements (0 to 10); a bound of
    // -1 gives extent 0 and kErrSyntax.
    int32_t extent = static_cast<int32_t>(bounds[i]) + 1;
    if (extent <= 0) return Note(kErrSyntax);
    d.extents[i] = static_cast<int16_t>(extent);
    count *= extent;
    // The count saturates just above the limit, so the product cannot overflow and the byte check
    // below refuses it.
    if (count > kMaxArrayBytes) count = kMaxArrayBytes + 1;
  }
  // An array of one element (every bound 0) is refused.
  if (count == 1 || d.elem_size == 0) return Note(kErrSyntax);
  // A number array with bound 20000 needs 20001 * 4 = 80004 bytes, over 65535, so it is refused.
  if (count * d.elem_size > kMaxArrayBytes) return Note(kErrDimStruct);
  d.count = static_cast<uint16_t>(count);
  // An existing array is never dimensioned again.
  if (VarFind(name).slot != kNoSlot) return Note(kErrDimStruct);

  const uint32_t bytes = static_cast<uint32_t>(count) * d.elem_size;
  d.data.block = BlockAlloc(kOwnerArrays, bytes, 0);
  if (d.data.block == nullptr) return Note(kErrOutOfMemory);
  d.data.used = bytes;
  if (elem_kind == kKindText) {
    char* p = static_cast<char*>(d.data.block);
    // Each text element starts as a copy of the fill text.
    for (uint16_t i = 0; i < d.count; i++) std::memcpy(p + i * d.elem_size, fill.text, d.elem_size);
  }
  // The descriptor's slot must be the name's slot in the array list.
  if (LocalCount(kListArrays, kLocalCountItems) != ListCount(DynGet(kDynVarNames, 3), ',')) {
    IgnoreResult(BlockFree(kOwnerArrays, d.data.block));
    return Note(kErrInternal);
  }
  uint16_t slot = VarCreate(name, kKindArray);
  if (slot == kNoSlot) {
    IgnoreResult(BlockFree(kOwnerArrays, d.data.block));
    return Note(kErrVarName);
  }
  if (LocalSet(kListArrays, slot, &d, sizeof d) == nullptr) {
    IgnoreResult(BlockFree(kOwnerArrays, d.data.block));
    // Take the name back off its list.
    const uint16_t comma = StrFindLast(DynGet(kDynVarNames, 3), ',', true);
    // The name just appended is removed by cutting at the last comma; a list that held only this
    // name is cut to 0 bytes.
    if (VarNamesCut(3, comma == kNotFound ? 0 : comma) != kOk) return Note(kErrInternal);
    return Note(kErrOutOfMemory);
  }
  return kOk;
}

StrSlice ArrayElem(uint16_t slot, const int16_t* subs, uint16_t nsubs) {
  const ArrayDesc* d = DescOf(slot);
  // Fewer subscripts than dimensions are allowed; the missing trailing ones count as 0.
  if (d == nullptr || nsubs > d->dims) return StrSlice::Err(kErrDataOutBound);
  // Only the linear index is checked, so a subscript above its own bound
  // reaches a later row.
  int64_t linear = 0;
  int64_t stride = 1;
  // The last subscript varies fastest: with extents {3, 4} and subscripts {1, 2}, linear is 2 * 1
  // + 1 * 4 = 6.
  for (int i = d->dims - 1; i >= 0; i--) {
    if (i < nsubs) linear += static_cast<int64_t>(subs[i]) * stride;
    stride *= d->extents[i];
  }
  if (linear < 0 || linear >= d->count) return StrSlice::Err(kErrDataOutBound);
  // The view points into the array block; callers write elements through it.
  return StrSlice(static_cast<const char*>(d->data.block) + linear * d->elem_size, d->elem_size);
}

namespace {

// The slot of an array name, through the binding when one is given.
uint16_t ArraySlot(StrSlice name, VarBinding* binding) {
  // Without a binding VarFind takes the kind from the name; with one the array list is used.
  return binding != nullptr ? VarSlotBound(name, kKindArray, binding) : VarFind(name).slot;
}

// An integer element holds the whole part, a number element the value.
FixedNum ElemNumber(int16_t kind, StrSlice elem, int64_t scale) {
  if (kind != kKindInt) return FixedOf(elem);
  int16_t v;
  // Copied out rather than read through a cast, since an element need not be aligned.
  std::memcpy(&v, elem.text, 2);
  return Wrap32(MulWrap(v, scale));
}

void ElemStoreNumber(int16_t kind, StrSlice elem, FixedNum value, int64_t scale) {
  char* at = const_cast<char*>(elem.text);
  if (kind == kKindInt) {
    // Truncated toward zero, unlike an integer variable.
    const auto v = static_cast<int16_t>(value / scale);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

}  // namespace

ErrCode ArrayNumberAt(StrSlice name, const int16_t* subs, uint16_t nsubs, VarBinding* binding,
                      ArrayNumberRef* ref) {
  assert(!ForeignArrayName(name));
  ref->slot = VarSlotBound(name, kKindArray, binding);
  // An unknown array gives kErrDimStruct; only ArrayRead creates one on first use.
  if (ref->slot == kNoSlot) return kErrDimStruct;
  ref->elem = ArrayElem(ref->slot, subs, nsubs);
  if (!ref->elem.ok()) return StrErr(ref->elem);
  ref->kind = DescOf(ref->slot)->elem_kind;
  // For a text element ref is still filled, but kErrTypes tells the caller not to use it as a
  // number.
  return ref->kind == kKindText ? kErrTypes : kOk;
}

FixedNum ArrayNumberGet(const ArrayNumberRef& ref, int64_t scale) {
  // ref.elem points into the array block, so a ref must not be used after VarRestore frees that
  // array.
  return ElemNumber(ref.kind, ref.elem, scale);
}

void ArrayNumberSet(const ArrayNumberRef& ref, FixedNum value, int64_t scale) {
  ElemStoreNumber(ref.kind, ref.elem, value, scale);
}

ErrCode ArrayRead(StrSlice name, const int16_t* subs, uint16_t nsubs, VarBinding* binding,
                  bool* is_text) {
  // Arrays whose names begin with "_" are refused, except the accumulator.
  if (ForeignArrayName(name)) return kErrVarName;
  uint16_t slot = ArraySlot(name, binding);
  if (slot == kNoSlot) {
    // First read of an array: its bounds are the subscripts just read.
    int16_t kind = ElemKindOfName(name);
    if (kind == kKindText) return kErrSyntax;  // no fill text to size it
    // The subscripts become the bounds: a first read of A(5) creates 6 integer elements, while
    // A(0) asks for one element and fails.
    ErrCode rc = ArrayCreate(name, kind, subs, nsubs, StrSlice());
    if (rc != kOk) return rc;
    // Looked up again because the create changed the names, which also refreshes the binding.
    slot = ArraySlot(name, binding);
  }
  StrSlice elem = ArrayElem(slot, subs, nsubs);
  if (!elem.ok()) return StrErr(elem);
  const int16_t kind = DescOf(slot)->elem_kind;
  if (is_text != nullptr) *is_text = kind == kKindText;
  // is_text tells the caller which kind of entry was pushed.
  return kind == kKindText ? PushText(elem) : FixedPush(ElemNumber(kind, elem, PrecisScale()));
}

ErrCode ArrayAssign(StrSlice name, const int16_t* subs, uint16_t nsubs, bool value_is_text,
                    VarBinding* binding) {
  const uint16_t value_mark = StackMark();
  assert(value_mark > 0);
  const StrSlice value = StackTop();
  ErrCode rc = kOk;
  StrSlice elem;
  uint16_t slot = kNoSlot;
  // Each check runs only when the previous one passed; an ok element gives rc kOk.
  if (ForeignArrayName(name)) {
    rc = kErrVarName;
  } else if ((slot = ArraySlot(name, binding)) == kNoSlot) {
    rc = kErrDimStruct;
  } else {
    elem = ArrayElem(slot, subs, nsubs);
    rc = StrErr(elem);
  }
  if (rc == kOk) {
    const int16_t kind = DescOf(slot)->elem_kind;
    // The value's kind must match the element's kind.
    if ((kind == kKindText) != value_is_text) {
      rc = kErrTypes;
    } else if (kind == kKindText) {
      // A shorter value overwrites only its own length: element "ABCDE" with value "XY" becomes
      // "XYCDE"; a longer one is cut to the element width.
      std::memcpy(const_cast<char*>(elem.text), value.text, value.len < elem.len ? value.len : elem.len);
    } else {
      ElemStoreNumber(kind, elem, FixedOf(value), PrecisScale());
    }
  }
  // The value is popped on every path.
  StackRelease(static_cast<uint16_t>(value_mark - 1));
  return Note(rc);
}

ErrCode ArrayFill(StrSlice name, StrSlice fill, uint16_t first, uint16_t end) {
  VarRef ref = VarFind(name);
  ArrayDesc* d = ref.kind == kKindArray && ref.slot != kNoSlot ? DescOf(ref.slot) : nullptr;
  if (d == nullptr) return kErrDataOutBound;
  // `end` is clipped to the count; a `first` at or past it fills nothing.
  if (end > d->count) end = d->count;
  const uint16_t n = fill.len < d->elem_size ? fill.len : d->elem_size;
  char* base = static_cast<char*>(d->data.block);
  for (uint32_t i = first; i < end; i++) {
    char* at = base + i * d->elem_size;
    // Numeric elements are zeroed first, then take the fill's raw bytes, so a 4-byte fill can set
    // a number element exactly.
    if (d->elem_kind != kKindText) std::memset(at, 0, d->elem_size);
    std::memcpy(at, fill.text, n);
  }
  return kOk;
}

ErrCode ArrayAddTo(StrSlice name, uint16_t index, FixedNum value, bool add) {
  const ArrayDesc* d = ArrayFind(name);
  // Needs 4-byte elements; `index` is the 0-based linear index.
  if (d == nullptr || d->elem_size != 4 || index >= d->count) return kErrDimStruct;
  char* at = static_cast<char*>(d->data.block) + index * 4u;
  FixedNum v = value;
  if (add) {
    FixedNum old;
    std::memcpy(&old, at, 4);
    // The sum wraps to 32 bits instead of failing.
    v = Wrap32(static_cast<int64_t>(old) + value);
  }
  std::memcpy(at, &v, 4);
  return kOk;
}

ErrCode AccumEnsure() {
  if (ArrayFind(StrSlice(kAccumName)) != nullptr) return kOk;
  // kAccumBound is the highest subscript, so the accumulator has kAccumBound + 1 number elements.
  const int16_t bound = kAccumBound;
  return ArrayCreate(StrSlice(kAccumName), kKindNum, &bound, 1, StrSlice());
}

// --- Lifecycle --------------------------------------------------------------------

ErrCode VarsInit() {
  // Each entry is NAME or NAME=default; assigning them in order creates the names in list order,
  // so their slots follow the lists.
  for (StrSlice list : {StrSlice(kSysIntList), StrSlice(kSysTextList)}) {
    const uint16_t n = ListCount(list, ',');
    ListWalker walk(list, ',');
    for (uint16_t i = 1; i <= n; i++) {
      StackFrame frame;
      StrSlice entry = walk.Next();
      uint16_t eq = StrFindChar(entry, 0, '=', true);
      StrSlice name = StrSub(entry, 0, eq == kNotFound ? entry.len : eq);
      StrSlice def = eq == kNotFound ? StrSlice() : StrSub(entry, static_cast<int16_t>(eq + 1));
      const int16_t kind = VarKindOf(name);
      ErrCode rc;
      if (kind == kKindInt) {
        // The default is scaled here and divided by PrecisScale again when stored; before _PRECIS
        // has an item Precis() reads 0, so both steps use the same scale.
        rc = FixedPush(Wrap32(MulWrap(StrToInt(def), PrecisScale())));
      } else if (kind == kKindNum) {
        rc = FixedPush(TextToFixed(def, Precis()));
      } else {
        rc = PushText(def);
      }
      if (rc == kOk) rc = VarAssign(name);
      // The first failure ends start-up with that error.
      if (rc != kOk) return rc;
    }
  }
  return kOk;
}

void VarsDone() {
  // An all-zero mark cuts every list to nothing, removes every value and frees every array block.
  VarMark empty{};
  IgnoreResult(VarRestore(empty));
}

VarMark VarSnapshot() {
  VarMark m{};
  // The byte lengths are what VarNamesCut cuts back to.
  for (uint16_t k = 0; k < 4; k++) {
    StrSlice names = DynGet(kDynVarNames, k);
    m.list_len[k] = names.len;
    m.list_names[k] = ListCount(names, ',');
  }
  m.ints = LocalCount(kListIntValues, kLocalCountItems);
  m.nums = LocalCount(kListNumValues, kLocalCountItems);
  m.arrays = LocalCount(kListArrays, kLocalCountItems);
  m.texts = DynCount(kDynVarValues);
  return m;
}

ErrCode VarRestore(const VarMark& mark) {
  ErrCode rc = kOk;
  for (uint16_t k = 0; k < 4; k++) {
    StrSlice names = DynGet(kDynVarNames, k);
    // A list already shorter than its mark gives kErrInternal; the other lists are still cut.
    if (names.len < mark.list_len[k]) {
      rc = kErrInternal;
    } else {
      rc = CodeOr(rc, VarNamesCut(k, mark.list_len[k]));
    }
  }
  // Items are removed from the end down to the mark, so lower slots keep their positions.
  for (uint16_t n = LocalCount(kListIntValues, kLocalCountItems); n > mark.ints; n--) {
    IgnoreResult(LocalRemove(kListIntValues, static_cast<uint16_t>(n - 1)));
  }
  for (uint16_t n = LocalCount(kListNumValues, kLocalCountItems); n > mark.nums; n--) {
    IgnoreResult(LocalRemove(kListNumValues, static_cast<uint16_t>(n - 1)));
  }
  for (uint16_t n = LocalCount(kListArrays, kLocalCountItems); n > mark.arrays; n--) {
    ArrayDesc* d = DescOf(static_cast<uint16_t>(n - 1));
    // The block is freed before its descriptor is removed, since the descriptor holds its only
    // pointer here.
    if (d->data.block != nullptr) IgnoreResult(BlockFree(kOwnerArrays, d->data.block));
    IgnoreResult(LocalRemove(kListArrays, static_cast<uint16_t>(n - 1)));
  }
  for (uint16_t n = DynCount(kDynVarValues); n > mark.texts; n--) {
    IgnoreResult(DynDelete(kDynVarValues, static_cast<uint16_t>(n - 1)));
  }
  return rc == kOk ? kOk : Note(rc);
}

Redirect RedirectVarGet(uint16_t n) {
  char name[16];
  // Redirect n is read from the text variable "_V<n>$": n 3 gives "_V3$".
  int len = std::snprintf(name, sizeof name, "_V%u$", static_cast<unsigned>(n));
  VarRef ref = VarFind(StrSlice(name, static_cast<uint16_t>(len)));
  // No such variable gives kErrScreenFieldVar; an empty one gives zeros; "F12" gives 'F' and 12.
  if (ref.slot == kNoSlot) return Redirect{kErrScreenFieldVar, 0, 0};
  StrSlice text = DynGet(kDynVarValues, ref.slot);
  if (text.len == 0) return Redirect{kOk, 0, 0};
  return Redirect{kOk, text.text[0], StrToInt(StrSub(text, 1))};
}

ErrCode FileNumberVars(uint16_t count, StrSlice (*file_name)(uint16_t number)) {
  for (uint16_t i = 1; i <= count; i++) {
    StackFrame frame;
    StrSlice name = StrCase(file_name(i), 0);
    if (!name.ok()) return StrErr(name);
    // Empty names and names that are not integer variables are skipped.
    if (name.len == 0 || VarKindOf(name) != kKindInt) continue;
    // Scaled here and divided back when stored, so the variable of file i reads i: the third
    // file's name reads 3.
    ErrCode rc = FixedPush(Wrap32(MulWrap(i, PrecisScale())));
    if (rc == kOk) rc = VarAssign(name);
    if (rc != kOk) return rc;
  }
  return kOk;
}

}  // namespace gestor

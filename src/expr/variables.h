// The variable store: every named value of the application language and the
// 47 system variables.
//
// Kinds come from the name: "@" invalid, "(" array, "$" text, "#" number,
// none a 16-bit integer. Names are kept as four comma lists in DynStrings
// group 12 (slots 0..3: integers, numbers, texts, arrays); a variable's slot
// is its 0-based position in its list. Values by slot: integers in
// LocalLists list 7 (2 bytes), numbers in list 8 (4-byte FixedNum), texts in
// DynStrings group 13, array descriptors in list 6 with their data in a
// memory block each. Values travel to and from the evaluator as StrStack
// entries: a number is exactly 4 bytes, a text its bytes.
//
// Lifecycle: VarsInit after DynStrings and LocalLists exist creates the
// system variables (integers in IntVar slots 0..43, texts in TextVar slots
// 0..2); VarsDone frees the array blocks before LocalLists is freed.
#pragma once

#include <cstdint>

#include "expr/fixed_num.h"
#include "expr/sys_vars.h"
#include "expr/var_names.h"
#include "runtime/dyn_strings.h"
#include "runtime/err_codes.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_slice.h"

namespace gestor {

// Kind codes (also the evaluator's operand kinds: bit 0 text, bit 1 scalar).
inline constexpr int16_t kKindInvalid = 0;
inline constexpr int16_t kKindInt = 2;
inline constexpr int16_t kKindText = 3;
inline constexpr int16_t kKindNum = 6;
inline constexpr int16_t kKindArray = 16;

// Storage places (see the header comment; the integers' list is
// kListIntValues of sys_vars.h).
inline constexpr uint16_t kListArrays = 6;
inline constexpr uint16_t kListNumValues = 8;
inline constexpr uint16_t kOwnerArrays = 10;  // memory-block owner of array data

// The accumulator array "_#(": one dimension of 257 numbers.
inline constexpr uint16_t kAccumBound = 256;

// Mode values the screen-field resolver (hook 0) is called with.
inline constexpr uint16_t kResolveRead = 1;
inline constexpr uint16_t kResolveReadPrevious = 2;
inline constexpr uint16_t kResolveWrite = 5;

// Hook 0: answers a name beginning with "_" with the screen field's text,
// or error slice 163 when no field has that name. In write mode the value to
// store is the newest StrStack entry.

struct VarRef {
  int16_t kind;   // kind code of the name
  uint16_t slot;  // kNoSlot when the name is not in its list
};

// Array descriptor, one LocalLists item per array.
struct ArrayDesc {
  int16_t elem_kind;     // 2, 3 or 6
  uint16_t elem_size;    // bytes per element
  uint16_t dims;         // 1..4
  uint16_t count;        // product of the extents
  int16_t extents[4];    // bound + 1 per dimension
  BlockCursor data;      // block of count * elem_size bytes (owner 10)
};

// A name's slot as remembered by a prepared expression, good while the
// name lists keep the generation it was found at.
struct VarBinding {
  uint32_t gen = 0;
  uint16_t slot = kNoSlot;
};

// Scope mark taken by VarSnapshot.
struct VarMark {
  uint16_t list_len[4];
  uint16_t list_names[4];
  uint16_t ints, nums, arrays, texts;
};

ErrCode VarsInit();
void VarsDone();

int16_t VarKindOf(StrSlice name);
VarRef VarFind(StrSlice name);
// Appends the name to the list of `kind`; the new slot or kNoSlot.
uint16_t VarCreate(StrSlice name, int16_t kind);

// Pushes the value of a scalar (0 or the empty text when it does not exist,
// without creating it). 0, 147 or a resolver error.
ErrCode VarRead(StrSlice name);
// Stores the top StrStack entry into the named scalar, creating it, and
// consumes the entry. 0, 147, 157 or a resolver error.
ErrCode VarAssign(StrSlice name);
// VarRead and VarAssign for a name whose kind (VarKindOf) is known, finding
// its slot through `binding` and keeping it there.
ErrCode VarReadBound(StrSlice name, int16_t kind, VarBinding* binding);
// The stored value of an integer or number variable at `scale` (10^_PRECIS),
// and of a text variable (a view into the store, good until it changes):
// what VarReadBound gives for a name that is neither a screen field ("_")
// nor a text constant ("."). A name not in the store reads as 0 or empty.
FixedNum VarNumberBound(StrSlice name, int16_t kind, VarBinding* binding, int64_t scale);
StrSlice VarTextBound(StrSlice name, VarBinding* binding);
// VarFind's slot for a name of known kind, through `binding` (may be null).
uint16_t VarSlotBound(StrSlice name, int16_t kind, VarBinding* binding);
ErrCode VarAssignBound(StrSlice name, int16_t kind, VarBinding* binding);
// VarAssignBound of a number into an integer or number variable of the
// store, without the value on StrStack; `scale` is 10^_PRECIS. REQUIRES:
// the name is not a screen field (it does not begin with "_").
ErrCode VarAssignNumberBound(StrSlice name, int16_t kind, VarBinding* binding, FixedNum value,
                             int64_t scale);
// Stores a dialog answer: with `is_text` clear the text is first read as a
// number. `name` is a scalar or an array element reference NAME(s;...).
ErrCode VarAssignText(StrSlice name, StrSlice text, bool is_text);

// Arrays. `name` includes its opening parenthesis ("X(").
ErrCode ArrayCreate(StrSlice name, int16_t elem_kind, const int16_t* bounds, uint16_t dims,
                    StrSlice fill);
// View of the element's bytes, or error slice 168.
StrSlice ArrayElem(uint16_t slot, const int16_t* subs, uint16_t nsubs);
// Pushes the element (creating an integer array from the subscripts when the
// array does not exist) as a number or the text of a text element.
// *is_text (when given) tells whether it is a text element; `binding` (may
// be null) keeps the array's slot.
ErrCode ArrayRead(StrSlice name, const int16_t* subs, uint16_t nsubs,
                  VarBinding* binding = nullptr, bool* is_text = nullptr);
// An element of an existing array of integers or numbers, found without
// creating anything.
struct ArrayNumberRef {
  uint16_t slot = kNoSlot;
  int16_t kind = 0;   // kKindInt or kKindNum
  StrSlice elem;      // the element's bytes, good until the array changes
};
// Finds the element: 0, 149 when the array does not exist, 168 when the
// element is out of range, 128 when the array holds texts. REQUIRES: the
// name is not one a resolver answers (only "_#(" may begin with "_").
ErrCode ArrayNumberAt(StrSlice name, const int16_t* subs, uint16_t nsubs, VarBinding* binding,
                      ArrayNumberRef* ref);
// The element's value as ArrayRead gives it, at `scale` (10^_PRECIS) ...
FixedNum ArrayNumberGet(const ArrayNumberRef& ref, int64_t scale);
// ... and stored as ArrayAssign stores a number.
void ArrayNumberSet(const ArrayNumberRef& ref, FixedNum value, int64_t scale);
// Stores the top StrStack entry into the element and consumes it.
ErrCode ArrayAssign(StrSlice name, const int16_t* subs, uint16_t nsubs, bool value_is_text,
                    VarBinding* binding = nullptr);
// Sets linear elements first..end-1 to `fill`; 168 when there is no array.
ErrCode ArrayFill(StrSlice name, StrSlice fill, uint16_t first, uint16_t end);
// Adds (add) or stores a number into a 4-byte element; 149 when missing.
ErrCode ArrayAddTo(StrSlice name, uint16_t index, FixedNum value, bool add);
// Creates the accumulator array when it does not exist yet.
ErrCode AccumEnsure();
// The descriptor of an array ("X("), or null when it does not exist.
const ArrayDesc* ArrayFind(StrSlice name);

VarMark VarSnapshot();
ErrCode VarRestore(const VarMark& mark);

struct Redirect {
  ErrCode err;      // 0 or 181
  char kind;        // first character of the variable's text
  int16_t value;    // the integer after it
};
// Reads the text variable "_V<n>$".
Redirect RedirectVarGet(uint16_t n);

// Gives each data file an integer variable named after it (lower case)
// holding its number 1..count.
ErrCode FileNumberVars(uint16_t count, StrSlice (*file_name)(uint16_t number));

}  // namespace gestor

// Built-in functions over data files, records, fields and keys.
#include "data/data_builtins.h"
#include "base/folders.h"
#include "base/streams.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "expr/builtin_args.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// Four call shapes are handled. A single argument that is not text is taken as a stream slot: the
// slot is closed, the close result is dropped, and the same number is pushed back. A single text
// argument is treated as a file-set list for OpenFileSet, and its status is pushed. With two
// arguments the name is expanded and opened as a stream using the given options (default 1). That
// pushes the new slot, or gives kErrFileNotFound when StreamOpen returns kStreamFail.
ErrCode FnFileSel(const FuncCall& call) {
  Args a;
  int32_t options = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Int(1, 1, &options);
  if (rc != kOk) return rc;
  if (a.n == 1 && !a.IsText(0)) {
    int32_t slot = 0;
    rc = a.Int(0, 0, &slot);
    if (rc != kOk) return rc;
    IgnoreResult(StreamClose(static_cast<uint16_t>(slot)));
    return PushInt(slot);
  }
  StrSlice name;
  rc = a.Text(0, StrSlice(), &name);
  if (rc != kOk) return rc;
  if (a.n == 1) return PushStatus(OpenFileSet(name));
  const uint16_t slot = StreamOpen(FileExpand(name), static_cast<uint16_t>(options));
  return slot == kStreamFail ? kErrFileNotFound : PushInt(slot);
}

// An empty name is forced to file 0 here, because FileNumber would map it to the current file. So
// an empty name falls through to FileSize on the expanded empty path. A name or number that
// resolves to a dictionary file pushes its record count from CountRecords. Anything else is
// treated as a path, and the size of that file is pushed.
ErrCode FnFileLen(const FuncCall& call) {
  Args a;
  StrSlice name;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &name);
  if (rc != kOk) return rc;
  const uint8_t file = name.empty() ? 0 : FileNumber(name);
  if (file != 0 && file <= FileCount()) return PushInt(CountRecords(file, 1, "", "", ""));
  return PushInt(FileSize(FileExpand(name)));
}

ErrCode FnFileFind(const FuncCall& call) {
  Args a;
  StrSlice key;
  // Arguments are: key text, file (default the current file), key number (0 means the file's
  // current key, sent to FileFind as 0xFFFF), and option bits.
  int32_t file = CurrentFile(), key_no = 0, options = 0;
  ErrCode rc = TakeArgs(call, 1, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &key);
  if (rc == kOk) rc = a.Int(1, CurrentFile(), &file);
  if (rc == kOk) rc = a.Int(2, 0, &key_no);
  if (rc == kOk) rc = a.Int(3, 0, &options);
  if (rc != kOk) return rc;
  const uint8_t f = static_cast<uint8_t>(file);
  // Option bit 8 ignores the key and lands on the first record. It moves to the top, then to the
  // next record, and pushes the status of that second move unless the first move already failed.
  if (options & 8) {
    ErrCode status = FileMove(f, kActTop);
    if (!IsError(status)) status = FileMove(f, kActNext);
    return PushStatus(status);
  }
  ErrCode status = FileFind(f, key_no == 0 ? 0xFFFF : static_cast<uint16_t>(key_no), key,
                             static_cast<uint16_t>(options));
  // Option bit 4 adds a record when the key is not found. This happens only when the find ran to
  // the end and the key text is non-empty. The key fields are seeded from the key text through the
  // current key and the record is inserted. A duplicate insert is reported as success, so the
  // caller sees status 0.
  if ((options & 4) && status == kStatusEnd && !key.empty()) {
    status = SeedFromKey(f, CurrentKey(f), key, kFindSeed);
    if (status == kOk) status = FileInsert(f);
    if (status == kInsertDuplicate) status = kOk;
  }
  return PushStatus(status);
}

ErrCode FnFileRel(const FuncCall& call) {
  Args a;
  int32_t file = 0, related = 0, relation = 0, options = 0;
  ErrCode rc = TakeArgs(call, 3, 4, &a);
  if (rc == kOk) rc = a.Int(0, 0, &file);
  if (rc == kOk) rc = a.Int(1, 0, &related);
  if (rc == kOk) rc = a.Int(2, 0, &relation);
  if (rc == kOk) rc = a.Int(3, 0, &options);
  if (rc != kOk) return rc;
  // Whatever text of the call follows the parsed arguments is passed on unparsed as the relation's
  // extra text.
  StrSlice rest(call.rest->text + call.rest->next,
                static_cast<uint16_t>(call.rest->len - call.rest->next));
  const int16_t last_key = SysVarGet(kSysLastKey);
  // Option bit 2 survives only when bit 16 is also set, or when the last key code is 29 or 23.
  // Otherwise it is cleared before either relation path runs.
  if ((options & 2) && !(options & 16) && last_key != 29 && last_key != 23) options &= ~2;
  const RelationService service = HookFind<kHookRelation>();
  // The relation hook is used only when option bit 4 is set, _UPSTAT bit 4 is on and a hook is
  // registered; it gets the options unchanged. Every other case goes to FollowRelation with bit 1
  // forced on.
  if ((options & 4) && SysVarTest(kSysUpStat, 4) && service != nullptr) {
    rc = service(static_cast<uint8_t>(file), static_cast<uint8_t>(related),
                 static_cast<uint16_t>(relation), static_cast<uint16_t>(options), rest);
  } else {
    rc = FollowRelation(static_cast<uint8_t>(file), static_cast<uint8_t>(related),
                        static_cast<uint16_t>(relation), static_cast<uint16_t>(options | 1), rest);
  }
  return PushStatus(rc);
}

ErrCode FnFileLocate(const FuncCall& call) {
  Args a;
  StrSlice action;
  int32_t file = CurrentFile();
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  // The action text defaults to "NXT". RecordActionCode gives 0xFFFF for an unknown action, which
  // becomes a syntax error.
  if (rc == kOk) rc = a.Text(0, "NXT", &action);
  if (rc == kOk) rc = a.Int(1, CurrentFile(), &file);
  if (rc != kOk) return rc;
  const uint16_t code = RecordActionCode(action);
  if (code == 0xFFFF) return kErrSyntax;
  const uint8_t f = static_cast<uint8_t>(file);
  // The delete action deletes with flags 0; every other action code is handed to FileMove as a
  // positioning code.
  return PushStatus(code == kActDelete ? FileDelete(f, 0) : FileMove(f, code));
}

ErrCode FnFields(const FuncCall& call) {
  StrSlice t[2];
  const uint16_t n = RestTexts(call, t, 2);
  // The call's remaining text must hold one or two items and be fully consumed; otherwise it is a
  // syntax error.
  if (n < 1 || !call.rest->AtEnd()) return kErrSyntax;
  int32_t form = 1;
  if (n == 2) {
    StackFrame frame;
    const EvalResult r = ExprEval(t[1]);
    if (IsError(r.code)) return r.code;
    if (r.IsText()) return kErrTypes;
    // The optional second item must evaluate to a number. That fixed-point value is divided by the
    // precision scale to give the form (default 1); form 2 selects the saved record half.
    form = static_cast<int16_t>(FixedDiv(FixedOf(StackTop()), PrecisScale()));
  }
  StrSlice ref = t[0];
  // A reference containing '{' is a field reference of the form name{file}. It is parsed and its
  // value read from the current or saved record half.
  if (StrFindChar(ref, 0, '{', false) != kNotFound) {
    FieldDef field = ParseFieldRef(ref);
    if (field.status != kOk) return field.status;
    return PushText(GetField(field.file, field.number, form == 2 ? kRecordSaved : kRecordCurrent));
  }
  const uint16_t paren = StrFindChar(ref, 0, '(', false);
  // For "name(subs)", the name keeps its '(' for the array lookup, and the subscripts are the text
  // between the parentheses. For example, "A(1,2)" has paren at 1 and length 6, giving name "A("
  // and inner text StrSub(ref, 2, 3) = "1,2".
  if (paren != kNotFound && ref.len > 0 && ref.text[ref.len - 1] == ')') {
    int16_t subs[4];
    uint16_t nsubs = 0;
    StrSlice name = StrSub(ref, 0, static_cast<uint16_t>(paren + 1));
    ErrCode rc = ExprSubscripts(StrSub(ref, static_cast<int16_t>(paren + 1),
                                       static_cast<uint16_t>(ref.len - paren - 2)),
                                subs, &nsubs);
    // If the subscripts fail to parse or the array does not exist, no error is returned here.
    // Control falls through to the screen-field hook below.
    if (rc == kOk && ArrayFind(name) != nullptr) {
      const uint16_t mark = StackMark();
      rc = ArrayRead(name, subs, nsubs);
      if (rc != kOk) return rc;
      StrSlice v = StackTop();
      // A non-text element is reformatted at _PRECIS. The text is moved down to the mark so that
      // only the converted value stays on the stack.
      if (ArrayFind(name)->elem_kind != kKindText) {
        v = FixedToText(FixedOf(v), SysVarGet(kSysPrecis));
        return StackMoveDown(mark, v).ok() ? kOk : kErrOutOfMemory;
      }
      return kOk;
    }
  } else if (VarFind(ref).slot != kNoSlot) {
    StrSlice v = ExprText(ref);
    return PushText(v);
  }
  // Any reference not handled above is resolved by the screen-field hook with the form. A missing
  // hook or a failed result gives a syntax error.
  const ScreenFieldResolver resolve = HookFind<kHookScreenField>();
  if (resolve == nullptr) return kErrSyntax;
  StrSlice v = resolve(ref, static_cast<uint16_t>(form));
  return v.ok() ? PushText(v) : kErrSyntax;
}

ErrCode FnKey(const FuncCall& call) {
  Args a;
  // Arguments are: file (default current), key (0 means the file's current key), record half (2
  // for saved, otherwise current), and the number of leading key parts (0 for all).
  int32_t file = CurrentFile(), key = 0, record = 1, part = 0;
  ErrCode rc = TakeArgs(call, 0, 4, &a);
  if (rc == kOk) rc = a.Int(0, CurrentFile(), &file);
  if (rc == kOk) rc = a.Int(1, 0, &key);
  if (rc == kOk) rc = a.Int(2, 1, &record);
  if (rc == kOk) rc = a.Int(3, 0, &part);
  if (rc != kOk) return rc;
  // An out-of-range file or key pushes StackPush(0) instead of a key value, not an error.
  if (file <= 0 || file > FileCount()) return StackPush(0);
  const uint8_t f = static_cast<uint8_t>(file);
  if (key == 0) key = CurrentKey(f);
  if (key <= 0 || key > KeyCount(f)) return StackPush(0);
  StrSlice value = KeyFromRecord(f, static_cast<uint16_t>(key),
                                 RecordText(f, record == 2 ? kRecordSaved : kRecordCurrent));
  // A positive part count cuts the key to the total length of its first parts. KeyLength treats a
  // count above the part total as all parts. For example, with parts of length 4 and 6, part=1
  // keeps the first 4 bytes.
  if (value.ok() && part > 0) {
    value = StrSub(value, 0, KeyLength(f, static_cast<uint16_t>(key), static_cast<uint16_t>(part)));
  }
  return PushText(value);
}

ErrCode FnIer(const FuncCall& call) {
  Args a;
  int32_t file = CurrentFile();
  ErrCode rc = TakeArgs(call, 0, 1, &a);
  if (rc == kOk) rc = a.Int(0, CurrentFile(), &file);
  if (rc != kOk) return rc;
  // LastStatus replaces an invalid file with the current file, and gives kStatusEnd when even that
  // is invalid.
  return PushInt(LastStatus(static_cast<uint8_t>(file)));
}

}  // namespace

void DataBuiltinsOpen() {
  // Maps each function id of the expression language to its handler in this file. BuiltinsRegister
  // takes the whole table at once.
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncFileLen, FnFileLen},
      {kFuncFileSel, FnFileSel},
      {kFuncFileFind, FnFileFind},
      {kFuncFileRel, FnFileRel},
      {kFuncFileLocate, FnFileLocate},
      {kFuncFields, FnFields},
      {kFuncKey, FnKey},
      {kFuncIer, FnIer},
  };
  BuiltinsRegister(kEntries);
}

}  // namespace gestor

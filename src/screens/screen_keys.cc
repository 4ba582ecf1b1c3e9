// The keys of a screen's main file.
#include "screens/screen_keys.h"

#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data/dictionary.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/params.h"

namespace gestor {

namespace {

// The definition of the current screen instance, or null when no instance is current.
ScreenDef* Def() {
  const ScreenInstance* inst = ScreenInstCurrent();
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

// The instance's index serves as the key number; no current instance or index 0 both give key 1.
uint16_t InstanceKey() {
  const ScreenInstance* inst = ScreenInstCurrent();
  return inst != nullptr && inst->index != 0 ? inst->index : 1;
}

}  // namespace

// For each key field in key order, takes the first screen field bound to it in the main file; a
// key field with no screen field is skipped, so out.count can be below keys.count. Items are
// 1-based: key fields (3,1) with field 1 on screen field 0 and field 3 on screen field 4 give
// {5,1}.
FieldList ScreenKeyFields(uint16_t k) {
  FieldList out;
  const ScreenDef* def = Def();
  if (def == nullptr || def->main_file == 0) return out;
  const KeyFieldList keys = KeyFields(def->main_file, k);
  for (uint16_t p = 0; p < keys.count; ++p) {
    for (uint16_t i = 0; i < def->field_count; ++i) {
      const ScreenField& f = def->fields[i];
      if (f.file == def->main_file && f.file_field == keys.fields[p]) {
        out.items[out.count++] = static_cast<uint16_t>(i + 1);
        break;
      }
    }
  }
  return out;
}

StrSlice ScreenKeyExpression(uint16_t k) {
  StackFrame frame;
  // Only keys 1 to 3 have an IK$ parameter; k=2 reads kParIk1+1.
  if (k == 0 || k > 3) return StrSlice();
  const StrSlice ik = StrCopy(ParamCurrent(static_cast<uint16_t>(kParIk1 + k - 1), kParamAll));
  if (!ik.ok() || ik.len == 0) return StrSlice();
  StrSlice out;
  ListWalker walk(ik, ',');
  // Counts the elements once and walks that many; the first element that fails to evaluate ends
  // the loop, and its result is returned as the key.
  for (uint16_t e = ListCount(ik, ','); e > 0; --e) {
    const StrSlice value = ExprText(walk.Next());
    if (!value.ok()) return frame.Return(value);
    out = StrConcat(out, value);
  }
  return frame.Return(out);
}

StrSlice ScreenKeyText(uint16_t k) {
  StackFrame frame;
  StrSlice out = ScreenKeyExpression(k);
  // IK$ wins: an error or a non-empty value is returned as is, and only an empty one falls back to
  // the screen fields.
  if (!out.ok() || out.len != 0) return frame.Return(out);
  const FieldList fields = ScreenKeyFields(k);
  for (uint16_t i = 0; i < fields.count; ++i) out = StrConcat(out, FieldText(fields.items[i], kRegionCurrent));
  if (k > 1 && fields.count == 1) out = StrTrimBlanks(out, kTrimRight);
  return frame.Return(StrCopy(out));
}

// Only a kStatusFound read is checked; any other status passes through unchanged.
uint16_t ScreenKeyMatches(uint8_t file, uint16_t status, uint16_t* flags) {
  if (status != kStatusFound) return status;
  StackFrame frame;
  const StrSlice typed = ScreenKeyExpression(1);
  if (!typed.ok() || typed.len == 0) return status;
  const StrSlice key = CurrentKeyValue(file, 1);
  // A prefix match: typed "AB" matches key "ABC", but a key shorter than the typed text never
  // matches.
  if (key.ok() && key.len >= typed.len && StrEq(StrSub(key, 0, typed.len), typed)) return status;
  if (flags == nullptr) return kStatusBefore;
  if (*flags & kMatchArm) {
    *flags = static_cast<uint16_t>(((*flags & ~kMatchArm) | kMatchToggled) ^ kMatchToggle);
    return kErrUndefWarning;
  }
  return CurrentKey(file) == 1 ? kStatusEnd : kErrUndefWarning;
}

StrSlice DocumentKey(uint16_t line) {
  StackFrame frame;
  const ScreenDef* def = Def();
  if (def == nullptr || def->main_file == 0) return StrSlice();
  const uint8_t file = def->main_file;
  const uint16_t k = InstanceKey();
  // The instance's IK$ comes first; the record's current key value is used only when IK$ is empty.
  StrSlice t = ScreenKeyExpression(k);
  if (!t.ok()) return frame.Return(t);
  if (t.len == 0) t = CurrentKeyValue(file, k);
  if (!t.ok()) return frame.Return(t);
  const uint16_t n_line = FieldNumber(file, kLineField);
  if (n_line == kNoField) return frame.Return(StrCopy(StrTrimBlanks(t, kTrimRight)));
  // N_LINE ends the key when it is its last field, or when the key's one
  // slice runs through it (the default key of a document file).
  const KeyFieldList parts = KeyFields(file, k);
  // The check is on the key's first slice (KeyLength with 0).
  const uint16_t width = FieldWidth(file, n_line);
  const bool last = parts.count != 0 && (parts.fields[parts.count - 1] == n_line ||
                                         KeyLength(file, k, 0) == FieldOffset(file, n_line) + width);
  // When N_LINE does not end the key, the whole key is returned and `line` is ignored.
  if (!last) return frame.Return(StrCopy(t));
  // The width of the key before N_LINE: a 20-character key with a 6-wide N_LINE keeps 14.
  const uint16_t keep = static_cast<uint16_t>(KeyLength(file, k, 0) - width);
  // Padding with `keep` blanks before cutting to `keep` makes a short key exactly `keep` long and
  // cuts a long one.
  t = StrSub(StrConcat(t, StrRepeat(" ", keep)), 0, keep);
  if (line != kNoLine) {
    const StrSlice number = line == 0 ? StrSlice() : StrFormat(8, "%u", line);
    t = StrConcat(t, FitToWidth('N', number, static_cast<int16_t>(width)));
  }
  return frame.Return(t);
}

}  // namespace gestor

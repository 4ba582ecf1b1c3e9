// Data-field services installed by the dictionary.
#include "expr/field_access.h"

namespace gestor {

namespace {

ErrCode NoType(StrSlice, char* type) {
  *type = 0;
  return kErrData;
}
StrSlice NoGet(StrSlice) { return StrSlice::Err(kErrData); }
ErrCode NoSet(StrSlice, StrSlice) { return kErrData; }

constexpr FieldAccess kNoAccess = {NoType, NoGet, NoSet};

struct FieldState {
  FieldAccess access = kNoAccess;
};
FieldState g_field;

}  // namespace

void FieldAccessSet(const FieldAccess* access) {
  g_field.access = access != nullptr ? *access : kNoAccess;
}

const FieldAccess& FieldAccessGet() { return g_field.access; }

}  // namespace gestor

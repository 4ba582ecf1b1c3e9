// Data-field references through the services the dictionary registers.
#include "expr/field_access.h"

#include "runtime/services.h"

namespace gestor {

// Each of these looks the service up on every call; without one the type is cleared to 0 and
// kErrData comes back.
ErrCode FieldRefType(StrSlice ref, char* type) {
  if (const auto fn = ServiceFind<kSvcFieldType>()) return fn(ref, type);
  *type = 0;
  return kErrData;
}

// Without the service an error slice comes back, never an empty text.
StrSlice FieldRefGet(StrSlice ref) {
  if (const auto fn = ServiceFind<kSvcFieldGet>()) return fn(ref);
  return StrSlice::Err(kErrData);
}

ErrCode FieldRefSet(StrSlice ref, StrSlice text) {
  if (const auto fn = ServiceFind<kSvcFieldSet>()) return fn(ref, text);
  return kErrData;
}

}  // namespace gestor

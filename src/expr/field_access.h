// Data-field access for the evaluator: field references NAME{FILE},
// NN{FILE}, NAME{} and {FILE} are resolved by the data dictionary, which
// installs its three services here when it starts. Until then every
// reference fails with 163 ("de Datos").
#pragma once

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

struct FieldAccess {
  // The field's type letter (A, B, C, D, F, L, N, P, T, V or a digit) into
  // *type; 0 or the reference's error.
  ErrCode (*type_of)(StrSlice ref, char* type);
  // The field's content in the current record (a view or a StrStack text),
  // or an error slice.
  StrSlice (*get)(StrSlice ref);
  // Sets the field of the current record to `text`; 0 or an ErrCode.
  ErrCode (*set)(StrSlice ref, StrSlice text);
};

// Installs the services (null restores the "no dictionary" answers).
void FieldAccessSet(const FieldAccess* access);
const FieldAccess& FieldAccessGet();

// Type letters whose fields hold texts (operand kind 9); numbers else (8).
inline constexpr char kTextFieldTypes[] = "ABCDF";
// Type letters whose content is read as a number.
inline constexpr char kNumberFieldTypes[] = "NL123456789";

}  // namespace gestor

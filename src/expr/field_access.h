// Data-field access for the evaluator: field references NAME{FILE},
// NN{FILE}, NAME{} and {FILE} are resolved by the data dictionary, which
// registers the services kSvcFieldType, kSvcFieldGet and kSvcFieldSet
// (runtime/services.h) when it starts. Until then every reference fails
// with 163 ("de Datos").
#pragma once

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// The field's type letter (A, B, C, D, F, L, N, P, T, V or a digit) into
// *type; 0 or the reference's error.
ErrCode FieldRefType(StrSlice ref, char* type);
// The field's content in the current record (a view or a StrStack text),
// or an error slice.
StrSlice FieldRefGet(StrSlice ref);
// Sets the field of the current record to `text`; 0 or an ErrCode.
ErrCode FieldRefSet(StrSlice ref, StrSlice text);

// Type letters whose fields hold texts (operand kind 9); numbers else (8).
inline constexpr char kTextFieldTypes[] = "ABCDF";
// Type letters whose content is read as a number.
inline constexpr char kNumberFieldTypes[] = "NL123456789";

}  // namespace gestor

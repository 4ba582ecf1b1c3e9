// Data subsystem lifecycle.
#include "data/data.h"

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/fd_store.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/sql_link.h"
#include "data/sql_store.h"
#include "data/data_builtins.h"
#include "runtime/services.h"

namespace gestor {

namespace {

// Field references of expressions, resolved against the current records.
ErrCode RefType(StrSlice ref, char* type) {
  // A reference that does not parse gives its status and leaves `*type` as it was; else the
  // field's type code, cast to a character.
  FieldDef f = ParseFieldRef(ref);
  if (f.status != kOk) return f.status;
  *type = static_cast<char>(f.type);
  return kOk;
}

StrSlice RefGet(StrSlice ref) {
  FieldDef f = ParseFieldRef(ref);
  if (f.status != kOk) return StrSlice::Err(f.status);
  // Field number 0 stands for the whole current record's text, not one field.
  if (f.number == 0) return RecordText(f.file, kRecordCurrent);
  return GetField(f.file, f.number, kRecordCurrent);
}

}  // namespace

void DataInit() {
  DictionaryInit();
  RecordBuffersInit();
  // The two stores are handed over before DataFilesInit builds the file blocks.
  DataFileStoresSet(&FdRecordStore(), &SqlRecordStore());
  DataFilesInit();
  IndexesInit();
  ServiceRegister<kSvcFieldType>(RefType);
  ServiceRegister<kSvcFieldGet>(RefGet);
  ServiceRegister<kSvcFieldSet>(SetFieldByRef);
  DataBuiltinsOpen();
}

ErrCode LoadDictionary(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder) {
  // The load runs even when a close fails; CodeOr then keeps the close failure ahead of the load's
  // result.
  const ErrCode closed = DataFilesDone();
  DataFilesInit();
  return CodeOr(closed, DictionaryLoad(folderList, prefix, defaultFolder));
}

ErrCode DataDone() {
  // The field services are withdrawn before files, indexes and buffers are freed, so expressions
  // no longer reach them.
  ServiceRegister<kSvcFieldType>(nullptr);
  ServiceRegister<kSvcFieldGet>(nullptr);
  ServiceRegister<kSvcFieldSet>(nullptr);
  const ErrCode rc = DataFilesDone();
  SqlDisconnect();
  IndexesDone();
  RecordBuffersDone();
  DictionaryDone();
  return rc;
}

}  // namespace gestor

// The record store of the device (record_store.h): each application file is
// a data file of fixed-length records (its format in data_file.h) with an
// index file beside it (index.h), and a lock file while it is open in locked
// mode. Every file outside SQL mode, and the private files of the temporary
// mode, open on it.
//
// Besides the control block, the store keeps per open file the data file's
// path, the record number whose image is in the buffer (an update or delete
// needs the record at the position to be that one), whether it holds the
// lock, and whether the files are temporary (deleted by the close).
#pragma once

#include "data/record_store.h"

namespace gestor {

RecordStore& FdRecordStore();

}  // namespace gestor

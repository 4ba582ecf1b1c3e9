// Moving an application's data between the device's files and the database
// of SQL mode, every file of the dictionary, each checked record by record
// once copied.
//
// To the database: the live records of NAME.FD (not deleted, not a hole of
// NUL bytes) replace the rows of the file's table, keeping their record
// numbers; one transaction per file, so a file is copied whole or not at
// all. A file with no NAME.FD is left out.
//
// To the files: the rows, in record-number order, become a new NAME.FD
// (numbers 0..n-1); its index file is removed, so the next open builds it
// from the records (index_repair.h).
//
// Open files are closed first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/err_codes.h"

namespace gestor {

enum class CopyWay : uint8_t { kToDatabase, kToFiles };

struct CopiedFile {
  uint8_t file = 0;
  uint32_t records = 0;
  bool skipped = false;   // no data file to copy
};

// 0, or the first error: 162 without a connection or from the server,
// 136/137 reading or writing a data file, 163 (de Datos) with the
// file and record as incident when a copy does not read back equal.
ErrCode DataCopy(CopyWay way, std::vector<CopiedFile>* done);

}  // namespace gestor

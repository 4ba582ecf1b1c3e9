// The record store of SQL mode: each data file is a table of the database
// the run is connected to (sql_link.h), made on first use from the
// dictionary.
//
// Table: named like the file's logical name; a column "rec" (bigint, the
// record number, given in insertion order and never reused) and one column
// per field, varchar of the field's width with collation "C" and a check
// that keeps every value at that width, named like the
// field (a name used twice in one file gets "_n", its field number). Each
// key k has a B-tree index "<table>_k<k>" on (key value, rec), the key value
// being the concatenation of its record slices: records of equal keys keep
// the order they were added in, as the index files keep it.
//
// Moves are keyset queries from the row at the position, (key, rec) > or <
// the current one, fetching a few rows ahead that the next moves in the same
// direction use for half a second; any write, find or change of key drops
// them. So a browse shows no row that another terminal changed or deleted
// more than a moment ago: rows are read again rather than told of changes
// (LISTEN/NOTIFY), which a pooler in transaction mode would not carry.
//
// Consistency across terminals: an update or delete names the row and its
// version (xmin) as this run last read or wrote it, so a record saved or
// deleted by another terminal since is not overwritten, and no row is held
// while a person types: the answer is 175 (Permiso denegado) with the
// incident "Modificado por otro usuario" and the file and record, and
// FileChangedElsewhere tells it apart. A row held by another terminal's save
// is waited for up to the lock timeout (SqlTarget), then the answer is 175
// with the incident "En uso". Inside a save (SqlBegin) a record read is read
// again and held to the save's end, so that the relational updates of
// concurrent saves add up. An open with the lock flag takes the table's row
// in gestor_locks, naming this run as host and process (175 when another
// live run holds it; a row left by a run of this machine that has ended is
// taken over; FileUnlock removes one). Reorganising is VACUUM ANALYZE.
#pragma once

#include <cstdint>
#include <string>

#include "data/record_store.h"

namespace gestor {

RecordStore& SqlRecordStore();

// Makes the file's table and indexes when missing; 0, or 162 (also for a
// table whose columns differ from the dictionary).
ErrCode SqlTableReady(uint8_t file);
// The table name and the column names of a file, quoted.
std::string SqlTableOf(uint8_t file);
std::string SqlColumnsOf(uint8_t file);

}  // namespace gestor

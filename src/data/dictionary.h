// The data dictionary: the description of every application file (logical
// name, folder, fixed-length fields, keys and relations) read from the
// prefix + "DICC.DAT" and prefix + "REL.DAT" text files, the textual field
// reference NAME{FILE}, and the physical names of each file.
//
// File numbers are 1-based in order of definition, at most kMaxFiles. The
// descriptions live from DictionaryInit to DictionaryDone; DictionaryLoad
// makes them anew (LoadDictionary in data.h closes the files of the old ones
// first). Texts given out are views into the descriptions (valid until the
// next load or DictionaryDone) unless said to be pushed on StrStack.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint8_t kMaxFiles = 30;
inline constexpr uint16_t kMaxKeyParts = 5;
inline constexpr uint16_t kNoField = 0xFFFF;
// The line-number field of document files (header records leave it blank).
inline constexpr StrSlice kLineField = "N_LINE";
inline constexpr uint16_t kAllParts = 0xFFFF;
inline constexpr uint8_t kCurrentFileKeys = 255;   // KeyCount: the current file

struct FileDef {
  uint8_t number = 0;
  uint8_t kind = 0;
  uint16_t fieldCount = 0;
  uint16_t recordLength = 0;
  uint16_t keyCount = 0;
};

struct FieldDef {
  uint8_t file = 0;
  uint8_t spare = 0;
  uint16_t number = 0;
  uint16_t offset = 0;
  uint16_t width = 0;
  uint16_t type = 0;
  uint16_t status = 0;   // error code when returned by ParseFieldRef
};

struct KeyPart {
  uint16_t start = 0;    // 0-based offset in the record
  uint16_t length = 0;
};

struct KeyDef {
  uint16_t partCount = 0;
  KeyPart parts[kMaxKeyParts];
};

// Field numbers of a key's parts; err 141 when a part starts in no field.
struct KeyFieldList {
  uint16_t count = 0;
  uint16_t fields[kMaxKeyParts] = {};
  ErrCode err = kOk;
};

// Physical name kinds of FilePath; add kPathLower for a lower-case extension.
enum PathKind : uint8_t {
  kPathName = 1,     // logical name alone
  kPathData = 2,     // NAME.FD
  kPathIndex = 3,    // NAME.DIR, or NAME.NDX with _COMPAT bit 2
  kPathNdx = 4,      // NAME.NDX
  kPathTmp = 5,      // NAME.TMP
  kPathTxt = 6,      // NAME.TXT
  kPathTemp = 7,     // a fresh temporary file name
  kPathLower = 0x80,
};

void DictionaryInit();
void DictionaryDone();

// Drops the descriptions and reads prefix + "DICC.DAT" (164 when missing,
// with the name and the folder list as incident) then prefix + "REL.DAT"
// (optional), each looked up under its plain name and then in each folder
// of `folderList`.
// REQUIRES: no file is open (their control blocks describe closed files).
ErrCode DictionaryLoad(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder);

uint8_t FileCount();
// `file` when it is 1..FileCount(), else _CURFIL.
uint8_t CheckFile(uint8_t file);
// Makes a valid `file` current; gives the current file.
uint8_t SetCurrentFile(uint8_t file);
// 0, or 168 with "(File:f, Field:n)". kNoField passes for any valid file.
ErrCode CheckFileField(uint8_t file, uint16_t field);

FileDef FileDefOf(uint8_t file);
uint16_t FieldCount(uint8_t file);
uint16_t RecordLength(uint8_t file);
uint16_t KeyCount(uint8_t file);
uint16_t FieldOffset(uint8_t file, uint16_t field);
uint16_t FieldWidth(uint8_t file, uint16_t field);
char FieldType(uint8_t file, uint16_t field);
StrSlice FieldName(uint8_t file, uint16_t field);
FieldDef FieldDefOf(uint8_t file, uint16_t field);
// Exact, case-sensitive; kNoField when absent.
uint16_t FieldNumber(uint8_t file, StrSlice name);
// Empty: _CURFIL; first character 64 or below: its integer value; else the
// position of the (folded) logical name, 0 when absent.
uint8_t FileNumber(StrSlice text);
// Logical names joined with ",", pushed.
StrSlice FileNameList();
StrSlice FileName(uint8_t file);
StrSlice FileFolder(uint8_t file);
StrSlice RelationText(uint8_t file);

// NAME{FILE}, NN{FILE}, NAME{} or {FILE}. status 161 for a file out of
// range, 147 ("Field:" + text as incident) for a malformed or unknown field.
FieldDef ParseFieldRef(StrSlice text);
// NAME{n}, pushed.
StrSlice FieldRefText(uint8_t file, uint16_t field);
// Physical name, pushed; error slice 161 for an invalid file.
StrSlice FilePath(uint8_t file, uint8_t kind);

KeyDef KeyParts(uint8_t file, uint16_t key);
KeyFieldList KeyFields(uint8_t file, uint16_t key);
// Sum of the first n part lengths (0 or kAllParts: all).
uint16_t KeyLength(uint8_t file, uint16_t key, uint16_t n);
// The key value cut from `record` (parts beyond its end are cut short),
// pushed.
StrSlice KeyFromRecord(uint8_t file, uint16_t key, StrSlice record);

// Key number of relation `relation` to `toFile`, 0 when absent.
uint16_t RelationKey(uint8_t file, uint8_t toFile, uint16_t relation);
// Its expression (a view), empty when absent.
StrSlice RelationExpression(uint8_t file, uint8_t toFile, uint16_t relation);

}  // namespace gestor

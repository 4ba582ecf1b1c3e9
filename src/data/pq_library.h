// libpq, loaded when SQL mode first connects rather than linked: a run on
// the device's files never maps it and what it pulls in (TLS, Kerberos and
// LDAP libraries, some 6 MB resident at start-up).
//
// The entries have libpq's own types and meanings (libpq-fe.h); the table is
// filled whole or not at all.
#pragma once

#include <libpq-fe.h>

namespace gestor {

struct PqLibrary {
  decltype(&::PQconnectdbParams) connectdbParams;
  decltype(&::PQstatus) status;
  decltype(&::PQerrorMessage) errorMessage;
  decltype(&::PQfinish) finish;
  decltype(&::PQreset) reset;
  decltype(&::PQsetClientEncoding) setClientEncoding;
  decltype(&::PQexec) exec;
  decltype(&::PQexecParams) execParams;
  decltype(&::PQresultStatus) resultStatus;
  decltype(&::PQresultErrorField) resultErrorField;
  decltype(&::PQclear) clear;
  decltype(&::PQntuples) ntuples;
  decltype(&::PQnfields) nfields;
  decltype(&::PQgetvalue) getvalue;
  decltype(&::PQgetlength) getlength;
  decltype(&::PQfmod) fmod;
  decltype(&::PQcmdTuples) cmdTuples;
  decltype(&::PQescapeIdentifier) escapeIdentifier;
  decltype(&::PQfreemem) freemem;
};

// The table, loading the library on the first call; null when it cannot be
// loaded, with the reason in *why (kept for later calls too).
const PqLibrary* PqLoad(const char** why);

}  // namespace gestor

// Loading libpq by name and binding its entries.
#include "data/pq_library.h"

#include <dlfcn.h>

namespace gestor {

namespace {

// The library's run-time name (its ABI has kept this name since 2006).
constexpr char kLibraryName[] = "libpq.so.5";

// The one load attempt's outcome: a full table with why null, or an all-null table with a reason.
struct Loaded {
  PqLibrary table{};
  const char* why = nullptr;
};

// Casts the looked-up address to the slot's own function type; false when the library lacks the
// name.
template <typename Fn>
bool Bind(void* lib, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(dlsym(lib, name));
  return *slot != nullptr;
}

Loaded Load() {
  Loaded out;
  // RTLD_NOW resolves every reference now, so a missing dependency fails here, not at a later
  // call; RTLD_LOCAL keeps libpq's symbols from serving libraries loaded later.
  void* lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    out.why = "libpq.so.5 cannot be loaded (install libpq5)";
    return out;
  }
  PqLibrary& t = out.table;
  // The && chain stops at the first missing entry.
  const bool all = Bind(lib, "PQconnectdbParams", &t.connectdbParams) && Bind(lib, "PQstatus", &t.status) &&
                   Bind(lib, "PQerrorMessage", &t.errorMessage) && Bind(lib, "PQfinish", &t.finish) &&
                   Bind(lib, "PQreset", &t.reset) && Bind(lib, "PQsetClientEncoding", &t.setClientEncoding) &&
                   Bind(lib, "PQexec", &t.exec) && Bind(lib, "PQexecParams", &t.execParams) &&
                   Bind(lib, "PQresultStatus", &t.resultStatus) &&
                   Bind(lib, "PQresultErrorField", &t.resultErrorField) && Bind(lib, "PQclear", &t.clear) &&
                   Bind(lib, "PQntuples", &t.ntuples) && Bind(lib, "PQnfields", &t.nfields) &&
                   Bind(lib, "PQgetvalue", &t.getvalue) && Bind(lib, "PQgetlength", &t.getlength) &&
                   Bind(lib, "PQfmod", &t.fmod) && Bind(lib, "PQcmdTuples", &t.cmdTuples) &&
                   Bind(lib, "PQescapeIdentifier", &t.escapeIdentifier) && Bind(lib, "PQfreemem", &t.freemem);
  if (!all) {
    dlclose(lib);
    // Entries already bound are cleared, so the table is whole or empty.
    out.table = PqLibrary{};
    out.why = "libpq.so.5 lacks an entry this program needs";
  }
  return out;
}

}  // namespace

const PqLibrary* PqLoad(const char** why) {
  // Load runs on the first call only; later calls get its result, a failure included, without
  // retrying.
  static const Loaded loaded = Load();
  *why = loaded.why;
  return loaded.why == nullptr ? &loaded.table : nullptr;
}

}  // namespace gestor

// Loading libxml2 by name and binding its entries.
#include "shell/xml_library.h"

#include <dlfcn.h>

#include <cassert>

namespace gestor {

namespace {

// The library's run-time name (its ABI has kept this name since 2000).
constexpr char kLibraryName[] = "libxml2.so.2";

// Load's result: either a filled table with why null, or an all-null table with why saying what
// failed.
struct Loaded {
  XmlLibrary table{};
  const char* why = nullptr;
};

// Looks up one exported symbol and stores it, cast to the slot's function-pointer type. Returns
// false when the library does not export it.
template <typename T>
bool Bind(void* lib, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(dlsym(lib, name));
  return *slot != nullptr;
}

Loaded Load() {
  Loaded out;
  // RTLD_NOW resolves every symbol at once, so a broken library fails here rather than during a
  // parse. RTLD_LOCAL keeps its symbols out of later lookups.
  void* lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    out.why = "libxml2.so.2 cannot be loaded (install libxml2)";
    return out;
  }
  XmlLibrary& t = out.table;
  // The && chain stops at the first missing entry. free holds the address of libxml2's xmlFree
  // variable, so the last test reads that variable and also requires it to hold a deallocator.
  const bool all = Bind(lib, "htmlNewParserCtxt", &t.newParserCtxt) &&
                   Bind(lib, "htmlCtxtReadMemory", &t.ctxtReadMemory) &&
                   Bind(lib, "htmlFreeParserCtxt", &t.freeParserCtxt) && Bind(lib, "xmlFreeDoc", &t.freeDoc) &&
                   Bind(lib, "xmlGetProp", &t.getProp) && Bind(lib, "xmlNodeGetContent", &t.nodeGetContent) &&
                   Bind(lib, "xmlStrcasecmp", &t.strcasecmp) && Bind(lib, "xmlFree", &t.free) &&
                   *t.free != nullptr;
  // The handle is closed and the table cleared, so a caller never sees a partly filled table.
  if (!all) {
    dlclose(lib);
    out.table = XmlLibrary{};
    out.why = "libxml2.so.2 lacks an entry this program needs";
  }
  return out;
}

}  // namespace

const XmlLibrary* XmlLoad(const char** why) {
  assert(why != nullptr);
  // Load runs once, on the first call, and the language guards the initialisation. Later calls
  // return the same result, including a failure, without retrying. On success the handle stays
  // open for the rest of the process.
  static const Loaded loaded = Load();
  *why = loaded.why;
  return loaded.why == nullptr ? &loaded.table : nullptr;
}

}  // namespace gestor

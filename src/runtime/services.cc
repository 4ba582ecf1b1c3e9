// The service list's store.
#include "runtime/services.h"

#include <cassert>

namespace gestor {

namespace {

// Holds one function pointer per ServiceEntry, all null until registered, so ServiceFind gives
// null for an empty entry and its caller falls back.
struct ServiceState {
  ServiceFn entries[kServiceCount] = {};
};

ServiceState g_services;

}  // namespace

void ServiceStore(ServiceEntry entry, ServiceFn fn) {
  assert(entry < kServiceCount);
  g_services.entries[entry] = fn;
}

ServiceFn ServiceLoad(ServiceEntry entry) {
  assert(entry < kServiceCount);
  return g_services.entries[entry];
}

}  // namespace gestor

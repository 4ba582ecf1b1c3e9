// Variable names: the comma lists of group 12 and their hash index.
#include "expr/var_names.h"

#include <cassert>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NameList {
  // First slot of each name (a list written by hand may repeat one).
  std::unordered_map<std::string, uint16_t, NameHash, std::equal_to<>> slots;
  std::vector<std::string> names;   // by slot
  uint32_t bytes = 0;               // length of the list text
  bool scan = false;                // holds quotes: only the list rules apply
};

struct NameIndex {
  bool on = true;
  bool synced = false;
  uint32_t gen = 0;                 // generation of group 12 the lists match
  NameList lists[kVarNameLists];
};

NameIndex g_names;

bool HasQuote(StrSlice s) {
  for (uint16_t i = 0; i < s.len; i++) {
    if (s.text[i] == '\'' || s.text[i] == '"') return true;
  }
  return false;
}

void Rebuild() {
  for (uint16_t k = 0; k < kVarNameLists; k++) {
    NameList& l = g_names.lists[k];
    l = NameList();
    const StrSlice text = DynGet(kDynVarNames, k);
    l.bytes = text.len;
    // Quoted sections change how a list splits; such a list is scanned.
    l.scan = HasQuote(text);
    if (l.scan || text.len == 0) continue;
    std::string_view rest = text.view();
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view name = rest.substr(0, comma);
      l.slots.emplace(std::string(name), static_cast<uint16_t>(l.names.size()));
      l.names.emplace_back(name);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  g_names.gen = DynGeneration(kDynVarNames);
  g_names.synced = true;
}

// The index of `list` when it can answer, else null (the list is scanned).
NameList* Indexed(uint16_t list) {
  assert(list < kVarNameLists);
  if (!g_names.on) return nullptr;
  if (!g_names.synced || g_names.gen != DynGeneration(kDynVarNames)) Rebuild();
  NameList* l = &g_names.lists[list];
  return l->scan ? nullptr : l;
}

// After a change of our own: the group's new generation is one we know.
void Noted() { g_names.gen = DynGeneration(kDynVarNames); }

}  // namespace

uint16_t VarNameFind(uint16_t list, StrSlice name) {
  if (name.len == 0) return kNoSlot;
  if (const NameList* l = Indexed(list)) {
    auto it = l->slots.find(name.view());
    return it == l->slots.end() ? kNoSlot : it->second;
  }
  const uint16_t pos = ListPos(DynGet(kDynVarNames, list), name, ',');
  return pos == 0 ? kNoSlot : static_cast<uint16_t>(pos - 1);
}

uint16_t VarNameAdd(uint16_t list, StrSlice name) {
  // A separator or quote inside a name would corrupt its list.
  if (name.len == 0 || StrFindAny(name, 0, StrSlice(",'\""), true) != kNotFound) return kNoSlot;
  NameList* l = Indexed(list);
  StackFrame frame;
  const StrSlice names = DynGet(kDynVarNames, list);
  const uint16_t count = l != nullptr ? static_cast<uint16_t>(l->names.size()) : ListCount(names, ',');
  const StrSlice joined = names.len == 0 ? name : StrConcat(StrConcat(names, ","), name);
  if (!joined.ok() || DynSet(kDynVarNames, list, joined) != kOk) return kNoSlot;
  if (l != nullptr) {
    l->slots.emplace(name.str(), count);
    l->names.emplace_back(name.view());
    l->bytes = joined.len;
    Noted();
  }
  return count;
}

ErrCode VarNamesCut(uint16_t list, uint16_t bytes) {
  NameList* l = Indexed(list);
  const StrSlice names = DynGet(kDynVarNames, list);
  if (bytes >= names.len) return kOk;
  const ErrCode rc = DynSet(kDynVarNames, list, StrSub(names, 0, bytes));
  if (rc != kOk || l == nullptr) return rc;
  // Drop the names past the cut; a cut inside a name makes the index rebuild.
  while (!l->names.empty() && l->bytes > bytes) {
    const std::string& last = l->names.back();
    auto it = l->slots.find(last);
    if (it != l->slots.end() && it->second == l->names.size() - 1) l->slots.erase(it);
    const uint32_t with_comma = static_cast<uint32_t>(last.size()) + (l->names.size() > 1 ? 1 : 0);
    l->bytes -= with_comma;
    l->names.pop_back();
  }
  if (l->bytes == bytes) {
    Noted();
  } else {
    g_names.synced = false;
  }
  return kOk;
}

void VarNameIndexEnable(bool on) {
  g_names.on = on;
  g_names.synced = false;
}

}  // namespace gestor

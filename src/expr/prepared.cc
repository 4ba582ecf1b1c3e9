// Prepared forms and their cache.
#include "expr/prepared.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "expr/evaluator.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint16_t kNoMemo = 0xFFFF;

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Entry {
  ExprProgramRef form;
  uint64_t used = 0;   // tick of the last lookup
};

// The last form found for a text at an address. Statement texts and the
// texts of built-ins stay where they are, so most lookups end here without
// hashing; the bytes are compared all the same, since an address may hold
// another text by now.
struct Recent {
  const char* at = nullptr;
  ExprProgramRef form;
};
constexpr size_t kRecentSlots = 256;

// Texts a few bytes apart (the arguments of one call) must not share a slot,
// so address and length are mixed by a multiplicative (Fibonacci) hash whose
// top byte picks the slot.
constexpr uint64_t kFibonacciHash = 0x9E3779B97F4A7C15ull;
constexpr int kSlotShift = 56;
static_assert(kRecentSlots == size_t{1} << (64 - kSlotShift));

size_t RecentSlot(StrSlice text) {
  const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text.text)) ^
                       (static_cast<uint64_t>(text.len) << 48);
  return static_cast<size_t>((key * kFibonacciHash) >> kSlotShift);
}

struct ExprCache {
  bool on = true;
  uint64_t tick = 0;
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> forms;
  Recent recent[kRecentSlots];
};

ExprCache g_cache;

// Drops the least recently used half of the forms.
void Evict() {
  std::vector<uint64_t> ticks;
  ticks.reserve(g_cache.forms.size());
  for (const auto& [key, e] : g_cache.forms) ticks.push_back(e.used);
  auto mid = ticks.begin() + static_cast<std::ptrdiff_t>(ticks.size() / 2);
  std::nth_element(ticks.begin(), mid, ticks.end());
  const uint64_t cut = *mid;
  std::erase_if(g_cache.forms, [cut](const auto& kv) { return kv.second.used < cut; });
}

}  // namespace

// --- Handles -------------------------------------------------------------------

ExprProgramRef::ExprProgramRef(ExprProgram* p) : p_(p) {
  if (p_ != nullptr) p_->refs_++;
}
ExprProgramRef::ExprProgramRef(const ExprProgramRef& o) : ExprProgramRef(o.p_) {}
ExprProgramRef& ExprProgramRef::operator=(const ExprProgramRef& o) {
  ExprProgramRef copy(o);
  std::swap(p_, copy.p_);
  return *this;
}
ExprProgramRef::~ExprProgramRef() {
  if (p_ != nullptr && --p_->refs_ == 0) delete p_;
}

// --- Windows --------------------------------------------------------------------

StrSlice ExprWindow::Text() const { return StrSlice(prog->Prepared().text + start, len); }

TokenMemo* ExprWindow::Find(uint16_t offset) {
  assert(offset <= len);
  const uint16_t i = at[offset];
  return i == kNoMemo ? nullptr : &memos[i];
}

TokenMemo* ExprWindow::Add(uint16_t offset) {
  assert(offset <= len && at[offset] == kNoMemo);
  at[offset] = static_cast<uint16_t>(memos.size());
  return &memos.emplace_back();
}

QuickExpr* ExprWindow::Quick(uint16_t offset) {
  assert(offset <= len);
  for (const Plain& p : plain) {
    if (p.start == offset) return p.prog.get();
  }
  return plain.emplace_back(Plain{offset, QuickExpr::Build(Text(), offset)}).prog.get();
}

// --- Forms ------------------------------------------------------------------------

ExprProgramRef ExprProgram::Compile(StrSlice text) {
  ExprProgramRef ref(new ExprProgram());
  ExprProgram* p = ref.get();
  p->source_.assign(text.text, text.len);
  {
    StackFrame frame;
    const StrSlice prep = ExprPrepare(text);
    p->prep_error_ = StrErr(prep);
    if (prep.ok()) p->prepared_.assign(prep.text, prep.len);
  }
  p->Window(0, static_cast<uint16_t>(p->prepared_.size()));
  return ref;
}

bool ExprProgram::Lasting() const {
  // Unbalanced parentheses and misplaced blanks are the text's own faults.
  return prep_error_ == kOk || prep_error_ == kErrLoop || prep_error_ == kErrSyntax;
}

StrSlice ExprProgram::Prepared() const {
  return StrSlice(prepared_.data(), static_cast<uint16_t>(prepared_.size()));
}

ExprWindow* ExprProgram::Window(uint16_t start, uint16_t len) {
  assert(start + len <= prepared_.size());
  for (ExprWindow& w : windows_) {
    if (w.start == start && w.len == len) return &w;
  }
  ExprWindow& w = windows_.emplace_back();
  w.prog = this;
  w.start = start;
  w.len = len;
  w.at.assign(len + 1u, kNoMemo);
  return &w;
}

QuickExpr* ExprProgram::Plain() {
  if (!plain_known_) {
    plain_known_ = true;
    QuickExpr* q = prep_error_ == kOk ? Whole()->Quick(0) : nullptr;
    if (q != nullptr && (q->sep() == 0 || q->next() >= prepared_.size())) plain_ = q;
  }
  return plain_;
}

// --- The cache ------------------------------------------------------------------

ExprProgramRef ExprPrepared(StrSlice text) {
  // An error slice goes its own way through the evaluator.
  if (!g_cache.on || !text.ok()) return ExprProgramRef();
  const std::string_view key = text.view();
  Recent& recent = g_cache.recent[RecentSlot(text)];
  if (recent.at == text.text && recent.form->source_ == key) return recent.form;
  g_cache.tick++;
  ExprProgramRef form;
  auto it = g_cache.forms.find(key);
  if (it != g_cache.forms.end()) {
    it->second.used = g_cache.tick;
    form = it->second.form;
  } else {
    form = ExprProgram::Compile(text);
    if (!form->Lasting()) return form;
    if (g_cache.forms.size() >= kExprCacheMax) Evict();
    g_cache.forms.emplace(std::string(key), Entry{form, g_cache.tick});
  }
  recent = Recent{text.text, form};
  return form;
}

void ExprCacheEnable(bool on) {
  g_cache.on = on;
  ExprCacheClear();
}


void ExprCacheClear() {
  g_cache.forms.clear();
  for (Recent& r : g_cache.recent) r = Recent();
}

size_t ExprCacheSize() { return g_cache.forms.size(); }

}  // namespace gestor

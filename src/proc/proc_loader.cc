// The procedure loader: two passes over the file's lines (statements and
// labels, then jumps and blocks), then one block holding the compiled parts.
#include "proc/proc_loader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/findings.h"
#include "runtime/local_lists.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"
#include "base/sections.h"

namespace gestor {

namespace {

// The serial of the last compiled procedure. It is never reset, so that
// whatever is kept by serial can never be taken for another procedure's.
uint32_t g_serial = 0;

bool IsCloser(uint16_t op) { return op >= kOpEndIf && op <= kOpElse; }
bool IsOpener(uint16_t op) { return op >= kOpElse && op <= kOpDo; }

// Records a compile failure for EXEC_COMPILER with its message.
ErrCode CompileFail(ErrCode code, StrSlice message) { return ErrFail(kModExecCompiler, code, message); }

// What the first pass builds.
struct Draft {
  std::vector<ProcStatement> statements;
  std::string texts;
  std::vector<std::string> labels;     // matched whole: a name may hold a comma
  std::vector<uint16_t> label_targets; // one per label
  std::string entries;                 // comma list
  std::vector<uint16_t> entry_starts;  // one per name of `entries`
  uint16_t entry_count = 0;
  std::vector<uint32_t> source_lines;  // the file line of each statement
  StrSlice source;                     // the file, for the checker's findings
  uint32_t line = 0;                   // the file line being drafted
};

void AppendName(std::string* list, StrSlice name) {
  if (!list->empty()) list->push_back(',');
  list->append(name.text, name.len);
}

// First pass over one line: a statement, a label, an entry or nothing.
ErrCode DraftLine(StrSlice keywords, StrSlice line, Draft* d) {
  StackFrame frame;
  line = StrTrimBlanks(line);
  if (line.len == 0 || StrFindChar(";#/", 0, static_cast<char>(line.text[0]), true) != kNotFound) {
    return kOk;
  }
  const uint16_t blank = StrFindChar(line, 0, ' ', true);
  const StrSlice word = blank == kNotFound ? line : StrSub(line, 0, blank);
  const StrSlice rest = blank == kNotFound ? StrSlice() : StrTrimBlanks(StrSub(line, static_cast<int16_t>(blank)));
  const uint16_t index = static_cast<uint16_t>(d->statements.size());
  if (line.text[0] == ':') {
    if (d->label_targets.size() >= kProcMaxLabels) return CompileFail(kErrOutOfMemory, StrSlice());
    d->labels.push_back(StrSub(word, 1).str());
    d->label_targets.push_back(index);
    return kOk;
  }
  uint16_t op = ListPos(keywords, word, ',');
  if (op == 0) op = ListPos(keywords, StrCase(word, 1), ',');
  if (op == kOpDefFn) {
    if (d->entry_count >= kProcMaxEntries) return CompileFail(kErrOutOfMemory, StrSlice());
    AppendName(&d->entries, rest);
    // Every name of the line leads to the same statement, so that the
    // positions in the name list and in the starts stay aligned.
    const uint16_t names = rest.len == 0 ? 1 : ListCount(rest, ',');
    for (uint16_t i = 0; i < names; i++) d->entry_starts.push_back(index);
    d->entry_count++;
    return kOk;
  }
  const StrSlice text = op == 0 ? line : rest;
  if (d->statements.size() >= 0xFFFE || d->texts.size() + text.len + 1 > 0xFFFF) {
    return CompileFail(kErrOutOfMemory, StrSlice());
  }
  d->statements.push_back(ProcStatement{op, 0, static_cast<uint16_t>(d->texts.size())});
  d->source_lines.push_back(d->line);
  d->texts.append(text.text, text.len);
  d->texts.push_back('\0');
  return kOk;
}

std::string LineNumber(uint16_t index) { return std::to_string(index + 1); }

// A fault of the second pass: recorded for EXEC_COMPILER, and told to the
// checker with the file line of statement i.
ErrCode LinkFail(const Draft& d, uint16_t i, StrSlice message, StrSlice finding) {
  FindingReport(FindingLevel::kError, d.source, d.source_lines[i], kErrSyntax, finding);
  return CompileFail(kErrSyntax, message);
}

// Second pass: jump targets and block pairs. Stops at the first fault,
// unless the checker wants to hear of every one.
ErrCode LinkDraft(Draft* d) {
  uint16_t open[kProcMaxBlocks];
  uint16_t depth = 0;
  ErrCode first = kOk;
  const auto fail = [&](uint16_t i, StrSlice message, StrSlice finding) {
    first = CodeOr(first, LinkFail(*d, i, message, finding));
    return !FindingsWanted();
  };
  for (uint16_t i = 0; i < d->statements.size(); i++) {
    ProcStatement& st = d->statements[i];
    if (st.opcode == kOpGoto || st.opcode == kOpGosub) {
      const StrSlice label = StrOf(d->texts.c_str() + st.text);
      const auto found = std::find(d->labels.begin(), d->labels.end(), label.view());
      if (found == d->labels.end() || label.len == 0) {
        StackFrame frame;
        if (fail(i, StrFormat(512, "\r\nLabel '%s' in line %s (+ remmarks) not found", StrCString(label),
                              LineNumber(i).c_str()),
                 StrConcat(StrConcat("no label :", label), " to jump to"))) {
          return first;
        }
        continue;
      }
      st.arg = d->label_targets[static_cast<size_t>(found - d->labels.begin())];
    }
    if (IsCloser(st.opcode)) {
      if (depth == 0) {
        StackFrame frame;
        if (fail(i,
                 StrFormat(512,
                           "\r\nFinal of Conditional or loop without \r\nBegin (Loop, "
                           "Endif...) in line %s (+ remmarks)",
                           LineNumber(i).c_str()),
                 "end of a block that was never opened")) {
          return first;
        }
        continue;
      }
      const uint16_t opener = open[--depth];
      d->statements[opener].arg = static_cast<uint16_t>(i + 1);
      st.arg = opener;
    }
    if (IsOpener(st.opcode)) {
      if (depth >= kProcMaxBlocks) {
        FindingReport(FindingLevel::kError, d->source, d->source_lines[i], kErrOutOfMemory,
                      "blocks nested deeper than 16");
        return CodeOr(first, CompileFail(kErrOutOfMemory, StrSlice()));
      }
      open[depth++] = i;
    }
  }
  while (depth != 0) {
    // An opener left without its closer would jump to the first statement.
    StackFrame frame;
    if (fail(open[depth - 1],
             StrFormat(512,
                       "\r\nBegin of Conditional or loop without \r\nFinal (Loop, "
                       "Endif...) in line %s (+ remmarks)",
                       LineNumber(open[depth - 1]).c_str()),
             "block opened here is never closed")) {
      return first;
    }
    depth--;
  }
  return first;
}

// Copies the parts into one block: return stack, statements, entry starts,
// entry names, texts.
ErrCode BuildBlock(const Draft& d, Procedure* proc) {
  const uint32_t n = static_cast<uint32_t>(d.statements.size());
  const uint32_t starts = static_cast<uint32_t>(d.entry_starts.size());
  // The size the stored form needs must fit the 16-bit block limit.
  const uint32_t limit = d.entries.size() + d.texts.size() + 2 * d.entry_count + 4 * n + 148;
  if (limit >= 65536) return CompileFail(kErrOutOfMemory, StrSlice());
  const uint32_t size = 2 * kProcReturnDepth + sizeof(ProcStatement) * n + 2 * starts +
                        d.entries.size() + d.texts.size() + 8;
  char* block = static_cast<char*>(BlockAlloc(kOwnerProc, size, 0));
  if (block == nullptr) return CompileFail(kErrMemAlloc, StrSlice());
  char* at = block;
  proc->block = block;
  proc->return_stack = reinterpret_cast<uint16_t*>(at);
  at += 2 * kProcReturnDepth;
  proc->statements = reinterpret_cast<ProcStatement*>(at);
  if (n != 0) std::memcpy(at, d.statements.data(), sizeof(ProcStatement) * n);
  at += sizeof(ProcStatement) * n;
  proc->entry_starts = reinterpret_cast<uint16_t*>(at);
  if (starts != 0) std::memcpy(at, d.entry_starts.data(), 2 * starts);
  at += 2 * starts;
  proc->entry_names = at;
  proc->entry_names_len = static_cast<uint16_t>(d.entries.size());
  proc->entry_start_count = static_cast<uint16_t>(starts);
  std::memcpy(at, d.entries.data(), d.entries.size());
  at += d.entries.size();
  proc->texts = at;
  proc->text_len = static_cast<uint16_t>(d.texts.size());
  std::memcpy(at, d.texts.data(), d.texts.size());
  proc->count = static_cast<uint16_t>(n);
  proc->entry_count = d.entry_count;
  proc->start = proc->depth = proc->status = proc->index = proc->current = 0;
  proc->serial = ++g_serial;
  return kOk;
}

}  // namespace

ErrCode ProcCompile(StrSlice keywords, uint16_t first, Procedure* proc, StrSlice source) {
  assert(proc != nullptr);
  ProcRunnerRegister();
  Draft d;
  d.source = source;
  ErrCode rc = kOk;
  while (DynCount(kDynFileLines) > first) {
    d.line++;
    if (rc == kOk) {
      // The view is read before the line leaves the queue.
      rc = DraftLine(keywords, DynGet(kDynFileLines, first), &d);
    }
    IgnoreResult(DynDelete(kDynFileLines, first));
  }
  if (rc == kOk) rc = LinkDraft(&d);
  if (rc == kOk) rc = BuildBlock(d, proc);
  proc->status = rc;
  return rc;
}

ErrCode ProcLoad(StrSlice name, uint16_t* slot) {
  assert(slot != nullptr);
  *slot = kProcNoSlot;
  StackFrame frame;
  const uint16_t first = DynCount(kDynFileLines);
  if (SectionInclude(name, 0) == kSectionFail) {
    // The queue may hold lines of others: drop only what this read added.
    while (DynCount(kDynFileLines) > first) IgnoreResult(DynDelete(kDynFileLines, first));
    // A file read only in part has its error recorded already.
    if (SectionError() != kErrFileNotFound) return SectionError();
    ErrNote(1, kModExecCompiler, kErrFileNotFound, 0);
    return IncidentAdd(kErrFileNotFound, name, 1);
  }
  Procedure proc;
  ErrCode rc = ProcCompile(kProcKeywords, first, &proc, name);
  if (rc != kOk) return rc;
  const uint16_t at = LocalCount(kListProcs, kLocalCountItems);
  if (LocalSet(kListProcs, at, &proc, sizeof proc) == nullptr) {
    IgnoreResult(BlockFree(kOwnerProc, proc.block));
    return CompileFail(kErrOutOfMemory, StrSlice());
  }
  *slot = at;
  return kOk;
}

ErrCode ProcUnload(uint16_t slot) {
  Procedure* proc = ProcAt(slot);
  if (proc == nullptr) return kErrStructMem;
  const ErrCode rc = BlockFree(kOwnerProc, proc->block);
  return CodeOr(rc, LocalRemove(kListProcs, slot));
}

Procedure* ProcAt(uint16_t slot) { return static_cast<Procedure*>(LocalGet(kListProcs, slot)); }

uint16_t ProcCount() { return LocalCount(kListProcs, kLocalCountItems); }

StrSlice ProcText(const Procedure& proc, uint16_t i) {
  assert(i < proc.count);
  return StrOf(proc.texts + proc.statements[i].text);
}

uint16_t ProcEntryStart(const Procedure& proc, StrSlice name) {
  // An entry line whose names hold quotes can make the list count more
  // names than there are starts: the position is checked against them.
  const uint16_t pos =
      ListPosWithin(StrSlice(proc.entry_names, proc.entry_names_len), name, ',', proc.entry_start_count);
  return pos == 0 ? kProcNoSlot : proc.entry_starts[pos - 1];
}

}  // namespace gestor

// Prepared expressions against the texts alone: the same scripts run once
// with the cache and the name index off (every evaluation reads its text,
// every name is found by scanning the lists) and once with both on, each
// script twice so that the second pass runs on cached forms. Every result,
// error code, pending error, incidents text and the whole variable store
// after the script must be the same. The scripts are the case tables of the
// expression tests, curated sequences that change what forms depend on, and
// generated expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "expr/builtins.h"
#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/prepared.h"
#include "expr/var_names.h"
#include "expr_fixture.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"

namespace gestor {
namespace {

// --- A small world for the scripts: two data fields and one screen field ----

struct World {
  std::string name = "ANA";
  std::string qty = "12.50";
  std::string screen = "7";
};
World g_world;

ErrCode FakeTypeOf(StrSlice ref, char* type) {
  if (StrEq(ref, "NAME{F}")) *type = 'A';
  else if (StrEq(ref, "QTY{F}")) *type = 'N';
  else return kErrData;
  return kOk;
}
StrSlice FakeGet(StrSlice ref) {
  if (StrEq(ref, "NAME{F}")) return StrOf(g_world.name);
  if (StrEq(ref, "QTY{F}")) return StrOf(g_world.qty);
  return StrSlice::Err(kErrData);
}
ErrCode FakeSet(StrSlice ref, StrSlice text) {
  if (StrEq(ref, "NAME{F}")) g_world.name = text.str();
  else if (StrEq(ref, "QTY{F}")) g_world.qty = text.str();
  else return kErrData;
  return kOk;
}

StrSlice FakeScreenField(StrSlice name, uint16_t mode) {
  if (!StrEq(name, "_F1")) return StrSlice::Err(kErrData);
  if (mode == kResolveWrite) g_world.screen = StackTop().str();
  return StrOf(g_world.screen);
}

// --- Running a script -----------------------------------------------------------

std::string Hex(StrSlice s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint16_t i = 0; i < s.len; i++) {
    out += kDigits[s[i] >> 4];
    out += kDigits[s[i] & 15];
  }
  return out;
}

// Everything the store holds: names, integers, numbers, texts, arrays.
std::string StoreDump() {
  std::string out;
  for (uint16_t k = 0; k < kVarNameLists; k++) out += "names:" + Show(DynGet(kDynVarNames, k)) + "\n";
  for (uint16_t list : {kListIntValues, kListNumValues}) {
    const uint16_t n = LocalCount(list, kLocalCountItems);
    const uint16_t size = LocalCount(list, kLocalItemSize);
    out += "list" + std::to_string(list) + ":";
    for (uint16_t i = 0; i < n; i++) out += Hex(StrSlice(static_cast<const char*>(LocalGet(list, i)), size)) + ",";
    out += "\n";
  }
  for (uint16_t i = 0; i < DynCount(kDynVarValues); i++) out += "text:" + Hex(DynGet(kDynVarValues, i)) + "\n";
  for (uint16_t i = 0; i < LocalCount(kListArrays, kLocalCountItems); i++) {
    const auto* d = static_cast<const ArrayDesc*>(LocalGet(kListArrays, i));
    out += "array:" + std::to_string(d->elem_kind) + "/" + std::to_string(d->elem_size) + "/" +
           std::to_string(d->count) + ":" +
           Hex(StrSlice(static_cast<const char*>(d->data.block), static_cast<uint16_t>(d->data.used))) +
           "\n";
  }
  out += "args:" + std::to_string(DynCount(kDynCallParams)) + "\n";
  out += "world:" + g_world.name + "|" + g_world.qty + "|" + g_world.screen + "\n";
  return out;
}

// What one step shows: result, value, the first error and the incidents.
std::string Step(const std::string& text, std::vector<VarMark>* marks) {
  StackFrame frame;
  if (text == "@snapshot") {
    marks->push_back(VarSnapshot());
    return "snapshot";
  }
  if (text == "@restore") {
    if (marks->empty()) return "no mark";
    const ErrCode rc = VarRestore(marks->back());
    marks->pop_back();
    return "restore " + std::to_string(rc);
  }
  if (text.rfind("@funclist ", 0) == 0) {
    std::string list = text.substr(10);
    for (char& c : list) c = c == ',' ? '\0' : c;
    return "funclist " + std::to_string(DynSet(kDynEnv, kEnvFuncList, StrOf(list)));
  }
  if (text.rfind("@names ", 0) == 0) {
    // Another writer of the name lists.
    return "names " + std::to_string(DynSet(kDynVarNames, 0, StrOf(text.substr(7))));
  }
  std::string out;
  if (text.rfind("@truth ", 0) == 0) {
    out = "truth " + std::to_string(ExprTruth(StrOf(text.substr(7))));
  } else if (text.rfind("@run ", 0) == 0) {
    out = "run " + std::to_string(ExprRun(StrOf(text.substr(5))));
  } else {
    const EvalResult r = ExprEval(StrOf(text));
    out = std::to_string(r.code) + (r.IsText() ? "T" : "");
    if (r.code == kOk) out += ":" + Hex(StackTop());
  }
  const PendingError e = ErrPending();
  out += " pending " + std::to_string(e.code) + "/" + std::to_string(e.module);
  out += " incidents " + Show(IncidentText());
  return out;
}

struct Outcome {
  std::vector<std::string> steps;
  std::string store;
};

class PreparedTest : public ExprTest {
 protected:
  void TearDown() override {
    ExprCacheEnable(true);
    VarNameIndexEnable(true);
    FieldServices(nullptr, nullptr, nullptr);
    ExprTest::TearDown();
  }

  // Runs the script twice on a fresh engine, prepared or from the texts.
  Outcome Run(const std::vector<std::string>& script, bool prepared) {
    VarsDone();
    EXPECT_EQ(EngineDown(kRuntimeStepTable, kStepRuntime, kStepRuntime), kOk);
    EXPECT_EQ(EngineUp(kRuntimeStepTable, kStepRuntime, kStepRuntime), kOk);
    ErrPendingClear();
    EXPECT_EQ(VarsInit(), kOk);
    FuncTableInit();
    BuiltinsInit();
    g_world = World();
    FieldServices(FakeTypeOf, FakeGet, FakeSet);
    HookRegister<kHookScreenField>(FakeScreenField);
    ExprCacheEnable(prepared);
    VarNameIndexEnable(prepared);
    Outcome out;
    std::vector<VarMark> marks;
    for (int pass = 0; pass < 2; pass++) {
      for (const std::string& text : script) out.steps.push_back(Step(text, &marks));
    }
    out.store = StoreDump();
    HookRegister<kHookScreenField>(nullptr);
    return out;
  }

  void ExpectSame(const std::vector<std::string>& script) {
    const Outcome ref = Run(script, false);
    const Outcome got = Run(script, true);
    ASSERT_EQ(ref.steps.size(), got.steps.size());
    for (size_t i = 0; i < ref.steps.size(); i++) {
      ASSERT_EQ(ref.steps[i], got.steps[i]) << "step " << i << ": " << script[i % script.size()];
    }
    EXPECT_EQ(ref.store, got.store);
  }
};

// --- The corpus: the case tables of the expression tests -----------------------

// The C++ string literals `lits` (adjacent ones joined) as bytes.
std::string Unescape(const std::string& lits) {
  std::string out;
  bool in = false;
  for (size_t i = 0; i < lits.size(); i++) {
    const char c = lits[i];
    if (!in) {
      in = c == '"';
      continue;
    }
    if (c == '"') {
      in = false;
    } else if (c != '\\') {
      out += c;
    } else {
      const char e = lits[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
          size_t j = i + 1;
          while (j < lits.size() && std::isxdigit(static_cast<unsigned char>(lits[j]))) j++;
          out += static_cast<char>(std::stoi(lits.substr(i + 1, j - i - 1), nullptr, 16));
          i = j - 1;
          break;
        }
        default: out += e;
      }
    }
  }
  return out;
}

// The first elements of the case tables ({"expr", ...}) of a test file.
std::vector<std::string> CaseTexts(const std::string& file) {
  std::ifstream in(std::string(GESTOR_SOURCE_DIR) + "/tests/expr/" + file);
  const std::string src((std::istreambuf_iterator<char>(in)), {});
  static const std::regex kCase(R"re(\{((?:\s*"(?:[^"\\]|\\.)*")+)\s*,)re");
  std::vector<std::string> out;
  for (std::sregex_iterator it(src.begin(), src.end(), kCase), end; it != end; ++it) {
    out.push_back(Unescape((*it)[1].str()));
  }
  return out;
}

TEST_F(PreparedTest, CaseTablesOfTheExpressionTests) {
  for (const char* file : {"evaluator_test.cc", "builtins_test.cc"}) {
    const std::vector<std::string> corpus = CaseTexts(file);
    ASSERT_GT(corpus.size(), 50u) << file;  // the tables were found
    ExpectSame(corpus);
  }
}

// Sequences that change what a form depends on between its uses.
TEST_F(PreparedTest, StateChangesBetweenUses) {
  const std::vector<std::string> script = {
      // precision: numbers read again, assignments into integers round anew
      "A#=1.255", "B#=1.255*2", "_PRECIS=3", "B#=1.255*2", "I=2.5", "_PRECIS=2",
      // variables created, read before and after, and scoped away
      "NEW1+1", "NEW1=5", "NEW1+1", "@snapshot", "LOC$='x'", "LOC$+'y'", "NEW1=9", "@restore",
      "LOC$+'y'", "NEW1",
      // a writer of the name lists other than the store
      "Q=4", "@names _AUXSTAT,Q", "Q", "_RELRES", "Q=6", "Q",
      // data fields and screen fields
      "NAME{F}+'!'", "QTY{F}*2", "QTY{F}+'1.5'", "NAME{F}='EVA'", "NAME{F}", "QTY{F}=3.25",
      "QTY{F}", "BAD{F}", "_F1", "_F1=8", "_F1*2", "_F1$", "_G1",
      // arrays, the accumulator, groups and calls that evaluate their own arguments
      "X(3)", "X(2)=X(1)+4", "X(2)", "_#(3)=2", "_#(3)", "(1+(2*(3-1)))", "FN#ACUM(I;I;1;4)",
      "FN#ACUM(I*2;I;1;3)", "CHK#(I>2;10;20)", "CHK$(0;'a';'b')",
      // the counter of FN#ACUM stepped at each precision, up to the last integer
      "FN#ACUM(K*2;K;-2;3)", "K", "_PRECIS=4", "FN#ACUM(K;K;32760;32766)", "K",
      "FN#ACUM(K#;K;1;2)", "_PRECIS=2", "FN#ACUM(NEWK;NEWK;1;2)", "NEWK",
      // the function list changes: a call becomes an array and back
      "FN#SLEN('abc')", "@funclist _#,FN#FLEN", "FN#SLEN('abc')", "FN#SLEN(2)=1",
      "@funclist _#,FN#FLEN,FN#SLEN", "FN#SLEN('abc')",
      // errors keep their texts in the incidents
      "A=1;B='x'*2", "(1+'a')", "(1", "A B", " A", "1+", "A$=5",
  };
  ExpectSame(script);
}

// Plain expressions (variables, literals, groups and operators only) run as
// straight-line programs; around them, what makes a run fall back to the
// evaluator or fail.
TEST_F(PreparedTest, PlainExpressionsAndWhatTheyDependOn) {
  std::vector<std::string> script = {
      "B#=3.5;C#=2;D#=10;E#=4;F#=1.5;G#=2;I=3;A$='ALFA';B$='BETA';C$='ALFA-BETA'",
      "A#=B#*C#+D#/E#-F#*(G#+1)", "R=(B#>C#)&&(D#<=E#)||(F#<>G#)&&(I<10)",
      "T$=A$+'-'+B$;R=T$==C$", "I=I+1", "I>=4", "N#=N#+1", "1|2+3", "7!1", "200%15*2",
      "((I))+((((1))))",
      // new variables, a text read from itself, kinds that do not agree
      "NEWI=3*2", "NEWN#=NEWI/4", "NEWT$='a'+\"b\"", "T$=T$+T$", "T$=1+2", "I='a'", "'a'*2",
      "'a'-'b'", "'b'>'a'", "A$<B$", "5=I", "I=J=2", "I=1+J=2",
      // precision: literals read again, a literal that does not fit at one of them
      "1.2345*2", "_PRECIS=3", "1.2345*2", "P#=1.2345+1", "I=7/2", "P#=40000000*1", "40000000*1",
      "_PRECIS=0", "40000000*1", "1.2345*2", "P#=40000000*1", "P#=1.2345+1", "I=7/2", "_PRECIS=2",
      "1.2345*2", "FN#ACUM(I;I;1;3*1)",
      // patterns with and without _AUXSTAT bit 128
      "S$='ABCDEF'", "S$=='abc*'", "S$=='*CD*'", "_AUXSTAT=128", "S$=='abc*'", "_AUXSTAT=0",
      // separators, unlisted operators, signs, empty operands
      "(1;2)+3", "(1:2)+1", "1+2:3", "A=1:2", "A=1,B=2;C=3", "-1+2", "2*-3", "I=-I", "1+", "()",
      "I=", "A=1;;B=2", "A=1;",
      // screen fields and text constants are not store variables
      ".lf$+'x'", "_F1+1", "_F1=4", "_F1", "_SGN=1+1",
      // array elements: created by a first read, out of range, text arrays,
      // names that become functions and back
      "J=5", "X(9)", "X(J)=X(J-1)+X(J+1)+1", "X(J)", "X(20)=1", "X(20)", "X(-1)+1", "X()+1",
      "X(1;2;3;4;5)", "X('a')", "X(J=2)", "X(1)=X(2)=3", "X(2.5)=7.9", "X(3)", "Y(3)+1",
      "Y(1)=Y(2)+1", "Q(2;3)", "Q(1;2)=Q(0;1)+5", "Q(1;2)", "N#(3)=1.5", "N#(3)*2", "M$(2)",
      "X(1;)", "X(1:2)", "@funclist _#,FN#FLEN,X", "X(1)+1", "@funclist _#,FN#FLEN", "X(1)+1",
      // a text that grows past the longest a text may be
      "L$='xxxxxxxxxxxxxxxx'",
  };
  for (int i = 0; i < 13; i++) script.push_back("L$=L$+L$");
  // conditions and statements whose values are not kept
  for (const char* t : {"I>2", "I=I+1", "A$+'x'", "A$+'x'=='ALFAx'", "X(J)=X(1)+1", "", "I='a'",
                        "(1", "X(40)", "_F1>1", "1;I"}) {
    script.push_back(std::string("@truth ") + t);
    script.push_back(std::string("@run ") + t);
  }
  ExpectSame(script);

  // Long names until the store has no room for another: the assignment
  // itself fails, and is reported as the evaluator reports it.
  std::vector<std::string> names;
  for (int i = 0; i < 6; i++) {
    const std::string name = "V" + std::to_string(i) + std::string(15000, 'X');
    names.push_back(name + "=1+1");
    names.push_back(name + "$='a'+'b'");
    names.push_back("@run " + name + "W=1+1");
    names.push_back("@truth " + name + "Z#=2");
  }
  names.push_back("LAST=2*3");
  names.push_back("LAST$='a'+'b';Q=1");
  ExpectSame(names);
}

// --- Generated expressions ------------------------------------------------------

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}

  std::string Script() {
    std::string s = Expr(0);
    const int more = Pick(4) == 0 ? 1 + Pick(2) : 0;
    for (int i = 0; i < more; i++) s += (Pick(2) ? ";" : ",") + Expr(0);
    return s;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char* One(const char* const (&items)[N]) { return items[Pick(N)]; }

  std::string Operand(int depth) {
    static const char* const kNumbers[] = {"0", "1", "2.5", "10", "0.005", "15D2", ".datey", ".5",
                                           "-3", "7.555", "40000", "123456789012345678901"};
    static const char* const kTexts[] = {"'ab'", "'x*'", "'*B*'", "\"q\"", "''", "'A,B'", "'a b'"};
    static const char* const kInts[] = {"I", "J", "K", "_LB", "_SGN", "NEVER"};
    static const char* const kNums[] = {"A#", "B#", "Z#"};
    static const char* const kStrs[] = {"S$", "T$", "U$", ".lf$", ".null$"};
    static const char* const kFields[] = {"NAME{F}", "QTY{F}", "BAD{F}"};
    switch (Pick(depth > 2 ? 7 : 12)) {
      case 0: return One(kNumbers);
      case 1: return One(kTexts);
      case 2: return One(kInts);
      case 3: return One(kNums);
      case 4: return One(kStrs);
      case 5: return One(kFields);
      case 6: return Pick(2) ? "_F1" : "@";
      case 7: return "(" + Expr(depth + 1) + ")";
      case 8: return std::string(Pick(2) ? "X(" : "N#(") + Operand(depth + 1) + ")";
      case 9: return "-" + Operand(depth + 1);
      case 10: {
        static const char* const kCalls[] = {"FN$MIDS(", "FN#SLEN(", "FN$PARM(", "FN#PARM(",
                                             "FN#VALN(", "FN$TRIM(", "CHK#(", "CHK$(", "_#("};
        std::string call = One(kCalls);
        const int n = Pick(3);
        for (int i = 0; i <= n; i++) call += (i ? ";" : "") + Expr(depth + 1);
        return call + ")";
      }
      default: return "FN#ACUM(I;I;1;" + std::to_string(Pick(4)) + ")";
    }
  }

  std::string Expr(int depth) {
    static const char* const kOps[] = {"*", "/", "!", "%", "\xF7", "+", "-", ">", "<", "==", ">=",
                                       "<=", "<>", "&", "|", "@", "&&", "||", "@@", ":", "=>"};
    static const char* const kTargets[] = {"I=", "A#=", "S$=", "T$=", "X(1)=", "_#(2)=",
                                           "NAME{F}=", "_F1=", "5=", "Z#=B#="};
    std::string s = Pick(5) == 0 ? One(kTargets) : "";
    s += Operand(depth);
    const int n = Pick(depth > 1 ? 2 : 4);
    for (int i = 0; i < n; i++) {
      const char* op = kOps[Pick(19 + (Pick(10) == 0 ? 2 : 0))];
      // Blanks next to operators are allowed; between operands they are not.
      const int blank = Pick(12);
      s += blank == 0 ? std::string(" ") + op : blank == 1 ? std::string(op) + " " : op;
      s += Operand(depth);
    }
    if (Pick(40) == 0) s += Pick(2) ? "(" : " x";
    return s;
  }

  std::mt19937 rng_;
};

TEST_F(PreparedTest, GeneratedExpressions) {
  Gen gen(20261216);
  std::vector<std::string> script = {"I=2", "A#=1.5", "S$='ab'", "T$='*a'", "X(5)", "N#(5)"};
  for (int i = 0; i < 1500; i++) script.push_back(gen.Script());
  ExpectSame(script);
}

// --- The cache itself -------------------------------------------------------------

TEST_F(PreparedTest, CacheStaysBounded) {
  for (size_t i = 0; i < kExprCacheMax + 100; i++) {
    ASSERT_EQ(ExprRun(StrOf("V" + std::to_string(i) + "=1")), kOk);
  }
  EXPECT_LE(ExprCacheSize(), kExprCacheMax);
  EXPECT_EQ(Eval("V7+V" + std::to_string(kExprCacheMax + 99)), "N:2");
}

// A handler that prepares more expressions than the cache keeps, so that the
// form of the expression calling it is dropped while it runs.
ErrCode FloodCache(const FuncCall&) {
  for (size_t i = 0; i < 2 * kExprCacheMax; i++) {
    if (ExprRun(StrOf("W=" + std::to_string(i))) != kOk) return kErrInternal;
  }
  return FixedPush(0);
}

TEST_F(PreparedTest, AFormDroppedWhileItRunsFinishesItsWork) {
  ASSERT_EQ(FuncHandlerSet(kFuncAppFirst, FloodCache), nullptr);
  // An application function has an index past the built-ins.
  std::string list = std::string(kFuncNames) + ",FLOOD";
  for (char& c : list) c = c == ',' ? '\0' : c;
  ASSERT_EQ(DynSet(kDynEnv, kEnvFuncList, StrOf(list)), kOk);
  EXPECT_EQ(Eval("A=1;B=FLOOD()+(A+1)*3;C$='end'+'!'"), "T:end!");
  EXPECT_EQ(Var("B"), "N:6");
  EXPECT_EQ(Var("W"), "N:" + std::to_string(2 * kExprCacheMax - 1));
}

}  // namespace
}  // namespace gestor

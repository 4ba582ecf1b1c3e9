// Expressions against Lua 5.4: each computation is written once as an
// expression list of the engine and once as a Lua chunk, and evaluated
// 1 000 000 times from C++: the engine evaluates the text (ExprRun), Lua
// calls the chunk compiled once (lua_pcall), as each would be embedded.
// After the timing, the results of both are compared.
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "bench.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "harness.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/str_stack.h"

namespace gestor::bench {
namespace {

struct Workload {
  const char* name;
  const char* engine;   // expression list
  const char* lua;      // chunk
  const char* engine_check;  // expression whose text result is compared ...
  const char* lua_check;     // ... with this Lua expression written by tostring
};

// Starting values, the same on both sides.
constexpr char kEngineSetup[] =
    "B#=3.5;C#=2;D#=10;E#=4;F#=1.5;G#=2;I=3;A$='ALFA';B$='BETA';C$='ALFA-BETA';"
    "S$='ABCDEFGHIJKLMNOP';L$='uno,dos,tres,cuatro,cinco';J=5;X(9)";
constexpr char kLuaSetup[] =
    "b=3.5 c=2 d=10 e=4 f=1.5 g=2 i=3 A='ALFA' B='BETA' C='ALFA-BETA' "
    "S='ABCDEFGHIJKLMNOP' L='uno,dos,tres,cuatro,cinco' j=5 x={} for k=0,9 do x[k]=0 end "
    "function parm(list, n) local k = 0 "
    "  for item in string.gmatch(list, '([^,]*)') do k = k + 1 if k == n then return item end end "
    "  return '' end";

const Workload kWorkloads[] = {
    {"arithmetic with precedence", "A#=B#*C#+D#/E#-F#*(G#+1)", "a = b*c + d/e - f*(g+1)", "A#", "a"},
    {"comparisons and logic", "R=(B#>C#)&&(D#<=E#)||(F#<>G#)&&(I<10)",
     "r = ((b > c) and (d <= e)) or ((f ~= g) and (i < 10))", "R", "r and 1 or 0"},
    {"text concatenation and comparison", "T$=A$+'-'+B$;R=T$==C$", "T = A .. '-' .. B r = T == C",
     "T$", "T"},
    {"built-in call: FN$MIDS, FN$PARM", "M$=FN$MIDS(S$;3;5);P$=FN$PARM(L$;3)",
     "M = string.sub(S, 3, 7) P = parm(L, 3)", "M$+P$", "M .. P"},
    {"array element read and write", "X(J)=X(J-1)+X(J+1)+1", "x[j] = x[j-1] + x[j+1] + 1", "X(5)",
     "x[5] % 65536"},
    {"accumulator loop: FN#ACUM over 10 values", "Z#=FN#ACUM(I;I;1;10)",
     "z = 0 for k = 1, 10 do z = z + k end", "Z#", "z"},
};

// --- The two sides -----------------------------------------------------------

std::string EngineText(const char* expr) {
  StackFrame frame;
  StrSlice s = ExprText(StrOf(expr));
  return s.ok() ? s.str() : "<error " + std::to_string(StrErr(s)) + ">";
}

void LuaRun(lua_State* L, const std::string& chunk) {
  if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
    Check(false, std::string("Lua: ") + lua_tostring(L, -1));
  }
}

std::string LuaText(lua_State* L, const char* expr) {
  LuaRun(L, std::string("_check = tostring(") + expr + ")");
  lua_getglobal(L, "_check");
  std::string s = lua_tostring(L, -1);
  lua_pop(L, 1);
  // Lua writes whole floats as "5.0"; the engine as "5".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

void RunExprBench(const Options& opt) {
  StackSizeSet(kStackEntries);
  Check(RuntimeInit() == kOk, "RuntimeInit");
  ErrNote(2, 0, 0, 0);
  FuncTableInit();
  Check(VarsInit() == kOk, "VarsInit");
  BuiltinsInit();
  Check(ExprRun(kEngineSetup) == kOk, "engine setup");

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  LuaRun(L, kLuaSetup);

  std::printf("\nexpressions: each evaluated %d times", opt.evaluations);
  PrintHeader("Lua");
  for (const Workload& w : kWorkloads) {
    const StrSlice text = StrOf(w.engine);
    Timing g = Measure(opt.reps, nullptr, [&] {
      for (int i = 0; i < opt.evaluations; i++) {
        if (ExprRun(text) != kOk) Check(false, std::string("engine: ") + w.engine);
      }
    });
    Check(luaL_loadstring(L, w.lua) == LUA_OK, std::string("Lua chunk: ") + w.lua);
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    Timing s = Measure(opt.reps, nullptr, [&] {
      for (int i = 0; i < opt.evaluations; i++) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) Check(false, lua_tostring(L, -1));
      }
    });
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    const std::string mine = EngineText(w.engine_check);
    const std::string theirs = LuaText(L, w.lua_check);
    Check(mine == theirs, std::string(w.name) + ": engine " + mine + ", Lua " + theirs);
    PrintRow(w.name, g, s);
  }

  lua_close(L);
  VarsDone();
  RuntimeDone();
}

}  // namespace gestor::bench

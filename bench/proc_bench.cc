// A procedure loop against Lua: the gestor binary, headless, runs a
// procedure file from its settings (EXEC$) on a fixture application; the
// peer is this benchmark's own binary running the same loop as a Lua chunk
// (--lua-settings). Each side writes its final values to a file, which are
// compared after the timing. Both are whole processes, so each time holds
// a start-up (some milliseconds) besides the loop.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench.h"
#include "harness.h"
#include "process.h"

namespace gestor::bench {
namespace {

// One counter, an integer that climbs and wraps through a condition, and a
// text built each turn.
std::string Procedure(int turns) {
  return "N#=0\r\n"
         "I=0\r\n"
         "A$='abc'\r\n"
         "DO\r\n"
         "I=I+1\r\n"
         "IF I>=1000\r\n"
         "I=0\r\n"
         "ENDIF\r\n"
         "T$=A$+'x'\r\n"
         "N#=N#+1\r\n"
         "LOOP_WHILE N#<" + std::to_string(turns) + "\r\n";
}

// The same loop for Lua, on globals as the engine's variables are.
std::string LuaLoop(int turns, const std::string& out) {
  return "N=0 I=0 A='abc'\n"
         "repeat\n"
         "  I=I+1\n"
         "  if I>=1000 then I=0 end\n"
         "  T=A..'x'\n"
         "  N=N+1\n"
         "until not (N<" + std::to_string(turns) + ")\n"
         "local f = io.open('" + out + "', 'w') f:write(N .. ' ' .. T .. ' ' .. I) f:close()\n";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void RunProcBench(const Options& opt) {
  const std::string dir = opt.dir + "/proc";
  const std::string root = dir + "/root";
  FreshFolder(dir);
  FreshFolder(root + "/app");
  const int turns = opt.evaluations;
  Write(root + "/app/LPDICC.DAT", "01*\\app*01CONTADOR\r\n01       006 ACODIGO\r\n31<0001006\r\n");
  Write(root + "/app/LPCLCUSR.DAT", "");
  Write(root + "/app/LPCLCFIX.DAT",
        "R$=EXEC$('';'LOOP.PRC');W=WRITE('gestor.out';-3;FN$TRIM(N#)+' '+T$+' '+FN$TRIM(I))\r\n");
  Write(root + "/app/LOOP.PRC", Procedure(turns));
  Write(dir + "/loop.lua", LuaLoop(turns, "lua.out"));

  const ChildRun g = Median(opt.reps, {GESTOR_BINARY, "/APNAME:LP", "/DPATH:\\app", "/RUN:'PrcExec,BENCH'"},
                            dir,
                            {{"GESTOR_DISPLAY", "headless"},
                             {"GESTOR_ROOT", root},
                             {"GESTOR_SCREEN", dir + "/screen.txt"},
                             {"GESTOR_KEYS", "/dev/null"}});
  const ChildRun l = Median(opt.reps, {SelfPath(), "--lua-settings=" + dir + "/loop.lua"}, dir, {});
  Check(g.exit_code == 0 && l.exit_code == 0, "the procedure loop did not end well");
  const std::string mine = ReadAll(dir + "/gestor.out");
  const std::string theirs = ReadAll(dir + "/lua.out");
  Check(mine == theirs, "procedure loop: gestor " + mine + ", Lua " + theirs);

  std::printf("\nprocedure loop: %d turns of I=I+1, IF I>=1000, T$=A$+'x', N#=N#+1, as whole processes",
              turns);
  PrintHeader("Lua");
  PrintRow("procedure loop (process, start-up included)", Timing{g.ms, opt.reps},
           Timing{l.ms, opt.reps});
}

}  // namespace gestor::bench

// Whole-process start-up: the gestor binary, headless, on a fixture
// application written into the run's temporary folder (a dictionary and the
// two settings files), told to run an action that does nothing, so that the
// process ends right after its settings evaluation. The action is quoted (an
// option's value is upper-cased otherwise) and holds no blank (an argument
// with a blank is not taken as an option). Time and peak memory
// come from the child's own resource usage.
//
// The peer is a process that embeds Lua and runs the same settings written
// as a Lua chunk: this benchmark's own binary started with --lua-settings.
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench.h"
#include "process.h"

namespace gestor::bench {
namespace {

// The settings, each an assignment written for the engine and for Lua.
struct Setting {
  const char* engine;
  const char* lua;
};
const Setting kSettings[] = {
    {"EMPRESA$='Comercial Bench S.L.'", "EMPRESA='Comercial Bench S.L.'"},
    {"NIF$='B00000000'", "NIF='B00000000'"},
    {"IVA#=21", "IVA=21"},
    {"IVAR#=10", "IVAR=10"},
    {"RECARGO#=5.2", "RECARGO=5.2"},
    {"DECIMALES=2", "DECIMALES=2"},
    {"EJERCICIO=2026", "EJERCICIO=2026"},
    {"SERIE$='A'+'-'+'2026'", "SERIE='A'..'-'..'2026'"},
    {"PRECIO#=IVA#*100/(100+IVAR#)", "PRECIO=IVA*100/(100+IVAR)"},
    {"AVISO=(IVA#>IVAR#)&&(DECIMALES==2)", "AVISO=(IVA>IVAR) and (DECIMALES==2)"},
    {"LINEAS=60", "LINEAS=60"},
    {"COPIAS=1", "COPIAS=1"},
};

std::string Dictionary() {
  return "01*\\app*01CLIENTES\r\n"
         "01       006 ACODIGO\r\n"
         "01       030 ANOMBRE\r\n"
         "01       010 2SALDO\r\n"
         "02*\\app*01ARTICULOS\r\n"
         "02       008 ACODIGO\r\n"
         "02       030 ADESCRIP\r\n"
         "02       010 2PRECIO\r\n"
         "31<0001006\r\n"
         "31<0007030\r\n"
         "32<0001008\r\n";
}

}  // namespace

int LuaSettingsMain(const char* file) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const int rc = luaL_dofile(L, file);
  if (rc != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
  lua_close(L);
  return rc == LUA_OK ? 0 : 1;
}

void RunStartupBench(const Options& opt) {
  const std::string dir = opt.dir + "/startup";
  const std::string root = dir + "/root";
  FreshFolder(dir);
  FreshFolder(root + "/app");
  Write(root + "/app/BNDICC.DAT", Dictionary());
  std::string user, fixed, lua;
  const size_t half = sizeof kSettings / sizeof kSettings[0] / 2;
  for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; i++) {
    (i < half ? user : fixed) += std::string(kSettings[i].engine) + "\r\n";
    lua += std::string(kSettings[i].lua) + "\n";
  }
  Write(root + "/app/BNCLCUSR.DAT", user);
  Write(root + "/app/BNCLCFIX.DAT", fixed);
  Write(dir + "/settings.lua", lua);

  const int reps = std::max(opt.reps, 5);
  const ChildRun g = Median(reps, {GESTOR_BINARY, "/APNAME:BN", "/DPATH:\\app", "/RUN:'PrcExec,BENCH'"}, dir,
                            {{"GESTOR_DISPLAY", "headless"},
                             {"GESTOR_ROOT", root},
                             {"GESTOR_SCREEN", dir + "/screen.txt"},
                             {"GESTOR_KEYS", "/dev/null"}});
  const ChildRun l = Median(reps, {SelfPath(), "--lua-settings=" + dir + "/settings.lua"}, dir, {});
  Check(l.exit_code == 0, "the Lua settings process failed");

  std::printf("\nwhole-process start-up, headless, to the end of the settings (%d runs)\n", reps);
  std::printf("%-48s %12s %12s %8s\n", "process", "ms", "peak KB", "exit");
  std::printf("%-48s %12.2f %12ld %8d\n", "gestor /APNAME:BN (dictionary, 2 settings files)", g.ms,
              g.peak_kb, g.exit_code);
  std::printf("%-48s %12.2f %12ld %8d\n", "Lua 5.4 state running the same settings", l.ms, l.peak_kb,
              l.exit_code);
  std::printf("%-48s %12.2f %12.2f\n", "ratio gestor/Lua", l.ms > 0 ? g.ms / l.ms : 0,
              l.peak_kb > 0 ? static_cast<double>(g.peak_kb) / l.peak_kb : 0);
  if (g.exit_code != 0) {
    // The last screen dump tells where it stopped.
    std::ifstream in(dir + "/screen.txt");
    std::string line, last, dump;
    while (std::getline(in, line)) {
      if (line == "----") {
        last = dump;
        dump.clear();
      } else if (line.find_first_not_of(' ') != std::string::npos) {
        dump += "  | " + line + "\n";
      }
    }
    std::printf("gestor ended with %d; its last screen:\n%s", g.exit_code, last.c_str());
  }
  std::fflush(stdout);
}

}  // namespace gestor::bench

// The application checker, gestor --check, on a generated application of
// 100 screens: a dictionary of four files, a menu with one maintenance
// window per screen and a report per file, each screen with its parameter
// section (field expressions, alarms, dependents) and its field and label
// lines. The whole process is timed, start to exit; the application must
// check clean (a check that finds faults measures another walk). The
// target is under a second.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench.h"
#include "process.h"

namespace gestor::bench {
namespace {

constexpr int kScreens = 100;
constexpr int kFiles = 4;
constexpr int kFieldsPerScreen = 12;
constexpr double kTargetMs = 1000;

std::string Num(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

// Four files of twelve fields: a code key, then text and amount fields.
std::string Dictionary() {
  std::string d;
  for (int f = 1; f <= kFiles; f++) {
    d += Num(f, 2) + "*\\app*01FILE" + std::to_string(f) + "\r\n";
    d += Num(f, 2) + "       006 CCODE\r\n";
    for (int i = 2; i <= kFieldsPerScreen; i++) {
      d += Num(f, 2) + "       010 " + std::string(i % 2 == 0 ? "A" : "2") + "F" + Num(i, 2) + "\r\n";
    }
  }
  for (int f = 1; f <= kFiles; f++) d += Num(30 + f, 2) + "<0001006\r\n";
  return d;
}

// Screen s of the window file: its fields bound to its file, each with an
// assignment, an alarm and its dependents.
void AddScreen(int s, std::string* ppn, std::string* pan) {
  const int file = (s - 1) % kFiles + 1;
  const std::string key = Num(s, 2).substr(Num(s, 2).size() - 2);
  std::string fd, assign, alarm, upd, filedef;
  for (int i = 1; i <= kFieldsPerScreen; i++) {
    const bool text = i == 1 || i % 2 == 0;
    const std::string name = "_F" + Num(i, 2) + (text ? "$" : "#");
    fd += (i > 1 ? "," : "") + name;
    assign += std::string(i > 1 ? "," : "") + (text ? "" : "_F" + Num(i - 1, 2) + "$+'x'==''+F" + Num(i, 2) + "{" + std::to_string(file) + "}*2");
    alarm += std::string(i > 1 ? "," : "") + (text ? "" : "'Must be positive';" + name + ">=0");
    upd += std::string(i > 1 ? "," : "") + (i < kFieldsPerScreen ? "_F" + Num(i + 1, 2) + (i % 2 == 1 ? "$" : "#") : "");
    filedef += ",";
    const std::string at = Num(i, 2);
    *pan += " " + key + "0" + at + "01F" + at + ":|\r\n";
    *pan += " " + key + "1" + at + "10" + Num(file, 2) + at + (i == 1 ? "06C" : text ? "10A" : "102") + "|\r\n";
  }
  *ppn += key + " SCREENSIZE$=\"40," + std::to_string(kFieldsPerScreen) + "\":FD$=\"" + fd + "\":FILEDEF$=\"" +
          filedef + std::to_string(file) + "\"\r\n";
  *ppn += key + " ASSIGN$=\"" + assign + "\"\r\n";
  *ppn += key + " ALARM$=\"" + alarm + "\"\r\n";
  *ppn += key + " UPDFIELDS$=\"" + upd + "\"\r\n";
}

// Writes the application into `app`: screens in files of 99 sections each.
void WriteApplication(const std::string& app) {
  Write(app + "/BNDICC.DAT", Dictionary());
  std::string menu = "Windows\r\n";
  std::string ppn[2], pan[2];
  for (int s = 1; s <= kScreens; s++) {
    const int part = s <= 99 ? 0 : 1;
    const int number = part == 0 ? s : s - 99;
    AddScreen(number, &ppn[part], &pan[part]);
    menu += "\tScreen " + std::to_string(s) + ",MantMain WIN" + std::to_string(part + 1) + "," +
            std::to_string(number) + "\r\n";
  }
  for (int part = 0; part < 2; part++) {
    Write(app + "/WIN" + std::to_string(part + 1) + ".PPN", ppn[part]);
    Write(app + "/WIN" + std::to_string(part + 1) + ".PAN", pan[part]);
  }
  menu += "Lists\r\n";
  std::string reports, tmpl;
  for (int f = 1; f <= kFiles; f++) {
    menu += "\tList " + std::to_string(f) + ",Report BNREP.PPN," + std::to_string(f) + "\r\n";
    reports += Num(f, 2) + " OPEN$=\"FILE" + std::to_string(f) + ";8\":DOCNAME$=\"BNLIST.INF\":DEVICE$=\"\\list.txt /WD=40\"\r\n";
  }
  tmpl += "01001LIST|###\x17,_DEVPAG\r\n";
  tmpl += "05001\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\\x19,,CODE{},F02{}\r\n";
  Write(app + "/BNREP.PPN", reports);
  Write(app + "/BNLIST.INF", tmpl);
  Write(app + "/BNMENU.PMT", menu);
}

}  // namespace

void RunCheckBench(const Options& opt) {
  const std::string dir = opt.dir + "/check";
  const std::string root = dir + "/root";
  FreshFolder(dir);
  FreshFolder(root + "/app");
  WriteApplication(root + "/app");
  const int reps = std::max(opt.reps, 5);
  const std::vector<std::string> args = {GESTOR_BINARY, "--check", "/APNAME:BN", "/DPATH:\\app"};
  const EnvList env = {{"GESTOR_ROOT", root}};
  const ChildRun first = Median(1, args, dir, env);
  Check(first.exit_code == 0, "the generated application does not check clean");
  const ChildRun c = Median(reps, args, dir, env);

  std::printf("\napplication checker, whole process, %d screens of %d fields (%d runs)\n", kScreens,
              kFieldsPerScreen, reps);
  std::printf("%-48s %12s %12s %8s\n", "process", "ms", "peak KB", "exit");
  std::printf("%-48s %12.2f %12ld %8d\n", "gestor --check /APNAME:BN", c.ms, c.peak_kb, c.exit_code);
  std::printf("%-48s %12.2f %12s\n", "target", kTargetMs, c.ms < kTargetMs ? "met" : "MISSED");
  std::fflush(stdout);
}

}  // namespace gestor::bench

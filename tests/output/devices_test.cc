// Output devices: selection, printer codes and translation, counters,
// wrapping, paging, placing and the removed drivers.
#include "output/devices.h"

#include <unistd.h>

#include "devices_fixture.h"
#include "output/printer_params.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {
namespace {

// DeviceNameOf keeps the name up to the first blank or slash that starts the options. A name made
// only of blanks stands for CON.
TEST_F(DevicesTest, NamesAndKinds) {
  EXPECT_EQ(Show(DeviceNameOf("LPT1 /LP=66 /WD=132")), "LPT1");
  EXPECT_EQ(Show(DeviceNameOf("  ")), "CON");
  EXPECT_EQ(Show(DeviceNameOf("out.txt/VW=S")), "out.txt");
  // The kind byte depends on the exact spelling. LPT1 with a trailing colon, and a COM number
  // without one, both fall to 0x81. That is the same kind a file on the root gets in
  // FileKeepsLettersAndDropsCodes. COM with a colon gets 0xC8.
  struct Case {
    const char* name;
    uint8_t kind;
  } cases[] = {
      {"CON", 0x82},          {"CON x", 0x82},   {"LPT1", 0xC5},  {"LPT", 0xC5},
      {"lp0", 0xC5},          {"usb3", 0xC5},    {"LPT1:", 0x81}, {"COM1:9600,8,N,1", 0xC8},
      {"COM2:", 0xC8},        {"COM12", 0x81},   {"a.Pdf", 0xA0}, {"WINPRN", 0x81},
      {"\\x\\list.txt", 0x81},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceKind(StrOf(c.name)), c.kind) << c.name;
  // Setting bit 128 of the compatibility variable moves WINPRN from 0x81 to 0x80. The other names
  // are not checked again under this bit.
  SysVarSetBits(kSysSysCompat, 128, true);
  EXPECT_EQ(DeviceKind("WINPRN"), 0x80);
  // The command-line switch changes the serial case from 0xC8 to 0xC1. This is the kind the
  // PRNTOFILE test later sees printing into unixprn.txt.
  ASSERT_EQ(EnvSet(kEnvCmdLine, "gestor /MODE:PRNTOFILE"), kOk);
  EXPECT_EQ(DeviceKind("COM1:9600,8,N,1"), 0xC1);
}

TEST_F(DevicesTest, PrinterTableRecordsAndDefaults) {
  WritePrinterFile(2);
  EXPECT_EQ(Show(PrinterParam(3, 2)), "2d");
  // Printer 1's width is 101, which is read from the written table and is not the 80 default.
  EXPECT_EQ(PrinterParamByte(kFieldWidth, 1), 101);
  // Record 0 and records past the table: 80 x 72, no codes.
  for (uint16_t printer : {0, 3, 6}) {
    EXPECT_EQ(PrinterParam(0, printer).len, 0) << printer;
    EXPECT_EQ(PrinterParamByte(kFieldWidth, printer), 80);
    EXPECT_EQ(PrinterParamByte(kFieldLines, printer), 72);
  }
}

TEST_F(DevicesTest, PrinterPortSendsCodesAndTranslates) {
  WritePrinterFile(2);
  DeviceCtl dev;
  // /WD=40 overrides the record's width. No /LP is given, so the 52 lines come from printer 2's
  // record rather than the default 72.
  ASSERT_EQ(DeviceOpen("LPT2 /WD=40", &dev), kOk);
  EXPECT_EQ(dev.kind, 0xC5);
  EXPECT_EQ(dev.printer, 2);
  EXPECT_EQ(dev.width, 40);
  EXPECT_EQ(dev.lines, 52);
  EXPECT_EQ(Show(DeviceName(dev)), "LPT2");
  // The open copies width and lines into the system variables.
  EXPECT_EQ(SysVarGet(kSysDevWid), 40);
  EXPECT_EQ(SysVarGet(kSysDevHig), 52);
  // Condensed on (0x0F), letters in code page 850, condensed off (0x12).
  ASSERT_EQ(DevicePrint(&dev, "\x0F" "a\xF1\xBA\x12"), kOk);
  EXPECT_EQ(dev.column, 4);
  EXPECT_EQ(SysVarGet(kSysDevPos), 4);
  EXPECT_EQ(DeviceFinish(&dev), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  // The bytes show the record's code strings before and after the text, with 0xF1 and 0xBA
  // arriving as 0xA4 and 0xA7.
  EXPECT_EQ(Read("LPT2"), "2b2d2f2h2j" "2aa\xA4\xA7" "2b" "2b" "2b2d2f2h2j");
}

TEST_F(DevicesTest, FileKeepsLettersAndDropsCodes) {
  DeviceCtl dev;
  ASSERT_EQ(DeviceOpen("\\out.txt", &dev), kOk);
  EXPECT_EQ(dev.kind, 0x81);
  EXPECT_EQ(dev.width, 80);
  EXPECT_EQ(dev.lines, 72);
  // On a file, 0x0F takes a column and is written as a blank. 0x14 and 0x1F are dropped without a
  // column, and 0xF1 is not translated. So five bytes are printed, four are written, and the
  // column moves from 1 to 5.
  ASSERT_EQ(DevicePrint(&dev, "\xF1\x0F" "b\x14\x1F" "c"), kOk);
  EXPECT_EQ(dev.column, 5);   // the blank stands for the condensed code
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("out.txt"), "\xF1 bc");
}

TEST_F(DevicesTest, TxtStartsEmptyLogAppends) {
  WriteUnder(dir_, "a.txt", "old");
  WriteUnder(dir_, "b.LOG", "old");
  // Both files start with "old". Whether the open truncates depends on which file is opened, since
  // the .txt file starts empty and the .LOG file keeps its text.
  for (const char* device : {"\\a.txt", "\\b.LOG"}) {
    DeviceCtl dev;
    ASSERT_EQ(DeviceOpen(StrOf(device), &dev), kOk) << device;
    ASSERT_EQ(DevicePrint(&dev, "new"), kOk);
    EXPECT_EQ(DeviceClose(&dev), kOk);
  }
  EXPECT_EQ(Read("a.txt"), "new");
  EXPECT_EQ(Read("b.LOG"), "oldnew");
}

TEST_F(DevicesTest, PrintFileNamesAndPortVariable) {
  DeviceCtl dev;
  // A name such as lp0 prints into unixprn.txt under the root.
  ASSERT_EQ(DeviceOpen("lp0", &dev), kOk);
  ASSERT_EQ(DevicePrint(&dev, "x"), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("unixprn.txt"), "x");

  {
    // The frame scopes the string pushed for the assignment, so the pushed entry does not outlive
    // the block.
    StackFrame frame;
    ASSERT_EQ(StackPushCopy("\\port1.prn"), kOk);
    ASSERT_EQ(VarAssign("LPT1$"), kOk);
  }
  // With LPT1$ set, LPT1 prints into the file named in it instead of unixprn.txt.
  ASSERT_EQ(DeviceOpen("LPT1", &dev), kOk);
  ASSERT_EQ(DevicePrint(&dev, "y"), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("port1.prn"), "y");

  // With the switch, LPT1 goes to unixprn.txt and adds to what lp0 left there. This is why the
  // final read starts with "xz".
  ASSERT_EQ(EnvSet(kEnvCmdLine, "gestor /MODE:PRNTOFILE"), kOk);
  ASSERT_EQ(DeviceOpen("LPT1", &dev), kOk);
  ASSERT_EQ(DevicePrint(&dev, "z"), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  // A serial printer prints to the file too, still with its printer codes.
  ASSERT_EQ(DeviceOpen("COM1:9600,8,N,1", &dev), kOk);
  EXPECT_EQ(dev.kind, 0xC1);
  ASSERT_EQ(DevicePrint(&dev, "\xF1"), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("unixprn.txt"), "xz\xA4");
}

TEST_F(DevicesTest, WrapsAtWidthAndPages) {
  DeviceCtl dev;
  // The spec sets width 10 and 2 lines per page. /ST and /VW are kept as step 2 and view 1.
  ASSERT_EQ(DeviceOpen("\\w.txt /WD=10 /LP=2 /ST=2 /VW=S", &dev), kOk);
  EXPECT_EQ(dev.step, 2);
  EXPECT_EQ(dev.view, 1);
  ASSERT_EQ(DevicePrint(&dev, "0123456789abcde"), kOk);
  EXPECT_EQ(dev.line, 2);
  EXPECT_EQ(dev.column, 6);
  ASSERT_EQ(DevicePrint(&dev, "\r\n"), kOk);
  EXPECT_EQ(dev.page, 2);
  EXPECT_EQ(dev.line, 1);
  EXPECT_EQ(SysVarGet(kSysDevPag), 2);
  EXPECT_EQ(SysVarGet(kSysDevLin), 1);
  // A text reaching the width exactly ends its line.
  ASSERT_EQ(DevicePrint(&dev, "0123456789"), kOk);
  EXPECT_EQ(dev.line, 2);
  EXPECT_EQ(dev.column, 1);
  // The viewer is gone: noted, the print stands.
  EXPECT_EQ(DeviceFinish(&dev), kOk);
  EXPECT_NE(Show(IncidentText()).find("ProcessChild"), std::string::npos);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("w.txt"), "0123456789\r\nabcde\r\n0123456789\r\n");
}

TEST_F(DevicesTest, LocateMovesTheHead) {
  DeviceCtl dev;
  ASSERT_EQ(DeviceOpen("\\l.txt /LP=4 /WD=20", &dev), kOk);
  ASSERT_EQ(DeviceLocate(&dev, 3, 5), kOk);
  EXPECT_EQ(dev.line, 3);
  EXPECT_EQ(dev.column, 5);
  ASSERT_EQ(DevicePrint(&dev, "ab"), kOk);
  // Column 0 leaves the head alone; an earlier line goes to the next page.
  ASSERT_EQ(DeviceLocate(&dev, 2, 0), kOk);
  EXPECT_EQ(dev.column, 7);
  ASSERT_EQ(DeviceLocate(&dev, 2, 2), kOk);
  EXPECT_EQ(dev.page, 2);
  EXPECT_EQ(dev.line, 2);
  // A column past the width goes on to the next line.
  ASSERT_EQ(DeviceLocate(&dev, 2, 23), kOk);
  EXPECT_EQ(dev.line, 3);
  EXPECT_EQ(dev.column, 3);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Read("l.txt"), "\r\n\r\n    ab\r\n\r\n\r\n \r\n  ");
}

TEST_F(DevicesTest, LocateWithoutPaging) {
  DeviceCtl dev;
  // /LP=0 and /WD=0 turn off paging and wrapping, but Locate still cannot move back along a line.
  ASSERT_EQ(DeviceOpen("\\n.txt /LP=0 /WD=0", &dev), kOk);
  ASSERT_EQ(DevicePrint(&dev, "abc"), kOk);
  ASSERT_EQ(DeviceLocate(&dev, 1, 2), kOk);   // column passed: next line
  EXPECT_EQ(dev.line, 2);
  EXPECT_EQ(dev.column, 2);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  // After "abc" the head is at column 4, so reaching column 2 costs a line end and one blank.
  EXPECT_EQ(Read("n.txt"), "abc\r\n ");
}

TEST_F(DevicesTest, SyncVarsReadsBack) {
  DeviceCtl dev;
  ASSERT_EQ(DeviceOpen("\\s.txt", &dev), kOk);
  SysVarSet(kSysDevHig, 30);
  SysVarSet(kSysDevWid, 5);
  SysVarSet(kSysDevLin, 9);
  // With true, height and width are read from the variables. The line variable is instead written
  // from the device's line, so 9 becomes 1.
  DeviceSyncVars(&dev, true);
  EXPECT_EQ(dev.lines, 30);
  EXPECT_EQ(dev.width, 5);
  EXPECT_EQ(SysVarGet(kSysDevLin), 1);
  EXPECT_EQ(DeviceClose(&dev), kOk);
}

TEST_F(DevicesTest, RemovedDriversReport148) {
  struct Case {
    const char* device;
    const char* incident;
  } cases[] = {{"", "DevConInit"}, {"CON", "DevConInit"}};
  for (const Case& c : cases) {
    IncidentClear();
    ErrPendingClear();
    DeviceCtl dev;
    EXPECT_EQ(DeviceOpen(StrOf(c.device), &dev), kErrFeatureRemoved) << c.device;
    EXPECT_EQ(Show(IncidentText()), c.incident) << c.device;
    EXPECT_EQ(ErrPending().code, kErrFeatureRemoved);
    EXPECT_EQ(ErrPending().module, kModDevices);
    // After the failed open, printing on the same control returns the open's code.
    EXPECT_EQ(DevicePrint(&dev, "x"), kErrFeatureRemoved);
    EXPECT_EQ(DeviceClose(&dev), kErrFeatureRemoved);   // the open's code again
  }
  // Print and finish on the console control each add an incident line, joined with CRLF in call
  // order.
  DeviceCtl con;
  EXPECT_EQ(DeviceOpen("CON", &con), kErrFeatureRemoved);
  IncidentClear();
  EXPECT_EQ(DevicePrint(&con, "x"), kErrFeatureRemoved);
  EXPECT_EQ(DeviceFinish(&con), kErrFeatureRemoved);
  EXPECT_EQ(Show(IncidentText()), "DevConPrint\r\nDevConManage");
  EXPECT_EQ(DeviceClose(&con), kErrFeatureRemoved);
}

TEST_F(DevicesTest, StreamFailuresBecomeTheStatus) {
  DeviceCtl dev;
  // The open fails with a status of 128 or more and leaves no name. The close later repeats it as
  // kErrFileIo.
  EXPECT_GE(DeviceOpen("\\no\\such\\folder\\x.txt", &dev), 128);
  EXPECT_EQ(DeviceName(dev).len, 0);
  EXPECT_GE(DevicePrint(&dev, "x"), 128);
  EXPECT_EQ(DeviceClose(&dev), kErrFileIo);   // the open's code again

  // A file's lines wait in the stream's buffer: a disk that refuses them at
  // the close makes the close fail with the device's name.
  ASSERT_EQ(symlink("/dev/full", (dir_ + "/full.log").c_str()), 0);
  DeviceCtl full;
  ASSERT_EQ(DeviceOpen("\\full.log", &full), kOk);
  EXPECT_EQ(DevicePrint(&full, "a line\r\n"), kOk);
  EXPECT_EQ(DeviceClose(&full), kErrFileIo);
  EXPECT_TRUE(Show(IncidentText()).find("full.log") != std::string::npos) << Show(IncidentText());
}

}  // namespace
}  // namespace gestor

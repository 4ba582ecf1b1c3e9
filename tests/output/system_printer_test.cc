// The platform printer on a throwaway print service (tests/cups_service.sh):
// a PDF job to the default queue, a raw job to a named one, and the queues
// that cannot print (stopped, missing) refused at the open.
#include <cups/cups.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "devices_fixture.h"
#include "output/devices.h"
#include "pdf_text.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {
namespace {

// The start and stop script of the throwaway print service; its path is built from the source
// directory the build defines, so the test does not depend on the working directory.
const std::string kScript = std::string(GESTOR_SOURCE_DIR) + "/tests/cups_service.sh";

// Each test gets its own print service in a fresh temporary folder, with two enabled queues whose
// devices write to files and the first of them as the default.
class SystemPrinterTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    cups_ = MakeTempDir("cups");
    ASSERT_FALSE(cups_.empty());
    // The script must succeed; when no service can run on this host it leaves a "skip" file with
    // the reason, and the test is skipped instead of failing.
    ASSERT_EQ(std::system((kScript + " start " + cups_).c_str()), 0);
    const std::string skip = ReadUnder(cups_, "skip");
    if (!skip.empty()) GTEST_SKIP() << skip;
    // From here on the environment variable is set, so TearDown undoes it only when SetUp got this
    // far; the stop command runs either way.
    started_ = true;
    // libcups is sent to this test's socket instead of the system's service; the variable is
    // overwritten if already set.
    setenv("CUPS_SERVER", (cups_ + "/cups.sock").c_str(), 1);
    cupsSetServer(nullptr);   // libcups reads the variable again
    for (const char* queue : {"oficina", "almacen"}) {
      // Each queue is created enabled with a file device at Out(queue), so whatever a job sends
      // ends up as a file the test reads back.
      ASSERT_EQ(Admin(std::string("lpadmin -p ") + queue + " -E -v tofile:" + Out(queue)), 0);
    }
    // The default queue is what a spec without /QUEUE prints to, as the first test checks.
    ASSERT_EQ(Admin("lpadmin -d oficina"), 0);
    // Set last in SetUp, so every test opens its devices with this bit already on.
    SysVarSetBits(kSysSysCompat, 128, true);
  }
  void TearDown() override {
    if (started_) {
      unsetenv("CUPS_SERVER");
      cupsSetServer(nullptr);
    }
    // Stop runs even after a skipped or failed SetUp, because the service may have started before
    // the failure.
    EXPECT_EQ(std::system((kScript + " stop " + cups_).c_str()), 0);
    DevicesTest::TearDown();
  }

  // Runs an administration command against this test's socket, output discarded; the result is
  // system()'s status, 0 when the command succeeded.
  int Admin(const std::string& command) {
    return std::system((command + " -h " + cups_ + "/cups.sock >/dev/null 2>&1").c_str());
  }
  std::string Out(const std::string& queue) { return cups_ + "/out/" + queue + ".prn"; }
  // What the queue's device received, once the job is done.
  std::string Landed(const std::string& queue) {
    // The ".title" file beside the output shows the job reached the device; the wait gives up
    // after 100 tries of 100 ms, about 10 s, and reads whatever is there.
    for (int i = 0; i < 100 && access((Out(queue) + ".title").c_str(), F_OK) != 0; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the backend's copy ends
    return ReadUnder(cups_, "out/" + queue + ".prn");
  }

  // The temporary folder holding the service's socket and the out/ folder of the queue devices.
  std::string cups_;
  bool started_ = false;
};

TEST_F(SystemPrinterTest, PdfJobToTheDefaultQueue) {
  DeviceCtl dev;
  // No queue is named, so the default queue is used; /LP=10 gives 10 lines a page, the same count
  // the page rebuild below is given, and the third argument comes back as the job's title.
  ASSERT_EQ(DeviceOpen("WINPRN /LP=10", &dev, "KMCLI.INF"), kOk);
  EXPECT_EQ(dev.kind, 0x80);
  {
    StackFrame frame;
    EXPECT_EQ(Show(DeviceTarget(dev)), "oficina");
  }
  for (int i = 1; i <= 15; i++) ASSERT_EQ(DevicePrint(&dev, StrOf("Cami\xF3n " + std::to_string(i) + "\r\n")), kOk);
  // Moving to row 1, column 1 after the last line leaves the page count at 2.
  ASSERT_EQ(DeviceLocate(&dev, 1, 1), kOk);
  EXPECT_EQ(DevicePages(dev), 2u);
  ASSERT_EQ(DeviceClose(&dev), kOk);
  // Without /RAW the job reaches the device as a PDF, checked by its header and then by pdfinfo.
  const std::string job = Landed("oficina");
  ASSERT_EQ(job.substr(0, 5), "%PDF-");
  // Copied into the base fixture's folder so the poppler tools can read it as a file.
  WriteUnder(dir_, "job.pdf", job);
  EXPECT_EQ(PdfInfo(dir_ + "/job.pdf", "Pages"), "2");
  const TextPages pages = PdfDevicePages(dir_ + "/job.pdf", 10);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].back(), "Cami\xF3n 15");
  EXPECT_EQ(ReadUnder(cups_, "out/oficina.prn.title"), "KMCLI.INF");
}

TEST_F(SystemPrinterTest, RawJobToANamedQueue) {
  DeviceCtl dev;
  // /QUEUE picks almacen over the default, and /RAW=S sends the printed bytes as text instead of a
  // PDF.
  ASSERT_EQ(DeviceOpen("WINPRN /QUEUE=almacen /RAW=S /LP=0", &dev, "ALBARAN"), kOk);
  // The device keeps the spec's first word as its name whatever queue it prints to.
  EXPECT_EQ(Show(DeviceName(dev)), "WINPRN");
  // The literal is split so that 7 is not read as part of the hex escape; the control byte before
  // it lands as a blank, hence the two blanks expected below.
  ASSERT_EQ(DevicePrint(&dev, "Albar\xE1n \x0F" "7\r\n"), kOk);
  ASSERT_EQ(DeviceClose(&dev), kOk);
  // The text as a file device writes it.
  EXPECT_EQ(Landed("almacen"), "Albar\xE1n  7\r\n");
  EXPECT_EQ(ReadUnder(cups_, "out/almacen.prn.title"), "ALBARAN");
}

TEST_F(SystemPrinterTest, QueuesThatCannotPrintFailTheOpen) {
  // almacen is stopped here, while nadie was never created, so the two cases cover a stopped queue
  // and a missing one.
  ASSERT_EQ(Admin("cupsdisable almacen"), 0);
  struct Case {
    const char* spec;
    const char* incident;
  } cases[] = {{"WINPRN /QUEUE=almacen", "almacen"}, {"WINPRN /QUEUE=nadie", "nadie"}};
  for (const Case& c : cases) {
    // Incident and pending error are cleared on each pass so the incident text checked belongs to
    // this case's open alone.
    IncidentClear();
    ErrPendingClear();
    DeviceCtl dev;
    // A refused open reports a device timeout and names the queue in the incident text; the device
    // left behind then gives the same error to print and close.
    EXPECT_EQ(DeviceOpen(StrOf(c.spec), &dev), kErrDeviceTimeout) << c.spec;
    EXPECT_EQ(Show(IncidentText()), c.incident) << c.spec;
    EXPECT_EQ(DevicePrint(&dev, "x"), kErrDeviceTimeout) << c.spec;
    EXPECT_EQ(DeviceClose(&dev), kErrDeviceTimeout) << c.spec;
  }
  // Enabled again, the queue prints.
  ASSERT_EQ(Admin("cupsenable almacen"), 0);
  DeviceCtl dev;
  // The same spec that failed while the queue was stopped now opens and prints, so the refusal
  // came from the queue's state.
  ASSERT_EQ(DeviceOpen("WINPRN /QUEUE=almacen /RAW=S", &dev), kOk);
  ASSERT_EQ(DevicePrint(&dev, "ok\r\n"), kOk);
  ASSERT_EQ(DeviceClose(&dev), kOk);
  EXPECT_EQ(Landed("almacen"), "ok\r\n");
  // The failed opens left an error pending; it is cleared so none is left when the test ends.
  ErrPendingClear();
}

}  // namespace
}  // namespace gestor

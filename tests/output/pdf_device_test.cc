// The PDF device: pages and lines as the text device makes them, read back
// with the poppler tools (pdfinfo, pdftotext, pdfimages, pdffonts); the
// picture, the attribute codes, the paper, and a print discarded.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices_fixture.h"
#include "output/devices.h"
#include "output/pdf_doc.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "pdf_text.h"

namespace gestor {
namespace {

// A 4 x 2 red PNG.
constexpr char kPng[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x02\x08\x02"
    "\x00\x00\x00\xF0\xCA\xEA\x34\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00\x47\x0C\xC8\x1C"
    "\x00\x6F\xAA\x07\xF9\x80\xDC\x00\x28\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";

class PdfDeviceTest : public DevicesTest {
 protected:
  // A report of `count` numbered lines with a heading, accents, columns
  // and a total, placed as the report engine places them, ended as it
  // ends a run (the page completed).
  void PrintReport(const std::string& spec, int count) {
    DeviceCtl dev;
    ASSERT_EQ(DeviceOpen(StrOf(spec), &dev, "LISTADO.INF"), kOk) << spec;
    ASSERT_EQ(DeviceLocate(&dev, 1, 3), kOk);
    ASSERT_EQ(DevicePrint(&dev, "Listado de art\xED" "culos - Espa\xF1" "a"), kOk);
    ASSERT_EQ(DeviceLocate(&dev, 3, 1), kOk);
    for (int i = 1; i <= count; i++) {
      char row[64];
      std::snprintf(row, sizeof row, "%06d Ca\xF1" "er\xED" "a %-10d %8d,%02d", i, i * 7, i * 3, i % 100);
      ASSERT_EQ(DevicePrint(&dev, StrOf(row)), kOk);
      ASSERT_EQ(DevicePrint(&dev, "\r\n"), kOk);
      if (i % 3 == 0) {
        ASSERT_EQ(DeviceLocate(&dev, dev.line + 1, 10), kOk);
      }
    }
    ASSERT_EQ(DevicePrint(&dev, "Total:"), kOk);
    ASSERT_EQ(DeviceLocate(&dev, dev.line, 30), kOk);
    ASSERT_EQ(DevicePrint(&dev, "\xBF" "Fin?"), kOk);
    ASSERT_EQ(DeviceLocate(&dev, 1, 1), kOk);
    pages_ = DevicePages(dev);
    ASSERT_EQ(DeviceClose(&dev), kOk);
  }

  std::string Host(const std::string& name) { return dir_ + "/" + name; }

  uint32_t pages_ = 0;
};

TEST_F(PdfDeviceTest, PagesAndLinesAreTheTextDevices) {
  PrintReport("report.txt /LP=12 /WD=40", 20);
  const uint32_t text_pages = pages_;
  PrintReport("report.pdf /LP=12 /WD=40", 20);
  EXPECT_EQ(pages_, text_pages);
  const TextPages want = TextDevicePages(Read("report.txt"), 12);
  ASSERT_EQ(want.size(), text_pages);
  EXPECT_EQ(PdfInfo(Host("report.pdf"), "Pages"), std::to_string(text_pages));
  EXPECT_EQ(PdfInfo(Host("report.pdf"), "Title"), "LISTADO.INF");
  EXPECT_EQ(PdfInfo(Host("report.pdf"), "Page size").substr(0, 15), "595.276 x 841.8");
  const TextPages got = PdfDevicePages(Host("report.pdf"), 12);
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < want.size(); p++) {
    for (size_t i = 0; i < std::max(got[p].size(), want[p].size()); i++) {
      EXPECT_EQ(i < got[p].size() ? got[p][i] : "<none>", i < want[p].size() ? want[p][i] : "<none>")
          << "page " << p + 1 << " line " << i + 1;
    }
  }
  // The font is embedded, as a subset.
  const std::string fonts = ToolOutput("pdffonts '" + Host("report.pdf") + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts;
}

TEST_F(PdfDeviceTest, FontSizeIsTheLargestTheWidthAndLinesAllow) {
  PdfLayout wide;
  wide.width = 132;
  wide.lines = 66;
  PdfLayout narrow;
  narrow.width = 40;
  narrow.lines = 66;
  PdfLayout short_page = narrow;
  short_page.lines = 20;
  // 132 columns take a smaller size than 80; 40 columns are held back by
  // the 66 lines, 20 lines no longer.
  EXPECT_LT(PdfFontSize(wide), PdfFontSize(PdfLayout{}));
  EXPECT_NEAR(PdfFontSize(wide) * 0.6021 * 132, 595.276 - 2 * kPdfMargin, 0.01);
  EXPECT_LT(PdfFontSize(narrow), PdfFontSize(short_page));
  EXPECT_NEAR(PdfFontSize(short_page) * 0.6021 * 40, 595.276 - 2 * kPdfMargin, 0.01);
}

TEST_F(PdfDeviceTest, PictureIsDrawnOnTheFirstPage) {
  WriteUnder(dir_, "pdf_DOC.png", std::string(kPng, sizeof kPng - 1));
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotPdfPicture, "pdf_DOC.png"), kOk);
  PrintReport("logo.pdf /LP=12 /WD=40", 20);
  const std::string images = ToolOutput("pdfimages -list '" + Host("logo.pdf") + "'");
  // One image, 4 x 2, on page 1.
  EXPECT_NE(images.find("\n   1     0 image       4     2"), std::string::npos) << images;
  EXPECT_EQ(images.find("\n   2 "), std::string::npos) << images;
  // A picture that is not a PNG is left out; the text still prints.
  WriteUnder(dir_, "bad.png", "not a picture");
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotPdfPicture, "bad.png"), kOk);
  PrintReport("nologo.pdf /LP=12 /WD=40", 2);
  EXPECT_EQ(ToolOutput("pdfimages -list '" + Host("nologo.pdf") + "' | tail -n +3"), "");
  EXPECT_EQ(PdfInfo(Host("nologo.pdf"), "Pages"), "1");
  ASSERT_EQ(DynSet(kDynMessages, kDynSlotPdfPicture, StrSlice()), kOk);
}

TEST_F(PdfDeviceTest, AttributeCodesSetTheStyleAndKeepTheColumns) {
  // Condensed and its end take a blank each, as on a text file; bold and
  // underline take none.
  for (const char* name : {"codes.txt", "codes.pdf"}) {
    DeviceCtl dev;
    ASSERT_EQ(DeviceOpen(StrOf(std::string(name) + " /LP=10 /WD=60"), &dev), kOk);
    ASSERT_EQ(DevicePrint(&dev, "A\x0F" "bc\x12" "D \x10" "negrita\x11 \x1C" "raya\x1D" " fin\r\n"), kOk);
    EXPECT_EQ(dev.line, 2u) << name;
    ASSERT_EQ(DevicePrint(&dev, "x"), kOk);
    EXPECT_EQ(dev.column, 2u) << name;
    ASSERT_EQ(DeviceClose(&dev), kOk);
  }
  EXPECT_EQ(TextDevicePages(Read("codes.txt"), 10)[0][0], "A bc D negrita raya fin");
  const std::string fonts = ToolOutput("pdffonts '" + Host("codes.pdf") + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;
  const TextPages got = PdfDevicePages(Host("codes.pdf"), 10);
  ASSERT_FALSE(got.empty());
  ASSERT_FALSE(got[0].empty());
  EXPECT_NE(got[0][0].find("negrita raya fin"), std::string::npos) << got[0][0];
}

TEST_F(PdfDeviceTest, PaperOption) {
  struct Case {
    const char* spec;
    ErrCode open;
    const char* size;
  } cases[] = {
      {"a.pdf /PAPER=LETTER", kOk, "612 x 792"},
      {"b.pdf /PAPER=a4 /LP=66", kOk, "595.276 x 841.89"},
      {"c.pdf /PAPER=A3", kErrData, nullptr},
  };
  for (const Case& c : cases) {
    DeviceCtl dev;
    EXPECT_EQ(DeviceOpen(StrOf(c.spec), &dev), c.open) << c.spec;
    if (c.open == kOk) {
      EXPECT_EQ(Show(DeviceName(dev)), std::string(c.spec).substr(0, 5));
      ASSERT_EQ(DevicePrint(&dev, "x\r\n"), kOk);
    }
    EXPECT_EQ(DeviceClose(&dev), c.open) << c.spec;
    if (c.size != nullptr) {
      const std::string size = PdfInfo(Host(std::string(c.spec).substr(0, 5)), "Page size");
      EXPECT_EQ(size.substr(0, std::string(c.size).size()), c.size) << size;
    }
  }
  ErrPendingClear();
}

TEST_F(PdfDeviceTest, DiscardKeepsNothingOfThePrint) {
  WriteUnder(dir_, "old.pdf", "earlier");
  WriteUnder(dir_, "run.log", "earlier\r\n");
  WriteUnder(dir_, "list.txt", "earlier\r\n");
  for (const char* name : {"old.pdf", "run.log", "list.txt"}) {
    DeviceCtl dev;
    ASSERT_EQ(DeviceOpen(StrOf(name), &dev), kOk) << name;
    EXPECT_EQ(DevicePages(dev), 0u) << name;
    EXPECT_EQ(DeviceDiscard(&dev), kOk) << name;
  }
  // The PDF is written only at the close: the earlier one stands. The log
  // keeps what it had; the list, emptied by the open, is gone.
  EXPECT_EQ(Read("old.pdf"), "earlier");
  EXPECT_EQ(Read("run.log"), "earlier\r\n");
  EXPECT_EQ(access(Host("list.txt").c_str(), F_OK), -1);
}

TEST_F(PdfDeviceTest, PagesCountedForTextAndPdf) {
  for (const char* spec : {"n.txt /LP=5", "n.pdf /LP=5"}) {
    DeviceCtl dev;
    ASSERT_EQ(DeviceOpen(StrOf(spec), &dev), kOk);
    ASSERT_EQ(DevicePrint(&dev, "uno"), kOk);
    EXPECT_EQ(DevicePages(dev), 1u) << spec;
    for (int i = 0; i < 6; i++) {
      ASSERT_EQ(DevicePrint(&dev, "\r\n"), kOk);   // on to line 2 of page 2
    }
    ASSERT_EQ(DevicePrint(&dev, "dos"), kOk);
    EXPECT_EQ(DevicePages(dev), 2u) << spec;
    ASSERT_EQ(DeviceLocate(&dev, 1, 1), kOk);   // the page completed
    EXPECT_EQ(DevicePages(dev), 2u) << spec;
    ASSERT_EQ(DeviceClose(&dev), kOk);
  }
  EXPECT_EQ(PdfInfo(Host("n.pdf"), "Pages"), "2");
}

}  // namespace
}  // namespace gestor

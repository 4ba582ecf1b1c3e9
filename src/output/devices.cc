// Output devices: selection, opening, printing, placing and closing.
#include "output/devices.h"

#include <cassert>
#include <cstring>
#include <string>

#include "base/streams.h"
#include "expr/variables.h"
#include "output/pdf_doc.h"
#include "output/printer_params.h"
#include "output/system_printer.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "proc/proc_exec.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/mem_blocks.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

// Milliseconds in a day. DevicePrint takes elapsed time as (now + kDayMs - started) % kDayMs, so a
// print that crosses midnight still measures right: started 86399500, now 200 gives 700.
constexpr uint32_t kDayMs = 86400000;
// A serial print that takes longer than this fails as a time-out, even though its bytes were all
// sent.
constexpr uint32_t kSlowWriteMs = 1000;
// Size of both the input and the output queue that SerialOpen asks of the port.
constexpr uint32_t kSerialQueue = 1024;
// Printer parameter fields that SendOffCodes writes, in this order, when an escape device opens
// and closes.
constexpr uint16_t kOffFields[] = {1, 3, 5, 7, 9};
// Mirror clamps a counter to this, so a line counter of 40000 shows as 32767.
constexpr uint32_t kVarMax = 0x7FFF;   // the largest value of a 16-bit system variable

// A counter as its system variable shows it.
int32_t Mirror(uint32_t counter) { return static_cast<int32_t>(counter < kVarMax ? counter : kVarMax); }

// When the compatibility system variable has bit 128 set, DeviceKind gives this name only
// kDevClassified, with no stream, console, serial or PDF bit, so DeviceOpen opens it through
// OpenDocument.
constexpr StrSlice kPrinterDevice = "WINPRN";
// The PAPER option is compared with these after trimming and StrCase; empty or A4 keeps the
// layout's default paper, and any other value fails the open with kErrData.
constexpr StrSlice kPaperLetter = "LETTER";
constexpr StrSlice kPaperA4 = "A4";

// The document of a PDF device or of the platform printer, sent whole when
// the device closes.
struct PrintDocument {
  // Marks the slot as taken; DocumentOf ignores a slot that is not.
  bool used = false;
  PdfDoc* pdf = nullptr;   // null for a raw job
  // Set for the platform printer: the document goes to `queue` when the device closes, not to a
  // file.
  bool to_printer = false;
  std::string queue;       // the printer's queue
  // The job's and the PDF's title: the title given to DeviceOpen, or else the device name.
  std::string title;
  std::string raw;         // a raw job's bytes
};

// The handle of a serial device indexes ports/used, and that of a document device indexes docs;
// used[i] tells whether ports[i] is open.
struct DevicesState {
  SerialPort ports[kSerialSlots];
  bool used[kSerialSlots] = {};
  PrintDocument docs[kDocumentSlots];
};

// DevicesInit resets it, and DevicesDone closes the open ports and releases the documents.
DevicesState g_devices;

// Reports the error under the devices module with `incident` as its text. Its result is what the
// callers store in handles and statuses.
ErrCode Fail(ErrCode code, StrSlice incident) { return ErrFail(kModDevices, code, incident); }

// Escape devices get the printer's off codes at open and close and field 1 at finish, and
// PrinterText converts their text with escapes.
bool Escapes(const DeviceCtl& dev) { return (dev.kind & kDevEscapes) != 0; }

bool IsDocument(uint8_t kind) { return (kind & kDevPdf) != 0 || IsPlatformPrinter(kind); }

// Null also when the handle holds an error code from a failed open, because such a value is not
// below kDocumentSlots.
PrintDocument* DocumentOf(const DeviceCtl& dev) {
  if (!IsDocument(dev.kind) || dev.handle >= kDocumentSlots || !g_devices.docs[dev.handle].used) return nullptr;
  return &g_devices.docs[dev.handle];
}

// Resetting to a default PrintDocument clears `used`, which frees the slot for the next
// OpenDocument.
void DocumentRelease(PrintDocument* doc) {
  PdfFree(doc->pdf);
  *doc = PrintDocument{};
}

// Whether option `key` of the device line begins with a yes letter.
bool OptionYes(StrSlice device, StrSlice key) {
  // The frame bounds the temporary strings made below to this call.
  StackFrame frame;
  const StrSlice value = KeyValue(device, key, kKeyUnquote);
  // The yes letters are the first item of message 0011. Only the value's first character is looked
  // up among them.
  const StrSlice yes = ListItem(Msg("0011"), ',', 1);
  return value.len != 0 && StrFindChar(yes, 0, value.text[0], true) != kNotFound;
}

// The document of a PDF device or of the platform printer: the queue is
// checked first, so that a printer that cannot print fails before the run.
ErrCode OpenDocument(DeviceCtl* dev, StrSlice name, StrSlice device, StrSlice title) {
  StackFrame frame;
  // The first free document slot.
  uint16_t slot = 0;
  while (slot < kDocumentSlots && g_devices.docs[slot].used) slot++;
  // When every slot is busy, the error code goes into the handle and is returned as well.
  if (slot == kDocumentSlots) return dev->handle = Fail(kErrDataOutBound, name);
  // Built locally and moved into its slot only after every check passes, so a failed open leaves
  // the slot free.
  PrintDocument doc;
  doc.to_printer = IsPlatformPrinter(dev->kind);
  doc.title = (title.len != 0 ? title : name).str();
  if (doc.to_printer) {
    // The incident names the queue that was asked for or, when QUEUE is empty, the one
    // PrinterQueueState put in doc.queue.
    const std::string wanted = StrTrimBlanks(KeyValue(device, "QUEUE", kKeyUnquote)).str();
    if (PrinterQueueState(wanted, &doc.queue) != QueueState::kReady) {
      return dev->handle = Fail(kErrDeviceTimeout, wanted.empty() ? StrOf(doc.queue.c_str()) : StrOf(wanted.c_str()));
    }
  }
  // RAW=yes on a printer skips the PDF: DevicePrint collects the converted bytes in `raw`, and
  // they are sent as a raw job.
  const bool raw = doc.to_printer && OptionYes(device, "RAW");
  if (!raw) {
    PdfLayout layout;
    layout.lines = dev->lines;
    layout.width = dev->width;
    layout.title = doc.title;
    const StrSlice paper = StrCase(StrTrimBlanks(KeyValue(device, "PAPER", kKeyUnquote)), 1);
    if (StrEq(paper, kPaperLetter)) {
      layout.paper = PdfPaper::kLetter;
    } else if (paper.len != 0 && !StrEq(paper, kPaperA4)) {
      return dev->handle = Fail(kErrData, paper);
    }
    const StrSlice picture = DynGet(kDynMessages, kDynSlotPdfPicture);
    if (picture.len != 0) layout.picture = FileResolve(picture);
    ErrCode rc = kOk;
    doc.pdf = PdfOpen(layout, &rc);
    // A missing file is reported with the PDF font's name; any other failure is reported with the
    // device name.
    if (doc.pdf == nullptr) return dev->handle = Fail(rc, rc == kErrFileNotFound ? StrOf(GESTOR_PDF_FONT) : name);
  }
  // The handle is the slot number, which DocumentOf checks against kDocumentSlots.
  doc.used = true;
  g_devices.docs[slot] = std::move(doc);
  dev->handle = slot;
  return kOk;
}

// The finished document to its file or its queue.
ErrCode SendDocument(const DeviceCtl& dev, PrintDocument* doc) {
  std::string bytes;
  if (doc->pdf != nullptr) {
    const ErrCode rc = PdfBytes(doc->pdf, &bytes);
    if (rc != kOk) return Fail(rc, DeviceName(dev));
  } else {
    // The raw bytes move out of the document, leaving `raw` empty.
    bytes.swap(doc->raw);
  }
  if (doc->to_printer) {
    std::string why;
    // The fourth argument tells the printer that the job is raw rather than a PDF; `why` receives
    // the reason for a refusal.
    if (!PrinterSendJob(doc->queue, doc->title, bytes, doc->pdf == nullptr, &why)) {
      StackFrame frame;
      return Fail(kErrDeviceIo, StrJoin(StrOf(doc->queue.c_str()), ": ", StrOf(why.c_str())));
    }
    return kOk;
  }
  // A PDF file is written whole. An open that fails, a short write or a failing close each count
  // as kErrFileIo.
  std::FILE* f = PlatFileOpen(DeviceName(dev), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  return ok ? kOk : Fail(kErrFileIo, DeviceName(dev));
}

// Milliseconds since local midnight: 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
uint32_t DayMs() {
  const LocalStamp t = LocalNow();
  return static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.ms);
}

// True when the mode option is the second item of the list, PRNTOFILE.
bool PrintToFile() { return OptIn(kOptMode, "ADMIN,PRNTOFILE") == 2; }

// Loops over partial writes. It returns 0xFFFF when there is no open port in that slot or the
// write call fails.
ErrCode SerialSend(uint16_t slot, StrSlice bytes) {
  if (slot >= kSerialSlots || !g_devices.used[slot]) return 0xFFFF;
  uint32_t sent = 0;
  while (sent < bytes.len) {
    uint32_t n = 0;
    const SerialWriteResult r =
        SerialWrite(&g_devices.ports[slot], bytes.text + sent, bytes.len - sent, &n);
    if (r == kSerialWaitFailed) return kErrDeviceIo;
    if (r != kSerialWritten) return 0xFFFF;
    // A port that takes nothing within its time-out would hold the run for
    // ever: that is a slow device.
    if (n == 0) return kErrDeviceTimeout;
    sent += n;
  }
  return kOk;
}

void SerialRelease(uint16_t slot) {
  if (slot >= kSerialSlots || !g_devices.used[slot]) return;
  SerialPortClose(&g_devices.ports[slot]);
  g_devices.used[slot] = false;
}

// Bytes as they are, to the device's stream or port.
ErrCode WriteRaw(DeviceCtl* dev, StrSlice bytes) {
  // An empty text writes nothing, so it cannot fail on a port.
  if (bytes.len == 0) return kOk;
  if ((dev->kind & kDevStream) != 0) {
    // A stream that takes fewer bytes than it was given counts as a file I/O error.
    return StreamWrite(dev->handle, kStreamEnd, bytes) == bytes.len ? kOk : kErrFileIo;
  }
  if ((dev->kind & kDevSerial) != 0) return SerialSend(dev->handle, bytes);
  // Console and document devices have no raw path.
  return kErrFeatureRemoved;
}

ErrCode SendOffCodes(DeviceCtl* dev) {
  ErrCode rc = kOk;
  for (uint16_t f : kOffFields) {
    // After the first failing write the remaining fields are skipped, and that failure is
    // returned.
    if (rc == kOk) rc = WriteRaw(dev, PrinterParam(f, dev->printer));
  }
  return rc;
}

// The name the stream of a device opens (pushed or a view).
StrSlice StreamName(const DeviceCtl& dev, StrSlice name) {
  // A printer port such as LPT1 is redirected by a non-empty text variable LPT1$, whose value
  // stays pushed as the target.
  StrSlice target = name;
  if ((dev.kind & kDevPrinterPort) != 0) {
    StrSlice var = StrConcat(name, "$");
    if (var.ok() && VarRead(var) == kOk && StackTop().len != 0) target = StackTop();
  }
  // The listed device names print to kPrintFile instead.
  if (ListPos("lp0,lp1,lp2,usb0,usb1,usb2,usb3,usb4", name, ',') != 0) target = kPrintFile;
  if (Escapes(dev) && PrintToFile()) target = kPrintFile;
  return target;
}

// Compares the low six bits with kDevStream alone, so an escape or printer-port stream is not a
// plain file.
bool IsPlainFile(uint8_t kind) { return (kind & 0x3F) == kDevStream; }

// Whether a file device adds to its file ("log" and "out") instead of
// starting it anew.
bool Appends(StrSlice name) {
  StackFrame frame;
  // The extension is tested after StrCase mode 2, so "REPORT.LOG" appends just as "report.log"
  // does.
  return ListPos("log,out", StrCase(PathPart(name, kPartExt), 2), ',') != 0;
}

ErrCode OpenStream(DeviceCtl* dev, StrSlice name) {
  StackFrame frame;
  const bool plainFile = IsPlainFile(dev->kind);
  // A file that does not append is deleted first, so the print replaces it. A failure, such as the
  // file not existing, is ignored.
  if (plainFile && !Appends(name)) IgnoreResult(DeleteFile(name));
  // A file takes its lines in the stream's buffer, written when it fills
  // and at the close (a report is one write call per few kilobytes, not per
  // piece of a line); a printer port gets each piece as it is printed.
  const uint16_t slot = StreamOpen(StreamName(*dev, name), plainFile ? kStreamCreate | kStreamDeferred : kStreamCreate);
  dev->handle = slot;
  // The stream's failure code is returned as it is.
  if (slot == kStreamFail) return slot;
  return Escapes(*dev) ? SendOffCodes(dev) : kOk;
}

ErrCode OpenSerial(DeviceCtl* dev, StrSlice name) {
  // For a name such as "COM1:9600,8,N,1", the settings are what follows the first colon, and the
  // port name keeps the colon.
  const uint16_t colon = StrFindChar(name, 0, ':', true);
  const StrSlice settings = colon == kNotFound ? StrSlice() : StrSub(name, static_cast<int16_t>(colon + 1));
  // Settings that are missing or blank fail with kErrData.
  if (StrTrimBlanks(settings).len == 0) {
    dev->handle = Fail(kErrData, name);
    return dev->handle;
  }
  dev->handle = SerialOpen(StrSub(name, 0, static_cast<uint16_t>(colon + 1)), settings);
  if (IsError(dev->handle)) return dev->handle;
  return SendOffCodes(dev);
}

// Counters after a text: each CR LF ends a line (and a page past its last
// line); `columns` printable characters follow the last one.
void CountText(DeviceCtl* dev, StrSlice text, uint16_t columns) {
  // Walks each CR LF in turn: "a\r\nb" with columns 1 moves one line down, and the column goes to
  // 1 and then to 2.
  for (uint16_t at = StrFindText(text, "\r\n", true); at != kNotFound;) {
    dev->line++;
    dev->column = 1;
    if (dev->lines != 0 && dev->line > dev->lines) {
      dev->line = 1;
      dev->page++;
    }
    const uint16_t next = static_cast<uint16_t>(at + 2);
    const uint16_t more = StrFindText(StrSub(text, static_cast<int16_t>(next)), "\r\n", true);
    at = more == kNotFound ? kNotFound : static_cast<uint16_t>(next + more);
  }
  dev->column += columns;
}

}  // namespace

void DevicesInit() { g_devices = DevicesState{}; }

void DevicesDone() {
  for (uint16_t i = 0; i < kSerialSlots; i++) SerialRelease(i);
  for (PrintDocument& doc : g_devices.docs) DocumentRelease(&doc);
}

// The name is the text before the earliest option keyword of kDeviceOptions, trimmed; an empty
// name means the console "CON".
StrSlice DeviceNameOf(StrSlice device) {
  uint16_t end = device.len;
  ListWalker options(kDeviceOptions, ',');
  for (uint16_t i = ListCount(kDeviceOptions, ','); i > 0; i--) {
    const uint16_t at = StrFindText(device, options.Next(), true);
    if (at < end) end = at;
  }
  const StrSlice name = StrTrimBlanks(StrSub(device, 0, end));
  return name.len == 0 ? StrSlice("CON") : name;
}

uint8_t DeviceKind(StrSlice name) {
  if (StrEq(ListItem(name, ' ', 1), "CON")) return kDevClassified | kDevConsole;
  StrSlice stem = name;
  while (stem.len > 0 && stem[stem.len - 1] < ':') stem.len--;
  if (ListPos("LPT,lp,usb", stem, ',') != 0) {
    return kDevClassified | kDevEscapes | kDevPrinterPort | kDevStream;
  }
  // Only "COM" plus one character plus ':' matches: "COM1:" does, "COM10:" does not.
  if (name.len >= 5 && std::memcmp(name.text, "COM", 3) == 0 && name.text[4] == ':') {
    return PrintToFile() ? kDevClassified | kDevEscapes | kDevStream
                         : kDevClassified | kDevEscapes | kDevSerial;
  }
  StackFrame frame;
  if (StrEq(StrCase(PathPart(name, kPartExt), 1), "PDF")) return kDevClassified | kDevPdf;
  if (StrEq(name, kPrinterDevice) && SysVarTest(kSysSysCompat, 128)) return kDevClassified;
  return kDevClassified | kDevStream;
}

ErrCode DeviceOpen(StrSlice device, DeviceCtl* dev, StrSlice title) {
  assert(dev != nullptr);
  StackFrame frame;
  *dev = DeviceCtl{};
  const StrSlice name = DeviceNameOf(device);
  dev->kind = DeviceKind(name);
  // The position of the name in the LPT list, or 0; it selects the printer parameters used for
  // lines, width and codes.
  dev->printer = ListPos("LPT1,LPT2,LPT3,LPT4,LPT5,LPT6", name, ',');

  const StrSlice vw = KeyValue(device, "VW", kKeyUnquote);
  const StrSlice yes = ListItem(Msg("0011"), ',', 1);
  dev->view = vw.len != 0 && StrFindChar(yes, 0, vw.text[0], true) != kNotFound ? 1 : 0;
  const StrSlice st = KeyValue(device, "ST", kKeyUnquote);
  const StrSlice lp = KeyValue(device, "LP", kKeyUnquote);
  const StrSlice wd = KeyValue(device, "WD", kKeyUnquote);
  // A step of 0, given or parsed, becomes 1.
  dev->step = st.len != 0 ? static_cast<uint16_t>(StrToInt(st)) : 1;
  if (dev->step == 0) dev->step = 1;
  // The LP and WD options override the printer's page length and width.
  dev->lines = lp.len != 0 ? static_cast<uint16_t>(StrToInt(lp)) : PrinterParamByte(kFieldLines, dev->printer);
  dev->width = wd.len != 0 ? static_cast<uint16_t>(StrToInt(wd)) : PrinterParamByte(kFieldWidth, dev->printer);

  ErrCode rc;
  if ((dev->kind & kDevStream) != 0) {
    rc = OpenStream(dev, name);
  } else if ((dev->kind & kDevConsole) != 0) {
    dev->handle = rc = Fail(kErrFeatureRemoved, "DevConInit");
  } else if ((dev->kind & kDevSerial) != 0) {
    rc = OpenSerial(dev, name);
  } else {
    rc = OpenDocument(dev, name, device, title);
  }
  // An opener may leave an error in the handle while returning something else; the handle's error
  // wins.
  if (IsError(dev->handle)) rc = dev->handle;
  dev->status = rc;
  // The system variables show the new device even when the open fails.
  DeviceSyncVars(dev, false);
  if (rc == kOk) {
    // DeviceClose frees this copy of the name.
    dev->name = static_cast<char*>(BlockAlloc(kOwnerDevices, name.len + 1u, 0));
    if (dev->name == nullptr) return dev->status = Fail(kErrOutOfMemory, name);
    std::memcpy(dev->name, name.text, name.len);
    dev->name_len = name.len;
  }
  return dev->status;
}

ErrCode DevicePrint(DeviceCtl* dev, StrSlice text) {
  assert(dev != nullptr);
  if (!text.ok()) return StrErr(text);
  // Splits text that would pass the width. At width 80 and column 75 with a 10-character first
  // segment, 80 < 84, so 6 characters print first; the column then exceeds 80, a CR LF follows,
  // and the rest starts at column 1.
  if (dev->width != 0 && dev->column < dev->width) {
    const uint16_t eol = StrFindText(text, "\r\n", true);
    const uint16_t first = eol == kNotFound ? text.len : eol;
    if (dev->width < first + dev->column - 1) {
      const uint16_t cut = static_cast<uint16_t>(dev->width - dev->column + 1);
      const ErrCode rc = DevicePrint(dev, StrSub(text, 0, cut));
      return rc != kOk ? rc : DevicePrint(dev, StrSub(text, static_cast<int16_t>(cut)));
    }
  }
  StackFrame frame;
  uint16_t columns = 0;
  // The printable characters after the last line break set the column. A
  // PDF takes the text with its attribute codes, which it lays out itself;
  // its columns are those of a file device.
  const uint16_t last_break = StrFindLast(text, "\r\n", true);
  const StrSlice tail = last_break == kNotFound ? text : StrSub(text, static_cast<int16_t>(last_break + 2));
  // Converts the text for the device and counts its printable columns.
  const StrSlice bytes = PrinterText(text, Escapes(*dev), dev->printer, &columns);
  if (!bytes.ok()) return dev->status = StrErr(bytes);
  // With a line break, the column comes from the part after it; when converting that part fails,
  // its byte length is used.
  if (last_break != kNotFound && !PrinterText(tail, Escapes(*dev), dev->printer, &columns).ok()) {
    columns = tail.len;
  }
  const uint32_t started = DayMs();

  ErrCode rc;
  if ((dev->kind & kDevStream) != 0) {
    rc = WriteRaw(dev, bytes);
    if (rc != kOk) rc = Fail(rc, DeviceName(*dev));
  } else if ((dev->kind & kDevSerial) != 0) {
    rc = WriteRaw(dev, bytes);
    // Only a time-out gets the device name; other serial codes return as SerialSend gave them.
    if (rc == kErrDeviceTimeout) rc = Fail(rc, DeviceName(*dev));
  } else if ((dev->kind & kDevConsole) != 0) {
    rc = Fail(kErrFeatureRemoved, "DevConPrint");
  } else if (PrintDocument* doc = DocumentOf(*dev)) {
    if (doc->pdf != nullptr) {
      rc = PdfWrite(doc->pdf, text);
      if (rc != kOk) rc = Fail(rc, DeviceName(*dev));
    } else {
      doc->raw.append(bytes.text, bytes.len);
    }
  } else {
    // Without a document, an earlier error status is repeated.
    rc = dev->status != kOk ? ErrCode(dev->status) : Fail(kErrFeatureRemoved, StrSlice());
  }
  if (rc != kOk) return dev->status = rc;

  CountText(dev, text, columns);
  DeviceSyncVars(dev, false);
  // Checked after counting, so the counters and variables already include the slow text.
  if ((dev->kind & kDevSerial) != 0 && (DayMs() + kDayMs - started) % kDayMs > kSlowWriteMs) {
    return dev->status = Fail(kErrDeviceTimeout, DeviceName(*dev));
  }
  // A classified device past its width wraps with a CR LF.
  if ((dev->kind & kDevClassified) != 0 && dev->width != 0 && dev->column > dev->width) {
    return DevicePrint(dev, "\r\n");
  }
  return kOk;
}

ErrCode DeviceLocate(DeviceCtl* dev, uint32_t line, uint32_t column) {
  assert(dev != nullptr);
  if (dev->lines != 0 && line > dev->lines) return DeviceLocate(dev, line - dev->lines, dev->width);
  if (dev->width != 0 && column > dev->width) return DeviceLocate(dev, dev->line + 1, column - dev->width);
  // Column 0 asks for no move.
  if (column == 0) return kOk;
  // Line 0 is never reached by a paged device: take it as line 1.
  if (line == 0) line = 1;
  ErrCode rc = kOk;
  if (dev->lines != 0) {
    while (rc == kOk && !(dev->line == line && dev->column <= column)) rc = DevicePrint(dev, "\r\n");
  } else {
    while (rc == kOk && !(dev->line >= line && dev->column <= column)) rc = DevicePrint(dev, "\r\n");
  }
  if (rc == kOk && dev->column < column) {
    StackFrame frame;
    rc = DevicePrint(dev, StrRepeat(" ", static_cast<uint16_t>(column - dev->column)));
  }
  return rc;
}

ErrCode DeviceFinish(DeviceCtl* dev) {
  assert(dev != nullptr);
  ErrCode rc = kOk;
  // Escape devices end with printer field 1. A plain file with VW set is opened through
  // ProcessChild.
  if (Escapes(*dev)) {
    rc = WriteRaw(dev, PrinterParam(1, dev->printer));
    if (rc != kOk) rc = dev->status = Fail(rc, DeviceName(*dev));
  } else if ((dev->kind & kDevConsole) != 0) {
    rc = dev->status = Fail(kErrFeatureRemoved, "DevConManage");
  } else if (IsPlainFile(dev->kind) && dev->view != 0) {
    IgnoreResult(ProcessChild(DeviceName(*dev)));   // no viewer: noted, the print stands
  }
  return rc;
}

ErrCode DeviceClose(DeviceCtl* dev) {
  assert(dev != nullptr);
  // The off codes are sent only while the print has no error.
  if (Escapes(*dev) && dev->status == kOk) {
    const ErrCode rc = SendOffCodes(dev);
    if (rc != kOk) dev->status = Fail(rc, DeviceName(*dev));
  }
  // The close writes what waits in the buffer: its failure is the print's.
  if ((dev->kind & kDevStream) != 0 && dev->handle < kStreamSlots && StreamClose(dev->handle) != kOk &&
      dev->status == kOk) {
    // Kept only when no earlier error is recorded.
    dev->status = Fail(kErrFileIo, DeviceName(*dev));
  }
  if ((dev->kind & kDevSerial) != 0) SerialRelease(dev->handle);
  // Once the stream is closed, a document that had a failure is still written when it goes to a
  // file.
  if (PrintDocument* doc = DocumentOf(*dev)) {
    // A printer gets only a whole print; a file keeps what was printed
    // before a failure, as a text file does.
    if (dev->status == kOk || !doc->to_printer) {
      const ErrCode rc = SendDocument(*dev, doc);
      if (dev->status == kOk) dev->status = rc;
    }
    DocumentRelease(doc);
  }
  if (dev->name != nullptr) IgnoreResult(BlockFree(kOwnerDevices, dev->name));
  dev->name = nullptr;
  dev->name_len = 0;
  // With kind 0 and no name, DocumentOf and the kind tests find nothing on a second close.
  dev->kind = 0;
  dev->handle = kStreamFail;
  return dev->status;
}

uint32_t DevicePages(const DeviceCtl& dev) {
  if (const PrintDocument* doc = DocumentOf(dev); doc != nullptr && doc->pdf != nullptr) return PdfPages(doc->pdf);
  const bool at_start = dev.line == 1 && dev.column == 1;
  if (dev.lines == 0) return at_start ? 0 : 1;
  return at_start ? dev.page - 1 : dev.page;
}

StrSlice DeviceTarget(const DeviceCtl& dev) {
  const PrintDocument* doc = DocumentOf(dev);
  if (doc != nullptr && doc->to_printer) return StrCopy(StrOf(doc->queue.c_str()));
  return StrCopy(DeviceName(dev));
}

ErrCode DeviceDiscard(DeviceCtl* dev) {
  assert(dev != nullptr);
  StackFrame frame;
  // Releasing the document first means DeviceClose sends nothing.
  if (PrintDocument* doc = DocumentOf(*dev)) DocumentRelease(doc);
  // Copied before DeviceClose frees the device's name.
  const StrSlice name = StrCopy(DeviceName(*dev));
  const bool remove = IsPlainFile(dev->kind) && name.len != 0 && !Appends(name);
  const ErrCode rc = DeviceClose(dev);
  // The file was emptied when the device opened: nothing of the earlier
  // print is lost with it.
  if (rc == kOk && remove) IgnoreResult(DeleteFile(name));
  return rc;
}

void DeviceSyncVars(DeviceCtl* dev, bool read_back) {
  assert(dev != nullptr);
  // With read_back set, the program's changes to the page length and width variables are taken
  // before all five are written.
  if (read_back) {
    dev->lines = static_cast<uint16_t>(SysVarGet(kSysDevHig));
    dev->width = static_cast<uint16_t>(SysVarGet(kSysDevWid));
  }
  SysVarSet(kSysDevHig, dev->lines);
  SysVarSet(kSysDevWid, dev->width);
  SysVarSet(kSysDevLin, Mirror(dev->line));
  SysVarSet(kSysDevPos, Mirror(dev->column));
  SysVarSet(kSysDevPag, Mirror(dev->page));
}

// Returns the slot, or an error code in the same 16 bits, which callers test with IsError.
uint16_t SerialOpen(StrSlice name, StrSlice settings) {
  uint16_t slot = 0;
  while (slot < kSerialSlots && g_devices.used[slot]) slot++;
  if (slot == kSerialSlots) return Fail(kErrDeviceTimeout, name);
  SerialPort* port = &g_devices.ports[slot];
  if (!SerialPortOpen(name, port)) return Fail(kErrDeviceTimeout, name);
  g_devices.used[slot] = true;

  StackFrame frame;
  SerialLine line;
  // The settings list is speed, data bits, parity letter and stop bits, such as "9600,8,N,1".
  line.speed = static_cast<uint32_t>(StrToLong(ListItem(settings, ',', 1)));
  const StrSlice bits = StrTrimBlanks(ListItem(settings, ',', 2));
  line.data_bits = static_cast<uint8_t>(bits.len != 0 && bits[0] >= '0' && bits[0] <= '9' ? bits[0] - '0' : 0);
  const StrSlice par = StrTrimBlanks(ListItem(settings, ',', 3));
  static constexpr char kLetters[] = "EMNOS";
  static constexpr uint8_t kParities[] = {kParityEven, kParityMark, kParityNone, kParityOdd, kParitySpace};
  // Clearing bit 0x20 makes the parity letter upper case; a letter not in the list leaves `hit`
  // null, and the open then fails.
  const char* hit = par.len == 0 ? nullptr : static_cast<const char*>(std::memchr(kLetters, par[0] & ~0x20, 5));
  const StrSlice stop = StrTrimBlanks(ListItem(settings, ',', 4));
  // Only a leading '2' gives two stop bits; anything else gives one.
  line.stop_bits = stop.len != 0 && stop[0] == '2' ? 2 : 1;

  SerialTimeouts timeouts;
  timeouts.write_multiplier = 2;
  if (hit != nullptr) line.parity = kParities[hit - kLetters];
  // The chain stops at the first failing call, and the port is then closed again and its slot
  // freed.
  const bool ok = hit != nullptr && SerialSetEventMask(port, kSerialRxChar) && SerialSetQueues(port, kSerialQueue, kSerialQueue) &&
            SerialPurge(port) && SerialSetTimeouts(port, timeouts) && SerialSetLine(port, line);
  if (!ok) {
    SerialRelease(slot);
    return 0xFFFF;
  }
  return slot;
}

}  // namespace gestor

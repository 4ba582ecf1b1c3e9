// Output devices: a device line ("LPT1 /LP=66 /WD=132") parsed,
// classified and opened as a file stream, a printer port written as a
// stream, or a serial port; text translated for the printer and written
// with page, line and column counters mirrored in _DEVHIG, _DEVWID,
// _DEVLIN, _DEVPOS and _DEVPAG; the print head placed on request.
//
// A DeviceCtl is owned by whoever opened it, from DeviceOpen to
// DeviceClose; its name buffer is a memory block of owner 21. Serial ports
// take one of 4 slots kept from DevicesInit to DevicesDone; so do the
// documents of PDF devices and of the platform printer.
//
// PDF device (a name whose extension is PDF): the pages are laid out as
// the text device lays them out (pdf_doc.h), with the picture of
// DynStrings group 9 slot 3 at the head of the first page when that names
// a file, and the file is written whole when the device closes.
// Option /PAPER=LETTER takes Letter paper instead of A4.
//
// Platform printer ("WINPRN" while _SYSCOMPAT bit 128 is set): the same
// document goes to a queue of the system's print service
// (system_printer.h) when the device closes: the default queue, or the
// one of /QUEUE=name; /RAW=S sends the text as a file device writes it to
// a raw queue instead. A queue that is missing, stopped or refusing jobs
// fails the open with 171 and the queue's name; a job the service does not
// take fails the close with 172 and its answer.
//
// The console driver does not exist here: it reports 148.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kOwnerDevices = 21;

// Kind bits.
inline constexpr uint8_t kDevStream = 0x01;
inline constexpr uint8_t kDevConsole = 0x02;
inline constexpr uint8_t kDevPrinterPort = 0x04;
inline constexpr uint8_t kDevSerial = 0x08;
inline constexpr uint8_t kDevWinPrinter = 0x10;
inline constexpr uint8_t kDevPdf = 0x20;
inline constexpr uint8_t kDevEscapes = 0x40;
inline constexpr uint8_t kDevClassified = 0x80;

inline constexpr uint16_t kSerialSlots = 4;
inline constexpr uint16_t kDocumentSlots = 4;
// The options of a device line: the device name ends where the first begins.
inline constexpr StrSlice kDeviceOptions = "/LP,/WD,/ST,/VW,/PAPER,/QUEUE,/RAW";
inline constexpr StrSlice kDeviceList = "CON,LPT1,LPT2,LPT3,LPT4,LPT5,LPT6,PDF,TXT,COM1:,COM2:,DEV,WINPRN";
inline constexpr StrSlice kPrintFile = "unixprn.txt";

struct DeviceCtl {
  uint8_t kind = 0;
  uint16_t handle = 0;     // stream, serial or document slot; an error code after a failed open
  uint16_t printer = 0;    // 1..6 for LPT1..LPT6
  uint16_t status = 0;     // last error, 0 = good
  uint16_t lines = 0;      // lines per page, 0 = no paging
  uint16_t width = 0;      // characters per line, 0 = no wrapping
  uint16_t step = 1;
  uint8_t view = 0;
  // Position counters, wide enough for a file printed without paging.
  uint32_t page = 1;
  uint32_t line = 1;
  uint32_t column = 1;
  char* name = nullptr;    // the device name as opened (memory block)
  uint16_t name_len = 0;
};

// Serial slots.
void DevicesInit();
// Closes the serial ports still open.
void DevicesDone();

// The kind bits of a device name (already cut from its options).
uint8_t DeviceKind(StrSlice name);
// The device name of a device line: up to the first option, trimmed,
// "CON" when empty. A view.
StrSlice DeviceNameOf(StrSlice device);

// Opens the device; gives dev->status. The device may be closed with
// DeviceClose whatever the result. `title` names the document (a PDF's
// title, a print job's name).
ErrCode DeviceOpen(StrSlice device, DeviceCtl* dev, StrSlice title = StrSlice());
ErrCode DevicePrint(DeviceCtl* dev, StrSlice text);
ErrCode DeviceLocate(DeviceCtl* dev, uint32_t line, uint32_t column);
ErrCode DeviceFinish(DeviceCtl* dev);
ErrCode DeviceClose(DeviceCtl* dev);
// Closes the device keeping nothing of the print: a document is neither
// written nor sent, and a file the open started anew is removed (one that
// is appended to keeps what it had). The close's status.
ErrCode DeviceDiscard(DeviceCtl* dev);
// With `read_back`, lines and width first come from _DEVHIG and _DEVWID;
// then the five variables take the device's values (a counter beyond what
// the 16-bit variables hold shows their largest value).
void DeviceSyncVars(DeviceCtl* dev, bool read_back);
// The pages printed so far: the page of the counters, less the one just
// begun when the last page was completed; 0 when nothing was printed.
// PDF and printer documents count the pages they hold.
uint32_t DevicePages(const DeviceCtl& dev);
// Where the print goes: the queue of the platform printer, else the
// device's name. Pushed.
StrSlice DeviceTarget(const DeviceCtl& dev);
// Whether the kind is the platform printer.
inline bool IsPlatformPrinter(uint8_t kind) {
  return (kind & kDevWinPrinter) != 0 || kind == kDevClassified;
}
// The name as opened (empty before a good open).
inline StrSlice DeviceName(const DeviceCtl& dev) {
  return dev.name == nullptr ? StrSlice() : StrSlice(dev.name, dev.name_len);
}

// Serial port for "COMn:speed,databits,parity,stopbits": a slot, or 171
// when the port cannot be opened, 0xFFFF when it refuses the settings.
uint16_t SerialOpen(StrSlice name, StrSlice settings);

}  // namespace gestor

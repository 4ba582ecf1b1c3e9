// Serial ports over POSIX terminals: open a port by its device name,
// configure the line, queues, time-outs and event mask, purge, write with a
// bounded wait, close.
//
// "COMn:" (n = 1..9) names the terminal given by the environment variable
// GESTOR_COMn, else /dev/ttyS(n-1); so a pseudo-terminal can stand in for a
// printer. A SerialPort is owned by the caller, from SerialPortOpen to
// SerialPortClose.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/str_slice.h"

namespace gestor {

// Events of the event mask.
inline constexpr uint32_t kSerialRxChar = 1;   // a character was received

inline constexpr uint8_t kParityNone = 0;
inline constexpr uint8_t kParityOdd = 1;
inline constexpr uint8_t kParityEven = 2;
inline constexpr uint8_t kParityMark = 3;
inline constexpr uint8_t kParitySpace = 4;

struct SerialLine {
  uint32_t speed = 9600;     // baud
  uint8_t data_bits = 8;     // 5..8
  uint8_t parity = kParityNone;
  uint8_t stop_bits = 1;     // 1 or 2
};

// Milliseconds. A read interval of kSerialNoWait returns at once with what
// has arrived. A write may take write_multiplier x bytes + write_constant;
// both 0: no bound.
inline constexpr uint32_t kSerialNoWait = 0xFFFFFFFFu;
struct SerialTimeouts {
  uint32_t read_interval = kSerialNoWait;
  uint32_t read_multiplier = 0;
  uint32_t read_constant = 0;
  uint32_t write_multiplier = 0;
  uint32_t write_constant = 0;
};

struct SerialPort {
  int fd = -1;
  uint32_t events = 0;          // event mask
  uint32_t out_queue = 0;       // largest piece handed to the driver at once (0: any)
  SerialTimeouts timeouts;
};

// The host device of a port name ("COM1:" -> $GESTOR_COM1 or /dev/ttyS0);
// empty for a name that is not "COMn:".
std::string SerialDevicePath(StrSlice name);

// Opens an existing terminal for reading and writing, exclusively. False
// when the name is not a port, the device is missing, busy or not a
// terminal.
bool SerialPortOpen(StrSlice name, SerialPort* port);
bool SerialSetEventMask(SerialPort* port, uint32_t events);
// The events of the mask that are pending now.
uint32_t SerialEvents(const SerialPort* port);
bool SerialSetQueues(SerialPort* port, uint32_t in_size, uint32_t out_size);
// Discards what waits in both queues.
bool SerialPurge(SerialPort* port);
bool SerialSetTimeouts(SerialPort* port, const SerialTimeouts& timeouts);
// Binary mode, parity checking on, no hardware or XON/XOFF flow control,
// DTR on and RTS off (lines a pseudo-terminal lacks are left alone). False
// for a speed, data-bit count, parity or stop-bit count the port refuses.
bool SerialSetLine(SerialPort* port, const SerialLine& line);
// The line settings in force; false when they cannot be read.
bool SerialGetLine(const SerialPort* port, SerialLine* line);

enum SerialWriteResult : uint8_t {
  kSerialWritten = 0,      // `written` bytes went (fewer when the time ran out)
  kSerialWaitFailed = 1,   // waiting for the port failed
  kSerialWriteFailed = 2,  // the port refused the bytes
};
// Writes within the write time-out.
SerialWriteResult SerialWrite(SerialPort* port, const char* data, uint32_t len,
                              uint32_t* written);
void SerialPortClose(SerialPort* port);

}  // namespace gestor

// Serial ports on POSIX termios.
#include "platform/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace gestor {

namespace {

// Each entry pairs a baud rate with its termios speed constant; kSpeeds is the only list of speeds
// SerialSetLine accepts and SerialGetLine can report.
struct SpeedCode {
  uint32_t baud;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Uses the monotonic clock, so a change of the wall clock cannot stretch or cut a write deadline;
// seconds x 1000 plus nanoseconds / 1000000 gives milliseconds.
int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A port counts as open only while its descriptor is non-negative; SerialPortClose sets it back to
// -1, so every call after a close fails.
bool Open(const SerialPort* port) { return port != nullptr && port->fd >= 0; }

}  // namespace

std::string SerialDevicePath(StrSlice name) {
  // Accepts exactly five characters: "COM", a digit 1..9, then ':'; "COM0:", "COM10:" or "com1:"
  // give an empty path.
  if (!name.ok() || name.len != 5 || name.view().substr(0, 3) != "COM" || name.text[4] != ':' ||
      name.text[3] < '1' || name.text[3] > '9') {
    return std::string();
  }
  // "COM3:" reads GESTOR_COM3; an unset or empty variable falls back to the ttyS device.
  const std::string var = std::string("GESTOR_COM") + name.text[3];
  const char* set = std::getenv(var.c_str());
  if (set != nullptr && set[0] != '\0') return set;
  // The device number is the port digit minus one, as a character: '3' - 1 = '2', so "COM3:"
  // becomes /dev/ttyS2.
  return std::string("/dev/ttyS") + static_cast<char>(name.text[3] - 1);
}

bool SerialPortOpen(StrSlice name, SerialPort* port) {
  const std::string path = SerialDevicePath(name);
  if (path.empty()) return false;
  // O_NOCTTY keeps the terminal from becoming the controlling terminal; O_NONBLOCK stops open from
  // waiting on modem lines and makes full writes fail with EAGAIN, which SerialWrite handles by
  // polling.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  // A descriptor that is not a terminal, or cannot be made exclusive with TIOCEXCL, is closed
  // again, so a refused open leaves nothing behind.
  if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  *port = SerialPort{};
  // The port is reset first, so a reused SerialPort starts with no event mask, no queue bound and
  // no time-outs.
  port->fd = fd;
  return true;
}

bool SerialSetEventMask(SerialPort* port, uint32_t events) {
  // Only kSerialRxChar may be set; any other bit refuses the whole mask and leaves the previous
  // one.
  if (!Open(port) || (events & ~kSerialRxChar) != 0) return false;
  port->events = events;
  return true;
}

uint32_t SerialEvents(const SerialPort* port) {
  // Pending events are checked, not waited for: FIONREAD gives the bytes waiting to be read; a
  // masked-off event or a failing ioctl reports none.
  if (!Open(port) || (port->events & kSerialRxChar) == 0) return 0;
  int waiting = 0;
  if (::ioctl(port->fd, FIONREAD, &waiting) != 0) return 0;
  return waiting > 0 ? kSerialRxChar : 0;
}

bool SerialSetQueues(SerialPort* port, uint32_t in_size, uint32_t out_size) {
  // The kernel sizes its own buffers; the output size bounds each write.
  if (!Open(port) || in_size == 0 || out_size == 0) return false;
  port->out_queue = out_size;
  return true;
}

bool SerialPurge(SerialPort* port) { return Open(port) && ::tcflush(port->fd, TCIOFLUSH) == 0; }

bool SerialSetTimeouts(SerialPort* port, const SerialTimeouts& timeouts) {
  if (!Open(port)) return false;
  struct termios tio;
  if (::tcgetattr(port->fd, &tio) != 0) return false;
  // Reads never wait when the interval says so; otherwise a read waits up
  // to the constant, in tenths of a second.
  tio.c_cc[VMIN] = 0;
  // With VMIN 0 a read returns as soon as data arrives or after VTIME tenths of a second; 2500 ms
  // gives 25, 30000 ms would give 300 and is clamped to 255, and below 100 ms gives 0, no wait.
  tio.c_cc[VTIME] = timeouts.read_interval == kSerialNoWait
                        ? 0
                        : static_cast<cc_t>(timeouts.read_constant / 100 > 255 ? 255 : timeouts.read_constant / 100);
  if (::tcsetattr(port->fd, TCSANOW, &tio) != 0) return false;
  port->timeouts = timeouts;
  return true;
}

bool SerialSetLine(SerialPort* port, const SerialLine& line) {
  if (!Open(port)) return false;
  speed_t speed = 0;
  bool known = false;
  for (const SpeedCode& s : kSpeeds) {
    if (s.baud == line.speed) {
      speed = s.code;
      known = true;
    }
  }
  // Everything is validated before tcgetattr, so a refused line leaves the terminal's settings as
  // they were.
  if (!known || line.data_bits < 5 || line.data_bits > 8 || line.parity > kParitySpace ||
      (line.stop_bits != 1 && line.stop_bits != 2)) {
    return false;
  }
  struct termios tio;
  if (::tcgetattr(port->fd, &tio) != 0) return false;
  // Raw input: no break handling, CR/NL translation, bit stripping or software flow control; INPCK
  // turns parity checking on.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_iflag |= INPCK;
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Every bit set below is cleared first, so settings from a previous line do not leak into the
  // new one.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // data_bits is 5..8 here, so the index is 0..3: 7 bits picks CS7. CREAD enables the receiver,
  // CLOCAL ignores the modem control lines.
  tio.c_cflag |= kSizes[line.data_bits - 5] | CREAD | CLOCAL;
  switch (line.parity) {
    case kParityOdd: tio.c_cflag |= PARENB | PARODD; break;
    case kParityEven: tio.c_cflag |= PARENB; break;
    // CMSPAR makes parity fixed: with PARODD every parity bit is 1 (mark), without it 0 (space);
    // SerialGetLine reads the same bits back.
    case kParityMark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case kParitySpace: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
  if (::tcsetattr(port->fd, TCSANOW, &tio) != 0) return false;
  // Modem lines: a pseudo-terminal has none, which is not a refusal.
  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  (void)::ioctl(port->fd, TIOCMBIS, &dtr);
  (void)::ioctl(port->fd, TIOCMBIC, &rts);
  return true;
}

bool SerialGetLine(const SerialPort* port, SerialLine* line) {
  struct termios tio;
  if (!Open(port) || ::tcgetattr(port->fd, &tio) != 0) return false;
  // Only the output speed is read; a speed missing from kSpeeds reports 0.
  const speed_t speed = ::cfgetospeed(&tio);
  line->speed = 0;
  for (const SpeedCode& s : kSpeeds) {
    if (s.code == speed) line->speed = s.baud;
  }
  // CS8 and any other size bits both report 8.
  switch (tio.c_cflag & CSIZE) {
    case CS5: line->data_bits = 5; break;
    case CS6: line->data_bits = 6; break;
    case CS7: line->data_bits = 7; break;
    default: line->data_bits = 8; break;
  }
  if ((tio.c_cflag & PARENB) == 0) {
    line->parity = kParityNone;
  } else if ((tio.c_cflag & CMSPAR) != 0) {
    line->parity = (tio.c_cflag & PARODD) != 0 ? kParityMark : kParitySpace;
  } else {
    line->parity = (tio.c_cflag & PARODD) != 0 ? kParityOdd : kParityEven;
  }
  line->stop_bits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
  return true;
}

SerialWriteResult SerialWrite(SerialPort* port, const char* data, uint32_t len, uint32_t* written) {
  *written = 0;
  if (!Open(port)) return kSerialWriteFailed;
  // Budget in ms: 2 ms per byte for 100 bytes plus 50 gives 250. The product is 64-bit so large
  // values cannot wrap. A zero budget means no bound, so poll waits with -1.
  const uint64_t budget = static_cast<uint64_t>(port->timeouts.write_multiplier) * len +
                          port->timeouts.write_constant;
  const int64_t deadline = NowMs() + static_cast<int64_t>(budget);
  while (*written < len) {
    int wait = -1;
    if (budget != 0) {
      const int64_t left = deadline - NowMs();
      // When the deadline has passed the loop stops with a partial count, still reported as
      // kSerialWritten.
      if (left <= 0) break;
      wait = static_cast<int>(left);
    }
    struct pollfd pfd = {port->fd, POLLOUT, 0};
    // EINTR retries, and the remaining time is computed again from the deadline.
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kSerialWaitFailed;
    }
    if (ready == 0) break;
    if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) return kSerialWaitFailed;
    uint32_t piece = len - *written;
    // out_queue caps each write: 1000 bytes with out_queue 256 go as 256, 256, 256 and 232.
    if (port->out_queue != 0 && piece > port->out_queue) piece = port->out_queue;
    const ssize_t n = ::write(port->fd, data + *written, piece);
    if (n < 0) {
      // EAGAIN means the driver's queue filled after POLLOUT; the loop polls again instead of
      // failing.
      if (errno == EAGAIN || errno == EINTR) continue;
      return kSerialWriteFailed;
    }
    *written += static_cast<uint32_t>(n);
  }
  return kSerialWritten;
}

void SerialPortClose(SerialPort* port) {
  // Closing a closed or never-opened port does nothing.
  if (!Open(port)) return;
  ::close(port->fd);
  port->fd = -1;
}

}  // namespace gestor

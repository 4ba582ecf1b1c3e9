// Serial ports over a pseudo-terminal pair.
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include "pty_pair.h"

namespace gestor {
namespace {

TEST(SerialTest, PortNamesMapToDevices) {
  unsetenv("GESTOR_COM2");
  EXPECT_EQ(SerialDevicePath("COM1:"), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath("COM2:"), "/dev/ttyS1");
  setenv("GESTOR_COM2", "/tmp/x", 1);
  EXPECT_EQ(SerialDevicePath("COM2:"), "/tmp/x");
  unsetenv("GESTOR_COM2");
  for (const char* bad : {"COM0:", "COM1", "COM12:", "LPT1:", "com1:"}) {
    EXPECT_EQ(SerialDevicePath(StrOf(bad)), "") << bad;
  }
  SerialPort port;
  EXPECT_FALSE(SerialPortOpen("LPT1:", &port));
  setenv("GESTOR_COM9", "/etc/hostname", 1);   // exists, but no terminal
  EXPECT_FALSE(SerialPortOpen("COM9:", &port));
  unsetenv("GESTOR_COM9");
}

TEST(SerialTest, ConfiguresWritesAndSeesInput) {
  PtyPair pty('5');
  ASSERT_TRUE(pty.ok());
  SerialPort port;
  ASSERT_TRUE(SerialPortOpen("COM5:", &port));
  // Opened exclusively.
  SerialPort second;
  if (geteuid() != 0) {
    EXPECT_FALSE(SerialPortOpen("COM5:", &second));
  }
  ASSERT_TRUE(SerialSetEventMask(&port, kSerialRxChar));
  ASSERT_TRUE(SerialSetQueues(&port, 1024, 4));
  ASSERT_TRUE(SerialPurge(&port));
  SerialTimeouts t;
  t.write_multiplier = 2;
  ASSERT_TRUE(SerialSetTimeouts(&port, t));
  ASSERT_TRUE(SerialSetLine(&port, SerialLine{4800, 7, kParityMark, 2}));
  SerialLine got;
  ASSERT_TRUE(SerialGetLine(&port, &got));
  EXPECT_EQ(got.speed, 4800u);
  // (a pseudo-terminal always reports eight data bits without parity)
  EXPECT_EQ(got.stop_bits, 2);
  // Refused settings leave the line as it was.
  EXPECT_FALSE(SerialSetLine(&port, SerialLine{1234, 8, kParityNone, 1}));
  EXPECT_FALSE(SerialSetLine(&port, SerialLine{9600, 9, kParityNone, 1}));
  EXPECT_FALSE(SerialSetLine(&port, SerialLine{9600, 8, kParityNone, 3}));
  ASSERT_TRUE(SerialSetLine(&port, SerialLine{9600, 8, kParityNone, 1}));

  uint32_t written = 0;
  // More bytes than one queue piece: sent in pieces, all of them.
  EXPECT_EQ(SerialWrite(&port, "\xA4printer\r\n", 10, &written), kSerialWritten);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(pty.Received(), "\xA4printer\r\n");

  EXPECT_EQ(SerialEvents(&port), 0u);
  ASSERT_TRUE(pty.Send("k"));
  struct pollfd pfd = {port.fd, POLLIN, 0};   // the pair passes bytes on asynchronously
  ASSERT_EQ(poll(&pfd, 1, 2000), 1);
  EXPECT_EQ(SerialEvents(&port), kSerialRxChar);
  SerialPortClose(&port);
  EXPECT_EQ(port.fd, -1);
  EXPECT_EQ(SerialWrite(&port, "x", 1, &written), kSerialWriteFailed);
}

}  // namespace
}  // namespace gestor

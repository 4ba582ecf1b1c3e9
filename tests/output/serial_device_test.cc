// Serial printers through a pseudo-terminal pair: the bytes the printer
// receives, the line settings and the failures of the port.
#include "devices_fixture.h"
#include "output/printer_params.h"
#include "platform/serial.h"
#include "pty_pair.h"

namespace gestor {
namespace {

TEST_F(DevicesTest, SerialPrinterReceivesTranslatedText) {
  PtyPair pty('1');
  ASSERT_TRUE(pty.ok());
  WritePrinterFile(1);
  DeviceCtl dev;
  ASSERT_EQ(DeviceOpen("COM1:9600,8,N,1 /LP=10", &dev), kOk);
  EXPECT_EQ(dev.kind, 0xC8);
  EXPECT_EQ(dev.printer, 0);
  EXPECT_EQ(dev.lines, 10);
  EXPECT_EQ(dev.width, 80);
  EXPECT_EQ(Show(DeviceName(dev)), "COM1:9600,8,N,1");
  ASSERT_EQ(DevicePrint(&dev, "Espa\xF1" "a \xC1\x0E" "x\x14\r\n"), kOk);
  EXPECT_EQ(dev.line, 2);
  EXPECT_EQ(dev.column, 1);
  EXPECT_EQ(DeviceFinish(&dev), kOk);
  EXPECT_EQ(DeviceClose(&dev), kOk);
  // Record 0: no codes, so 0x0E and 0x14 vanish; letters in code page 850
  // (a capital A with accent has no translation and passes as it is).
  EXPECT_EQ(pty.Received(), "Espa\xA4" "a \xC1" "x\r\n");
}

// A pseudo-terminal keeps speed and stop bits but always reports eight data
// bits without parity, so only those two are read back here.
TEST_F(DevicesTest, SerialPortLineSettings) {
  PtyPair pty('2');
  ASSERT_TRUE(pty.ok());
  struct Case {
    const char* settings;
    SerialLine line;
  } cases[] = {
      {"9600,8,N,1", {9600, 8, kParityNone, 1}},
      {"1200,7,e,2", {1200, 7, kParityEven, 2}},
      {"19200,8,Odd,1", {19200, 8, kParityOdd, 1}},
  };
  for (const Case& c : cases) {
    const uint16_t slot = SerialOpen("COM2:", StrOf(std::string(c.settings)));
    ASSERT_LT(slot, kSerialSlots) << c.settings;
    DevicesDone();   // frees the slot for the next case
    SerialPort port;
    ASSERT_TRUE(SerialPortOpen("COM2:", &port));
    SerialLine got;
    ASSERT_TRUE(SerialGetLine(&port, &got));
    SerialPortClose(&port);
    EXPECT_EQ(got.speed, c.line.speed) << c.settings;
    EXPECT_EQ(got.stop_bits, c.line.stop_bits) << c.settings;
  }
}

TEST_F(DevicesTest, SerialFailures) {
  PtyPair pty('3');
  ASSERT_TRUE(pty.ok());
  DeviceCtl dev;
  // No settings after the colon.
  EXPECT_EQ(DeviceOpen("COM3:", &dev), kErrData);
  EXPECT_EQ(DeviceClose(&dev), kErrData);   // a failed open's code again
  // Settings the port refuses.
  EXPECT_EQ(DeviceOpen("COM3:1234,8,N,1", &dev), 0xFFFF);
  EXPECT_EQ(DeviceClose(&dev), 0xFFFF);
  EXPECT_EQ(DeviceOpen("COM3:9600,8,X,1", &dev), 0xFFFF);
  EXPECT_EQ(DeviceClose(&dev), 0xFFFF);
  // A port that is not there.
  setenv("GESTOR_COM4", (dir_ + "/missing").c_str(), 1);
  IncidentClear();
  EXPECT_EQ(DeviceOpen("COM4:9600,8,N,1", &dev), kErrDeviceTimeout);
  EXPECT_EQ(Show(IncidentText()), "COM4:");
  EXPECT_EQ(DeviceClose(&dev), kErrDeviceTimeout);
  unsetenv("GESTOR_COM4");
  // After the failures every slot is free again.
  for (uint16_t i = 0; i < kSerialSlots; i++) {
    ASSERT_EQ(DeviceOpen("COM3:9600,8,N,1", &dev), kOk) << i;
    EXPECT_EQ(DeviceClose(&dev), kOk);
  }
}

}  // namespace
}  // namespace gestor

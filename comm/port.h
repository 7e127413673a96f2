#pragma once
// The one set of serial-port operations the door calls. Each is carried out by the driver
// chosen at start-up (ComDriver): the FOSSIL interface or the internal UART driver.

#include <cstddef>
#include <cstdint>

enum ComDriverKind : std::uint8_t { ComDriverFossil = 0, ComDriverInternal = 1 };

struct ComPortState {
  ComDriverKind ComDriver = ComDriverInternal;
  std::uint16_t ComPortNumber = 1;
  bool ComPortReady = false;
  std::uint16_t ComReceiveBufferSize = 2048;
  std::uint16_t ComTransmitBufferSize = 256;
};
extern ComPortState ComState;

// The operations of one driver, on the port the interface has selected.
struct ComDriverOps {
  bool (*SelectPort)(std::uint16_t previousPort, std::uint16_t port);  // gives ComPortReady
  void (*SetSpeed)(std::uint16_t port, std::uint32_t speed);
  void (*SendByte)(std::uint16_t port, std::uint8_t value);
  std::uint8_t (*ReceiveByte)(std::uint16_t port);
  bool (*ByteAvailable)(std::uint16_t port);
  bool (*CarrierPresent)(std::uint16_t port);
  void (*FlushOutput)(std::uint16_t port);
  void (*PurgeOutput)(std::uint16_t port);
  void (*ClosePort)(std::uint16_t port);
  // A run of bytes at once; a driver without it is handed the run byte by byte.
  void (*SendBlock)(std::uint16_t port, const std::uint8_t* bytes, std::size_t size) = nullptr;
};

// Puts a driver behind one of the two driver kinds (tests). Without one, a kind has no port at all:
// selecting gives false, nothing is received, and the carrier is absent.
void ComInstallDriver(ComDriverKind kind, const ComDriverOps* ops);
// The drivers the program starts with: the FOSSIL interface and the internal UART driver.
void ComInstallStandardDrivers();
// Back to the start of the program: internal driver, port 1, default buffer sizes.
void ComReset();

void ComUseFossil();
void ComUseInternal();
void ComSelectPort(std::uint16_t port);
void ComSetSpeed(std::uint32_t speed);
void ComSendByte(std::uint8_t value);
void ComSendBlock(const std::uint8_t* bytes, std::size_t size);
void ComReceiveByte(std::uint8_t& value);
bool ComByteAvailable();
bool ComCarrierPresent();
void ComFlushOutput();
void ComPurgeOutput();
void ComClosePort();

/*
 * Hands each serial-port call to one of two drivers through a table indexed by ComState.ComDriver.
 * A driver kind is chosen first, then a port selected; later calls pass on the stored port number.
 * They do not look at ComPortReady, so a failed selection does not stop them.
 */
#include "comm/port.h"

#include "comm/fossil.h"
#include "comm/uart_driver.h"

ComPortState ComState;

namespace {
const ComDriverOps* Drivers[2] = {&FossilDriverOps, &UartDriverOps};

const ComDriverOps* Driver() { return Drivers[ComState.ComDriver]; }
}  // namespace

void ComInstallDriver(ComDriverKind kind, const ComDriverOps* ops) { Drivers[kind] = ops; }

void ComInstallStandardDrivers() {
  Drivers[ComDriverFossil] = &FossilDriverOps;
  Drivers[ComDriverInternal] = &UartDriverOps;
}

// Leaves the driver table as it is and closes no port.
void ComReset() { ComState = ComPortState{}; }

// Switches the table index only: the driver left behind is not told to close its port.
void ComUseFossil() { ComState.ComDriver = ComDriverFossil; }
void ComUseInternal() { ComState.ComDriver = ComDriverInternal; }

void ComSelectPort(std::uint16_t port) {
  const std::uint16_t previous = ComState.ComPortNumber;
  // Stored before the driver answers, so the number stays even when selection fails.
  ComState.ComPortNumber = port;
  ComState.ComPortReady = Driver() != nullptr && Driver()->SelectPort(previous, port);
}

void ComSetSpeed(std::uint32_t speed) {
  if (Driver()) Driver()->SetSpeed(ComState.ComPortNumber, speed);
}

void ComSendByte(std::uint8_t value) {
  if (Driver()) Driver()->SendByte(ComState.ComPortNumber, value);
}

void ComSendBlock(const std::uint8_t* bytes, std::size_t size) {
  const ComDriverOps* driver = Driver();
  if (driver == nullptr) return;
  if (driver->SendBlock != nullptr) {
    driver->SendBlock(ComState.ComPortNumber, bytes, size);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) driver->SendByte(ComState.ComPortNumber, bytes[i]);
}

// A 0 may be a received byte or none at all; ComByteAvailable, asked beforehand, tells which.
void ComReceiveByte(std::uint8_t& value) {
  value = Driver() ? Driver()->ReceiveByte(ComState.ComPortNumber) : 0;
}

bool ComByteAvailable() { return Driver() && Driver()->ByteAvailable(ComState.ComPortNumber); }

bool ComCarrierPresent() { return Driver() && Driver()->CarrierPresent(ComState.ComPortNumber); }

void ComFlushOutput() {
  if (Driver()) Driver()->FlushOutput(ComState.ComPortNumber);
}

void ComPurgeOutput() {
  if (Driver()) Driver()->PurgeOutput(ComState.ComPortNumber);
}

// ComPortNumber and ComPortReady keep their values.
void ComClosePort() {
  if (Driver()) Driver()->ClosePort(ComState.ComPortNumber);
}

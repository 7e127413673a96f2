#pragma once
// What stands behind a serial port on the host: standard I/O, a socket, telnet, a serial
// device. The emulated UARTs and the emulated resident serial driver meet the host only
// through this interface; neither knows which line it has.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct HostLine {
  virtual ~HostLine() = default;
  // Readable when bytes or a hang-up arrive, for the idle wait's poll; -1 when none.
  virtual int Descriptor() const = 0;
  // Takes what has arrived, up to size bytes; never waits. 0 when nothing is there.
  virtual std::size_t Receive(std::uint8_t* buffer, std::size_t size) = 0;
  // Hands bytes to the caller. Never waits for a caller who is gone: once the carrier is
  // lost every byte is taken and dropped.
  virtual void Send(const std::uint8_t* bytes, std::size_t size) = 0;
  // Whether the line takes a byte now. A line that paces its output (a slow serial device)
  // says false while busy; once the carrier is lost it must say true, so nothing waits.
  virtual bool ReadyToSend() { return true; }
  // The carrier detect line: the caller is still there.
  virtual bool Carrier() = 0;
  // The speed the driver programmed, in bit/s; lines that have no speed ignore it.
  virtual void SetSpeed(std::uint32_t bitsPerSecond) { static_cast<void>(bitsPerSecond); }
  // True while bytes handed to Send have not yet left (a drain waits for this).
  virtual bool Sending() { return false; }
  // A line that gathers output hands it on now: the machine is about to wait.
  virtual void Flush() {}
  // Output gathered and not yet handed on is thrown away (a display the caller stopped).
  virtual void Purge() {}
  // Input already taken from the descriptor and held by the line itself: the idle wait must
  // not block while some is there, since the descriptor will not say so.
  virtual bool HoldsInput() const { return false; }
  // The idle wait has just found the descriptor quiet (true), or is about to look again
  // (false). While quiet, Receive and Carrier need not ask the descriptor: a node asks
  // them on every pass of its key wait, and a system call each time is what an idle node
  // would spend its processor time on.
  virtual void SetQuiet(bool quiet) { static_cast<void>(quiet); }
};

// The line of serial port 1 to 4, made from the program's --comN= parameter on first use
// ("stdio" when the parameter is absent); nullptr for a port with no line, or one whose
// parameter names no line this program knows or a line that cannot be made.
HostLine* HostLineFor(int port);
// Why HostLineFor gave no line, for the sysop ("COM1: connect:HOST:PORT: cannot connect
// to ..."); empty when the port has its line or none was asked for.
std::string HostLineFailure(int port);
// The line a port's parameter names: --comN= when the command line gives it, else the
// default set for the port (a socket the BBS handed over), else empty (standard I/O).
std::string LineParameter(int port);
// Makes a line ("socket:5") the port's default, for when the command line names none.
void SetDefaultLine(int port, std::string_view line);
// Puts a line behind a port (tests; nullptr takes it away). The caller keeps ownership.
void UseHostLine(int port, HostLine* line);
// Forgets every line (program start, tests).
void ResetHostLines();

// For the idle wait: the descriptors of the lines made so far (at most max, each once), and
// whether any of them holds input its descriptor does not show.
int HostLineDescriptors(int* fds, int max);
bool HostLinesHoldInput();
void HostLinesSetQuiet(bool quiet);
// Every line hands on the output it has gathered: called before every wait of the machine
// (idle passes, delays, a foreground waiting for its devices) and at the end of the program.
void HostLinesFlush();

#pragma once
// What stands behind a serial port on the host: standard I/O, a socket, telnet, a serial
// device. The emulated UARTs and the emulated resident serial driver meet the host only
// through this interface; neither knows which line it has.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How long one pass of a wait for room lasts before the door's watch runs again.
constexpr int RoomWaitMs = 100;

// The emulated 8250 asks its line for the carrier and for room, and hands it a byte, with
// every byte a driver moves through it. A line that can answer from its own fields keeps
// them here, and the chip answers itself (LineCarrier, LineTakesByte) instead of calling
// it; a line that leaves them as they are is asked every time.
struct LineShortcuts {
  // Carrier questions the chip may answer "present" itself: as many as the line's next
  // answers would have been, without a look at its descriptor.
  std::uint32_t CarrierAnswers = 0;
  // Single bytes the chip may gather itself: while *Gathered is below GatherLimit the line
  // is ready to send, and a byte sent would only go to Gather[*Gathered], be counted there
  // and move *Changes.
  std::uint8_t* Gather = nullptr;
  std::size_t* Gathered = &NothingGathered;
  std::size_t GatherLimit = 0;
  std::uint64_t* Changes = nullptr;

  static inline std::size_t NothingGathered = 0;
};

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
  // One pass of a wait for room: calls the room-wait hook (which may end the program), then
  // blocks up to ms until the descriptor written to takes bytes again or the caller goes.
  // Every wait for room, the lines' own and the drivers', is made of these passes, so none
  // spins and each watches what the door watches. False, at once, when the door is ending
  // (EndSignalled): nothing may wait for room any more, what finds none is dropped.
  bool WaitForRoom(int ms);
  // The carrier detect line: the caller is still there.
  virtual bool Carrier() = 0;
  // Moves whenever what ReadyToSend or Sending answer may have moved, so that a driver's
  // status can keep their answers until it does; 0 for a line that cannot say (one that
  // must ask its device), whose answers are asked each time.
  virtual std::uint64_t OutputChanges() { return 0; }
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
  // The blocking part of WaitForRoom, called only by it (or by a filter for the line under
  // it): poll for POLLOUT, and a hang-up, on the descriptor the line writes to. A line that
  // never fills has nothing to wait for.
  virtual void AwaitRoom(int ms) { static_cast<void>(ms); }
  // The terminal type the caller's client names (telnet lines can ask), waiting up to waitMs
  // for the answer; empty when the line cannot ask or no answer came.
  virtual std::string TerminalType(int waitMs) {
    static_cast<void>(waitMs);
    return {};
  }

  LineShortcuts Shortcuts;
};

// The carrier, for the emulated chip: what Carrier() would answer.
inline bool LineCarrier(HostLine& line) {
  if (line.Shortcuts.CarrierAnswers == 0) [[unlikely]] return line.Carrier();
  --line.Shortcuts.CarrierAnswers;
  return true;
}

// One byte from the emulated chip, gathered where the line lets the chip do it itself, without
// a call; false, with the byte not taken, where it does not now.
inline bool LineGathersByte(HostLine& line, std::uint8_t byte) {
  LineShortcuts& shortcuts = line.Shortcuts;
  if (*shortcuts.Gathered >= shortcuts.GatherLimit) return false;
  shortcuts.Gather[(*shortcuts.Gathered)++] = byte;
  ++*shortcuts.Changes;
  return true;
}

// One byte from the emulated chip, sent if the line is ready for it (ReadyToSend, then
// Send); false, with the byte not taken, while it is not.
inline bool LineTakesByte(HostLine& line, const std::uint8_t& byte) {
  if (LineGathersByte(line, byte)) return true;
  if (!line.ReadyToSend()) return false;
  line.Send(&byte, 1);
  return true;
}

// A line's count for OutputChanges: starts at 1 and only ever grows, so 0 stays "cannot say".
struct ChangeCount {
  std::uint64_t Value = 1;
  void Moved() { ++Value; }
};

// What every pass of a wait for room calls first: the door's watch over the caller's time,
// the carrier and the end signals while its output stands still. Set by the door (lower
// layers never call up into it otherwise); nullptr for none.
using RoomWaitHook = void (*)();
void SetRoomWaitHook(RoomWaitHook hook);
// The start of every pass of a wait for room: the hook runs. False when the door is ending
// and nothing may wait any more. WaitForRoom begins with it; a pass that made progress
// without blocking (the machine moved bytes) still makes it, so a flood of the caller's
// bytes cannot keep the watch from running.
bool RoomWaitPass();

// A line as --check sees it, without making it: nothing is kept open, connected or waited
// on, and a tty is never opened (closing it would drop DTR on a live modem line).
enum class LineReadiness {
  Ready,       // the line would be there for the call
  AtCallTime,  // the BBS makes it for each call (a socket it hands over): not here now
  Fault,       // no call could be served on it
};
struct LineCheck {
  LineReadiness Readiness = LineReadiness::Ready;
  std::string Text;  // what the line is, or what is wrong with it
};
// The check of one kind of line, on the text after "kind:".
using LineChecker = LineCheck (*)(const std::string& argument);

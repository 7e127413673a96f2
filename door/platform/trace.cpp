#include "door/platform/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "door/platform/wire_names.h"

std::uint8_t TraceKinds = 0;

namespace {

// The sysop's and nobody else's: the caller's keys are in it.
constexpr unsigned TraceFileMode = 0600;
// Records are gathered and written in pieces of about this size, and at every record of the
// caller's level, so that a trace cut short by a crash still ends near its cause.
constexpr std::size_t WritePiece = 64 * 1024;
constexpr std::size_t NoteRoom = 128;  // kept free below the bound for the note

struct Trace {
  bool Started = false;
  std::uint8_t Kinds = 0;  // as started
  std::size_t Bound = TraceBound;
  std::size_t Size = 0;  // bytes recorded so far, written or held
  int Fd = -1;
  std::string Held;  // recorded and not yet written
  std::string Failure;
  WireNamer In, Out;
  std::time_t StampSecond = -1;
  char StampText[16] = {};  // "HH:MM:SS" of StampSecond
};
Trace TheTrace;

// The time of day of a record: the second as text, worked out again only when it moves.
void Stamp(std::string& record) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != TheTrace.StampSecond) {
    tm local {};
    localtime_r(&now.tv_sec, &local);
    std::strftime(TheTrace.StampText, sizeof TheTrace.StampText, "%H:%M:%S", &local);
    TheTrace.StampSecond = now.tv_sec;
  }
  char micros[24];
  std::snprintf(micros, sizeof micros, ".%06ld", static_cast<long>(now.tv_nsec / 1000));
  record += TheTrace.StampText;
  record += micros;
}

std::string RecordStart(std::string_view what) {
  std::string record;
  Stamp(record);
  record += ' ';
  record += what;
  record += ' ';
  return record;
}

void WriteHeld() {
  if (TheTrace.Fd < 0) return;
  std::size_t sent = 0;
  while (sent < TheTrace.Held.size()) {
    const ssize_t put = write(TheTrace.Fd, TheTrace.Held.data() + sent, TheTrace.Held.size() - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      TheTrace.Failure = put < 0 ? std::strerror(errno) : "the disk is full";
      TraceKinds = 0;  // what it could not write it cannot go on without
      break;
    }
  }
  TheTrace.Held.clear();
}

// Adds a whole record; past the bound, the note instead, and the trace goes quiet.
void Add(const std::string& record, bool writeNow) {
  if (TraceKinds == 0) return;  // stopped at its bound, or by a failed write
  if (TheTrace.Size + record.size() + NoteRoom > TheTrace.Bound) {
    std::string note = RecordStart("note");
    note += "the trace has reached its bound of " + std::to_string(TheTrace.Bound) +
            " bytes and stops here\n";
    TheTrace.Held += note;
    TheTrace.Size += note.size();
    TraceKinds = 0;
    WriteHeld();
    return;
  }
  TheTrace.Held += record;
  TheTrace.Size += record.size();
  if (writeNow || TheTrace.Held.size() >= WritePiece) WriteHeld();
}

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

void Machine(std::string_view what, const std::string& text) {
  std::string record = RecordStart(what);
  record += text;
  record += '\n';
  Add(record, false);
}

}  // namespace

void TraceStart(std::uint8_t kinds, std::size_t bound) {
  TraceStop();
  TheTrace.Started = true;
  TheTrace.Kinds = kinds;
  TheTrace.Bound = bound;
  TraceKinds = kinds;
  char date[32];
  const std::time_t now = std::time(nullptr);
  tm local {};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  TraceRecord("start", std::string("of the trace, ") + date);
}

bool TraceWaitsForItsFile() { return TheTrace.Started && TheTrace.Fd < 0 && TheTrace.Failure.empty(); }

bool TraceOpen(const std::string& path, std::string& failure) {
  TheTrace.Fd = CreateFileAnew(path, TraceFileMode);
  if (TheTrace.Fd < 0) {
    failure = std::strerror(errno);
    TheTrace.Failure = failure;
    TheTrace.Held.clear();
    TraceKinds = 0;
    return false;
  }
  WriteHeld();
  return true;
}

const std::string& TraceFailure() { return TheTrace.Failure; }

void TraceStop() {
  if (TheTrace.Started && TraceKinds != 0) {
    for (auto [namer, what] : {std::pair{&TheTrace.In, "in"}, std::pair{&TheTrace.Out, "out"}}) {
      std::string names;
      namer->Finish(names);
      if (!names.empty()) TraceRecord(what, names);
    }
    TraceRecord("stop", "of the trace");
  }
  WriteHeld();
  if (TheTrace.Fd >= 0) close(TheTrace.Fd);
  TheTrace = Trace{};
  TraceKinds = 0;
}

void TraceRecord(std::string_view what, std::string_view text) {
  if (!Tracing(TraceCall)) return;
  std::string record = RecordStart(what);
  record += text;
  record += '\n';
  Add(record, true);
}

void TraceWire(TraceDirection direction, const std::uint8_t* bytes, std::size_t size) {
  const bool in = direction == TraceDirection::In;
  std::string names;
  (in ? TheTrace.In : TheTrace.Out).Name(bytes, size, names);
  if (!names.empty()) TraceRecord(in ? "in" : "out", names);
}

void TraceWireSpeaksTelnet() {
  TheTrace.In.SpeakTelnet(true);
  TheTrace.Out.SpeakTelnet(true);
}

void TracePortRead(std::uint16_t port, std::uint8_t value) { Machine("port", "in " + Hex(port, 3) + " " + Hex(value, 2)); }

void TracePortWrite(std::uint16_t port, std::uint8_t value) {
  Machine("port", "out " + Hex(port, 3) + " " + Hex(value, 2));
}

void TraceIrq(int irq) { Machine("irq", std::to_string(irq)); }

void TraceSoftwareInterrupt(std::uint8_t number, std::uint16_t ax, std::uint16_t cx, std::uint16_t dx,
                            std::uint16_t axAfter) {
  Machine("int", Hex(number, 2) + " AX=" + Hex(ax, 4) + " CX=" + Hex(cx, 4) + " DX=" + Hex(dx, 4) +
                     " gives AX=" + Hex(axAfter, 4));
}

namespace {

// Every event of the door log, the log on or off, in the log's words.
void TraceLogEvent(std::string_view event, const std::vector<LogField>& fields) {
  if (Tracing(TraceCall)) [[unlikely]] TraceRecord("log", LogEventText(event, fields));
}

// The exit, after the caller's last bytes, then the end of the trace.
void TraceProgramEnd() {
  if (Tracing(TraceCall)) TraceRecord("exit", "code " + std::to_string(ProgramExitCode()));
  TraceStop();
}

[[maybe_unused]] const bool Registered = ListenToLogEvents(TraceLogEvent) && AtProgramEnd(EndStep::Trace, TraceProgramEnd);

}  // namespace

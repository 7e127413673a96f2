#pragma once
// The trace: what a run did, in order, each record stamped with the time of day to the
// microsecond, in a file a sysop can send to whoever helps him with a call that went wrong.
// Off by default; while it is off, each place that could record costs one test of
// TraceKinds, and nothing is formatted or called.
//
// What goes in, by kind:
// - TraceCall: the drop file as read (the set-up withholds every line or field its readers
//   do not use), the settings in force, every event of the door log, and every byte in and
//   out of the caller's line as the host line reads and writes it, telnet commands and ANSI
//   sequences named (wire_names.h).
// - TraceMachine: every I/O port access and hardware interrupt of the emulated machine, and
//   every call of the serial service on int 14h: several records a byte, for a developer's
//   short call.
//
// A record is one line: "HH:MM:SS.uuuuuu WHAT TEXT". The file is created anew, mode 0600,
// never through a link (files.h, CreateFileAnew), and stops with a note at its bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum TraceKind : std::uint8_t { TraceCall = 1, TraceMachine = 2 };
// The kinds being traced now: 0 while the trace is off, or once it has reached its bound.
extern std::uint8_t TraceKinds;
inline bool Tracing(TraceKind kind) { return (TraceKinds & kind) != 0; }

constexpr std::size_t TraceBound = std::size_t{16} << 20;  // 16 MB

// Starts a trace of those kinds. What is recorded is held in memory until TraceOpen names
// the file, so a trace whose name waits for the node (one file per node) loses nothing.
void TraceStart(std::uint8_t kinds, std::size_t bound = TraceBound);
// Started, and waiting for TraceOpen.
bool TraceWaitsForItsFile();
// The trace goes to a file created anew at path, what was held first. False when the file
// cannot be made: failure says why, and the trace is off.
bool TraceOpen(const std::string& path, std::string& failure);
// Why the trace stopped before its end (a write that failed); empty while all went well.
const std::string& TraceFailure();
// Ends the trace: what the namers still hold and what is held in memory is written, the file
// closed, every kind off. Called by the program's end path, after the caller's last bytes.
void TraceStop();

// A record of the caller's level: WHAT, a blank, the text as given.
void TraceRecord(std::string_view what, std::string_view text);

// The caller's line: bytes read from it (In) or written to it (Out), as the host took or
// gave them.
enum class TraceDirection : std::uint8_t { In, Out };
void TraceWire(TraceDirection direction, const std::uint8_t* bytes, std::size_t size);
// The caller's line speaks telnet: its IAC sequences are commands, named as such.
void TraceWireSpeaksTelnet();

// The machine's level.
void TracePortRead(std::uint16_t port, std::uint8_t value);
void TracePortWrite(std::uint16_t port, std::uint8_t value);
void TraceIrq(int irq);
void TraceSoftwareInterrupt(std::uint8_t number, std::uint16_t ax, std::uint16_t cx, std::uint16_t dx,
                            std::uint16_t axAfter);

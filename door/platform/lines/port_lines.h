#pragma once
// Which line stands behind each serial port: made from the program's --comN= parameter (or
// the default the BBS's drop file set) on first use, and served by the idle waits and the
// program's end. The emulated chips and the serial service find their port's line here.

#include <cstdint>
#include <string>
#include <string_view>

#include "door/platform/lines/host_line.h"

// The line of serial port 1 to 4, made from the program's --comN= parameter on first use
// ("stdio" when the parameter is absent); nullptr for a port with no line, or one whose
// parameter names no line this program knows or a line that cannot be made.
HostLine* HostLineFor(int port);
// Why HostLineFor gave no line, for the sysop ("COM1: connect:HOST:PORT: cannot connect
// to ..."); empty when the port has its line or none was asked for.
std::string HostLineFailure(int port);
// The character set a port's made line speaks to its caller ("cp437" or "utf8", "auto"
// settled); empty while the port has no line.
std::string_view HostLineCharset(int port);
// The network address of the caller on a port's made line ("HOST:PORT"); empty where the
// line is no TCP socket (standard I/O, a tty, a local socket) or the port has no line.
std::string HostLinePeer(int port);
// A port's line as --check sees it (LineCheck), without making it.
LineCheck CheckHostLine(int port);
// The caller's character set the port's line would speak: "cp437", "utf8" or "auto" (asked
// of the telnet client when the call starts).
std::string_view HostLineCharsetChoice(int port);
// The line a port's parameter names: --comN= when the command line gives it, else the
// default set for the port (a socket the BBS handed over), else empty (standard I/O).
std::string LineParameter(int port);
// Whether descriptor fd is open on the device of the port's line: the same terminal, pipe,
// socket or file, or the same terminal by another name (/dev/tty). The line counts as its
// parameter names it (standard I/O: standard input and output both) and, once made, by the
// descriptor it reads. Never makes the line.
bool LineReaches(int port, int fd);
// Makes a line ("socket:5") the port's default, for when the command line names none.
void SetDefaultLine(int port, std::string_view line);
// Makes "socket:fd" the default line of the port when fd is above 0 and names a connected
// stream socket (handed_socket.h) and the command line names no line for that port (--comN=
// wins: a BBS that leaves telnet to the door says telnet:N there). True when the socket
// became the line.
bool UseHandedSocket(int port, int fd);
// Moves whenever a port's line may have changed (a line made, put behind a port, or every line
// forgotten): whoever keeps the pointer HostLineFor gave looks it up again only then.
// Read at every call of the serial service, hence inline.
extern std::uint64_t HostLinesGenerationCount;
inline std::uint64_t HostLinesGeneration() { return HostLinesGenerationCount; }
// A field (the emulated chip's) that the lines keep holding the port's line, so that reading
// it needs no look: written whenever HostLineFor gives the port's line, and whenever the
// line is put behind the port or forgotten. While it holds nullptr (no line yet, or none),
// its keeper asks HostLineFor.
void KeepLineCurrent(int port, HostLine** keeper);
// Puts a line behind a port (tests; nullptr takes it away). The caller keeps ownership.
void UseHostLine(int port, HostLine* line);
// Forgets every line (program start, tests).
void ResetHostLines();

// The descriptors of the lines made so far (at most max, each once): the idle waits and a
// foreground that waits for its devices watch them.
int HostLineDescriptors(int* fds, int max);
// The machine waits for room (a driver's full transmit ring, a drain): one pass of
// WaitForRoom on the first line that holds output back, or a pause of ms when none does.
// False when the door is ending and nothing may wait any more.
bool HostLinesWaitForRoom(int ms);
// Every line hands on the output it has gathered: before every wait (the idle waits and
// delays hand on through the lines' service, a foreground waiting for its devices calls it)
// and at the end of the program.
void HostLinesFlush();

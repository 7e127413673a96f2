#pragma once
// The caller's character set. The door speaks code page 437 to its caller; a caller whose
// terminal speaks UTF-8 is served by a line that wraps the real one: what the door sends is
// turned into the glyphs the local screen shows, what the caller types back into code page
// 437. Neither the drivers nor the door know. The choice is made when a line is made.

#include <memory>
#include <optional>
#include <string_view>

#include "door/platform/lines/host_line.h"

enum class CallerCharset { Cp437, Utf8, Auto };

// "cp437", "utf8" or "auto", in any case; nothing for any other word.
std::optional<CallerCharset> CallerCharsetNamed(std::string_view name);

// The sysop's choice (the configuration, then the command line), for the lines made from now
// on; nothing leaves each kind of line its own default.
void SetCallerCharset(std::optional<CallerCharset> charset);
// The choice for a line of a kind whose default is kindDefault.
CallerCharset CallerCharsetFor(CallerCharset kindDefault);

// What "auto" makes of the terminal type a telnet client names: code page 437 for the BBS
// terminal programs (and for no answer), UTF-8 for every other terminal.
CallerCharset CharsetForTerminalType(std::string_view terminalType);

// How long "auto" waits for the caller's client to name its terminal.
inline constexpr int TerminalTypeWaitMs = 1000;

// The UTF-8 caller's line over the line inner, which stays where it is and must outlive it.
std::unique_ptr<HostLine> MakeUtf8CallerLine(HostLine& inner);

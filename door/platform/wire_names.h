#pragma once
// What crosses the caller's line, named for the trace: printable ASCII in quotes (bytes above
// 127 in them as \xNN), control bytes by their ASCII names (<CR>, <ESC>), ANSI sequences by
// name (<SGR 1;33>, <CUP 5;10>, the door's music <MUSIC "...">), and on a telnet line every
// IAC command by name (<IAC WILL ECHO>). Items are separated by blanks.
//
// The namer keeps its place between calls, one namer per direction: a sequence split between
// two reads or two writes is named whole once its end has come.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class WireNamer {
 public:
  // A line that speaks telnet: IAC starts a command, and a doubled IAC is one data byte.
  void SpeakTelnet(bool telnet) { Telnet = telnet; }
  // Appends the names of the bytes to out (a blank before each item but the first); a
  // sequence not yet ended is held for the next call.
  void Name(const std::uint8_t* bytes, std::size_t size, std::string& out);
  // A sequence still held is named as the bytes it has so far; the namer starts afresh.
  void Finish(std::string& out);

 private:
  enum class TelnetState : std::uint8_t { Data, Iac, Option, SubOption, SubData, SubIac };
  enum class Ansi : std::uint8_t { Ground, Escape, Csi, Ss3, Music };
  struct Names;  // where one call's names go
  void TelnetByte(std::uint8_t byte, Names& names);
  void DataByte(std::uint8_t byte, Names& names);
  void SequenceByte(std::uint8_t byte, Names& names);
  void SequenceNamed(const std::string& name, Names& names);
  void HeldAsBytes(Names& names);

  bool Telnet = false;
  TelnetState TelnetAt = TelnetState::Data;
  std::uint8_t Command = 0;  // the IAC command that waits for its option
  Ansi AnsiAt = Ansi::Ground;
  std::string Held;  // the ANSI sequence so far, from its ESC
};

// A text quoted as the trace quotes data: "..." with \" \\ and \xNN for the bytes that are
// not printable ASCII.
std::string TraceQuoted(std::string_view text);

#include "door/platform/wire_names.h"

#include <array>

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t MusicEnd = 0x0E;  // Ctrl-N ends the door's music
constexpr std::uint8_t Iac = 255, Se = 240, Sb = 250, Will = 251, Wont = 252, Do = 253, Dont = 254;
// Longer than any sequence the door or a terminal sends: past it, what was held is bytes.
constexpr std::size_t LongestCsi = 64;
constexpr std::size_t LongestMusic = 255;

constexpr std::array<std::string_view, 32> ControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool Printable(std::uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }  // high bytes too

std::string ControlName(std::uint8_t byte) {
  return "<" + std::string(byte == 0x7F ? "DEL" : ControlNames[byte]) + ">";
}

// The ANSI names of the final characters the door and the callers' terminals use.
std::string_view CsiName(char final) {
  switch (final) {
    case 'A': return "CUU";
    case 'B': return "CUD";
    case 'C': return "CUF";
    case 'D': return "CUB";
    case 'H': return "CUP";
    case 'f': return "HVP";
    case 'J': return "ED";
    case 'K': return "EL";
    case 'm': return "SGR";
    case 'n': return "DSR";
    case 'R': return "CPR";
    case 's': return "SCP";
    case 'u': return "RCP";
    case 'h': return "SM";
    case 'l': return "RM";
    case 'c': return "DA";
    default: return {};
  }
}

std::string CommandName(std::uint8_t command) {
  switch (command) {
    case Se: return "SE";
    case 241: return "NOP";
    case 242: return "DM";
    case 243: return "BRK";
    case 244: return "IP";
    case 245: return "AO";
    case 246: return "AYT";
    case 247: return "EC";
    case 248: return "EL";
    case 249: return "GA";
    case Sb: return "SB";
    case Will: return "WILL";
    case Wont: return "WONT";
    case Do: return "DO";
    case Dont: return "DONT";
    default: return std::to_string(command);
  }
}

std::string OptionName(std::uint8_t option) {
  switch (option) {
    case 0: return "BINARY";
    case 1: return "ECHO";
    case 3: return "SGA";
    case 5: return "STATUS";
    case 6: return "TM";
    case 24: return "TTYPE";
    case 31: return "NAWS";
    case 32: return "TSPEED";
    case 33: return "LFLOW";
    case 34: return "LINEMODE";
    case 35: return "XDISPLOC";
    case 36: return "ENVIRON";
    case 39: return "NEW-ENVIRON";
    case 42: return "CHARSET";
    default: return std::to_string(option);
  }
}

}  // namespace

// Where the names go: a run of text waits to be quoted until an item of another kind (or the
// end of the call) closes it.
struct WireNamer::Names {
  std::string& Out;
  std::string Run;

  void Item(std::string_view item) {
    CloseRun();
    if (!Out.empty()) Out += ' ';
    Out += item;
  }
  void CloseRun() {
    if (Run.empty()) return;
    const std::string quoted = TraceQuoted(Run);
    Run.clear();
    Item(quoted);
  }
  // A byte shown as itself: in the text, or by its control name.
  void Plain(std::uint8_t byte) {
    if (Printable(byte)) {
      Run += static_cast<char>(byte);
    } else {
      Item(ControlName(byte));
    }
  }
};

std::string TraceQuoted(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += Hex[byte >> 4];
      quoted += Hex[byte & 15];
    }
  }
  return quoted + "\"";
}

void WireNamer::Name(const std::uint8_t* bytes, std::size_t size, std::string& out) {
  Names names{out, {}};
  for (std::size_t i = 0; i < size; ++i) {
    if (Telnet) {
      TelnetByte(bytes[i], names);
    } else {
      DataByte(bytes[i], names);
    }
  }
  names.CloseRun();
}

void WireNamer::Finish(std::string& out) {
  Names names{out, {}};
  if (!Held.empty()) HeldAsBytes(names);
  names.CloseRun();
  TelnetAt = TelnetState::Data;
}

// The telnet layer: commands are named where they stand, data goes on to the ANSI layer,
// and a subnegotiation's bytes are shown as they are.
void WireNamer::TelnetByte(std::uint8_t byte, Names& names) {
  switch (TelnetAt) {
    case TelnetState::Data:
      if (byte == Iac) {
        TelnetAt = TelnetState::Iac;
      } else {
        DataByte(byte, names);
      }
      return;
    case TelnetState::Iac:
      TelnetAt = TelnetState::Data;
      if (byte == Iac) {
        DataByte(byte, names);  // a doubled IAC is one data byte
      } else if (byte >= Will) {
        Command = byte;
        TelnetAt = TelnetState::Option;
      } else if (byte == Sb) {
        TelnetAt = TelnetState::SubOption;
      } else {
        names.Item("<IAC " + CommandName(byte) + ">");
      }
      return;
    case TelnetState::Option:
      names.Item("<IAC " + CommandName(Command) + " " + OptionName(byte) + ">");
      TelnetAt = TelnetState::Data;
      return;
    case TelnetState::SubOption:
      names.Item("<IAC SB " + OptionName(byte) + ">");
      TelnetAt = TelnetState::SubData;
      return;
    case TelnetState::SubData:
      if (byte == Iac) {
        TelnetAt = TelnetState::SubIac;
      } else {
        names.Plain(byte);
      }
      return;
    case TelnetState::SubIac:
      if (byte == Se) {
        names.Item("<IAC SE>");
        TelnetAt = TelnetState::Data;
      } else if (byte == Iac) {
        names.Plain(byte);
        TelnetAt = TelnetState::SubData;
      } else {
        // As libtelnet reads it: an IAC and anything else ends the subnegotiation, and that
        // byte is a command of its own.
        TelnetAt = TelnetState::Iac;
        TelnetByte(byte, names);
      }
      return;
  }
}

void WireNamer::DataByte(std::uint8_t byte, Names& names) {
  if (AnsiAt != Ansi::Ground) {
    SequenceByte(byte, names);
  } else if (byte == Esc) {
    AnsiAt = Ansi::Escape;
    Held.assign(1, static_cast<char>(byte));
  } else {
    names.Plain(byte);
  }
}

void WireNamer::SequenceByte(std::uint8_t byte, Names& names) {
  const auto c = static_cast<char>(byte);
  const bool printable = byte >= 0x20 && byte < 0x7F;
  if (!printable && AnsiAt != Ansi::Music) {  // no sequence has such a byte: it was none
    HeldAsBytes(names);
    DataByte(byte, names);
    return;
  }
  switch (AnsiAt) {
    case Ansi::Ground: return;
    case Ansi::Escape:
      if (byte == '[' || byte == 'O') {
        Held += c;
        AnsiAt = byte == '[' ? Ansi::Csi : Ansi::Ss3;
      } else {
        SequenceNamed("<ESC " + std::string(1, c) + ">", names);
      }
      return;
    case Ansi::Ss3: SequenceNamed("<SS3 " + std::string(1, c) + ">", names); return;
    case Ansi::Csi:
      Held += c;
      if (Held.size() == 3 && byte == 'M') {
        AnsiAt = Ansi::Music;  // ESC [ M opens the door's music, up to a Ctrl-N
      } else if (byte >= 0x40) {
        const std::string body = Held.substr(2, Held.size() - 3);
        const std::string_view name = CsiName(c);
        SequenceNamed(name.empty() ? "<CSI " + body + (body.empty() ? "" : " ") + c + ">"
                                   : "<" + std::string(name) + (body.empty() ? "" : " ") + body + ">",
                      names);
      } else if (Held.size() > LongestCsi) {
        HeldAsBytes(names);
      }
      return;
    case Ansi::Music:
      if (byte == MusicEnd) {
        SequenceNamed("<MUSIC " + TraceQuoted(Held.substr(2)) + ">", names);
        return;
      }
      Held += c;
      if (Held.size() > LongestMusic) HeldAsBytes(names);
      return;
  }
}

void WireNamer::SequenceNamed(const std::string& name, Names& names) {
  names.Item(name);
  Held.clear();
  AnsiAt = Ansi::Ground;
}

// A sequence that turned out to be none: its bytes as they are.
void WireNamer::HeldAsBytes(Names& names) {
  const std::string held = std::move(Held);
  Held.clear();
  AnsiAt = Ansi::Ground;
  for (const char c : held) names.Plain(static_cast<std::uint8_t>(c));
}

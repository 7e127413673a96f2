// PCBOARD.SYS in its PCBoard 12 and PCBoard 14 layouts: the record's fields, the MBF times,
// the speeds, the names, and files that are missing or too short.

#include <array>
#include <cstring>
#include <string>

#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/pcboard_sys.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

// IEEE single to MBF single: the same mantissa and sign, the exponent biased by 129 in
// place of 127.
std::array<std::uint8_t, 4> Mbf(float value) {
  // An MBF number is zero when its exponent byte is 0. Without this line the + 2 below would turn
  // zero into a tiny number with exponent byte 2.
  if (value == 0.0f) return {0, 0, 0, 0};
  std::uint32_t bits = 0;
  // Copying the bytes is the defined way to read a float's bits; reading them through a cast
  // pointer is not.
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t sign = bits >> 31, exponent = (bits >> 23) & 0xFF;
  const std::uint32_t mantissa = bits & 0x7FFFFF;
  // The mantissa goes low byte first, the sign takes the top bit of the third byte and the
  // exponent comes last. For 10.0 the IEEE exponent is 130 and the mantissa 0x200000, which gives
  // 00 00 20 84. From 2^127 up the exponent byte would wrap, so test values must stay below that.
  return {static_cast<std::uint8_t>(mantissa), static_cast<std::uint8_t>(mantissa >> 8),
          static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (sign << 7)),
          static_cast<std::uint8_t>(exponent + 2)};
}

// Builds a whole record of blanks and overwrites single fields by offset; both setters return the
// builder, so calls can be chained. Neither checks bounds: offset plus length must stay inside the
// record.
struct RecordBuilder {
  PcBoardRecord Bytes;
  RecordBuilder() { Bytes.fill(' '); }
  // Writes just the characters given, with no terminator, so a short text keeps the blanks behind
  // it as padding.
  RecordBuilder& Text(std::size_t offset, std::string_view text) {
    std::memcpy(Bytes.data() + offset, text.data(), text.size());
    return *this;
  }
  RecordBuilder& Time(std::size_t offset, float value) {
    const auto mbf = Mbf(value);
    std::memcpy(Bytes.data() + offset, mbf.data(), mbf.size());
    return *this;
  }
  // Built from the two ends of the record, not from a C string, so zero bytes in times and names
  // do not cut the file short.
  std::string File() const { return std::string(Bytes.begin(), Bytes.end()); }
};

TEST(MbfSingle, Values) {
  const struct {
    std::array<std::uint8_t, 4> Bytes;
    double Value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0},      {{0x00, 0x00, 0x80, 0x81}, -1.0},
      {{0x00, 0x00, 0x20, 0x84}, 10.0},     {{0x00, 0xA0, 0x0C, 0x90}, 36000.0},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},      {{0x00, 0x00, 0x00, 0x00}, 0.0},
      {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},      {{0x00, 0x00, 0x61, 0x8C}, 3600.0},
  };
  // Exact comparison is right here, because a double holds each of these values without rounding.
  // The row FF FF FF 00 shows that an exponent byte of 0 means zero whatever the mantissa holds.
  for (const auto& c : cases) EXPECT_EQ(MbfSingle(c.Bytes.data()), c.Value) << c.Value;
  // A round trip through the helper above, which also shows that the records built with it carry
  // the times the cases name.
  for (float value : {36600.0f, -0.75f, 30.9f, 1e30f}) {
    EXPECT_EQ(MbfSingle(Mbf(value).data()), double(value)) << value;
  }
}

// --- PCBoard 12 ------------------------------------------------------------------------------

struct Pcb12Case {
  friend std::ostream& operator<<(std::ostream& out, const Pcb12Case& c) { return out << c.Name; }
  const char* Name;
  const char* Speed;  // the two characters at offset 10
  // A std::string because one case pads the name with zero bytes up to 25 characters, which must
  // not end up in the last name.
  std::string UserName;
  char Graphics;
  // Seconds written at offsets 72, 76 and 80. The minutes are B - (C - A), divided by 60 and
  // rounded: 3600 - (36600 - 36000) = 3000 seconds, so 50 minutes.
  float A, B, C;
  CallerValues Expected;
};

// The minutes stay within 0 to 255: 36000 seconds would be 600 and gives 255, and 0 - 100 gives 0.
// A speed is known by its first two characters, and one not known, such as "14", becomes 300. In
// FractionsDroppedFirst, keeping the fractions would leave 29.6 seconds, which rounds to 0 instead
// of 1.
const Pcb12Case Pcb12Cases[] = {
    {"Typical", "24", "JOHN SMITH", '1', 36000, 3600, 36600,
     {"JOHN", "SMITH", 0, 50, 1, 2400, 0, 3}},
    {"ThreeWordsNulPadded", "96", std::string("Mary Ann Smith") + std::string(11, '\0'), '0',
     0, 600, 0, {"MARY", "ANNSMITH", 0, 10, 1, 9600, 0, 1}},
    {"Speed1200", "12", "JOHN SMITH", '1', 0, 60, 0, {"JOHN", "SMITH", 0, 1, 1, 1200, 0, 3}},
    {"Speed4800", "48", "JOHN SMITH", '1', 0, 60, 0, {"JOHN", "SMITH", 0, 1, 1, 4800, 0, 3}},
    {"Speed19200", "19", "JOHN SMITH", '1', 0, 60, 0, {"JOHN", "SMITH", 0, 1, 1, 19200, 0, 3}},
    {"Speed14400Unknown", "14", "JOHN SMITH", '1', 0, 60, 0,
     {"JOHN", "SMITH", 0, 1, 1, 300, 0, 3}},
    {"LocalKeeps300", "Lo", "JOHN SMITH", '1', 0, 60, 0, {"JOHN", "SMITH", 0, 1, 1, 300, 1, 3}},
    {"MoreThan255Minutes", "24", "JOHN SMITH", '1', 0, 36000, 0,
     {"JOHN", "SMITH", 0, 255, 1, 2400, 0, 3}},
    {"NegativeGivesZero", "24", "JOHN SMITH", '1', 0, 0, 100,
     {"JOHN", "SMITH", 0, 0, 1, 2400, 0, 3}},
    {"NinetySecondsRoundUp", "24", "JOHN SMITH", '1', 0, 90, 0,
     {"JOHN", "SMITH", 0, 2, 1, 2400, 0, 3}},
    {"EightyNineSecondsRoundDown", "24", "JOHN SMITH", '1', 0, 89, 0,
     {"JOHN", "SMITH", 0, 1, 1, 2400, 0, 3}},
    // 60 - (30 - 0) = 30 seconds once each time loses its fraction: half a minute, rounded up.
    {"FractionsDroppedFirst", "24", "JOHN SMITH", '1', 0.5f, 60, 30.9f,
     {"JOHN", "SMITH", 0, 1, 1, 2400, 0, 3}},
};

class PcBoard12Sys : public SessionTest, public ::testing::WithParamInterface<Pcb12Case> {};

TEST_P(PcBoard12Sys, GivesTheCallerFields) {
  const Pcb12Case& c = GetParam();
  RecordBuilder record;
  record.Text(10, c.Speed).Text(14, c.UserName).Text(57, std::string(1, c.Graphics));
  record.Time(72, c.A).Time(76, c.B).Time(80, c.C);
  WriteFile("PCBOARD.SYS", record.File());
  // The defaults go in first, so that they cannot overwrite the type and node set after them.
  SetConfigurationDefaults();
  Session.BbsType = PcBoard12;
  Session.NodeNumber = 1;
  // Each case expects access 0, so the leftover 99 shows that the reader writes this field itself.
  Session.AccessLevel = 99;
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected));
  EXPECT_EQ(WrittenRows(ScreenText()), "");  // no opening message
}

INSTANTIATE_TEST_SUITE_P(Table, PcBoard12Sys, ::testing::ValuesIn(Pcb12Cases),
                         [](const auto& param) { return std::string(param.param.Name); });

class PcBoardSysFile : public SessionTest {};

TEST_F(PcBoardSysFile, PcBoard12KeepsTheConfiguredPort) {
  WriteFile("DOOR.CFG", "BBSTYPE PCB12\r\nCOMPORT 3\r\n");
  WriteFile("PCBOARD.SYS", RecordBuilder().Text(10, "24").Text(14, "JOHN SMITH").File());
  // The configuration is loaded first because it names the BBS type, which decides how the drop
  // file is read. This record supplies no port, so the 3 from DOOR.CFG must survive.
  ASSERT_EQ(RunPiece([] {
              LoadConfiguration("DOOR.CFG");
              LoadDropFile();
            }),
            0);
  EXPECT_EQ(Session.ComPort, 3);
}

// --- PCBoard 14 ------------------------------------------------------------------------------

struct Pcb14Case {
  friend std::ostream& operator<<(std::ostream& out, const Pcb14Case& c) { return out << c.Name; }
  const char* Name;
  char Graphics;
  const char* Speed;      // 5 characters at offset 13
  std::string FirstName;  // 15 characters at offset 25
  std::string FullName;   // 25 characters at offset 84
  // Stored as two bytes at offsets 109 and 110, directly behind the 25 characters of the full
  // name.
  std::uint16_t Minutes;
  // Kept as a character, not a number, so that a case can put a letter where the digit belongs.
  char Port;
  CallerValues Expected;
};

// Made with a count, as a literal would end at its first zero byte. The cases append it and cut
// the result to the field's width.
const std::string Nuls(25, '\0');

// The first name has its own field; the last name is what follows the first blank of the full
// name, trimmed, or the whole name when it has no blank. "Local" as the speed gives port 0 even
// though the record says 1. Unlike the PCBoard 12 layout, 300 minutes pass uncut, and 1500 come
// down to 999.
const Pcb14Case Pcb14Cases[] = {
    {"Typical", 'Y', "38400", "JOHN", "JOHN SMITH", 45, '2',
     {"JOHN", "SMITH", 50, 45, 2, 38400, 0, 3}},
    {"LocalCall", 'N', "Local", "JOHN", "JOHN SMITH", 120, '1',
     {"JOHN", "SMITH", 50, 120, 0, 0, 1, 1}},
    {"SevenBitShortSpeed", '7', "2400 ", "JOHN", "JOHN SMITH", 300, '1',
     {"JOHN", "SMITH", 50, 300, 1, 2400, 0, 1}},
    {"FullNameWithoutBlank", 'Y', "9600 ", ("Madonna" + Nuls).substr(0, 15),
     ("MADONNA" + Nuls).substr(0, 25), 30, '1', {"MADONNA", "MADONNA", 50, 30, 1, 9600, 0, 3}},
    {"NamesTrimmedAndUpperCased", 'Y', "9600 ", "  john", "john  smith  jr", 30, '1',
     {"JOHN", "SMITH  JR", 50, 30, 1, 9600, 0, 3}},
    {"BlankFirstNameKeepsOneBlank", 'Y', "9600 ", "", "JOHN SMITH", 30, '1',
     {" ", "SMITH", 50, 30, 1, 9600, 0, 3}},
    {"PortNoDigitIsLocal", 'Y', "9600 ", "JOHN", "JOHN SMITH", 30, 'X',
     {"JOHN", "SMITH", 50, 30, 0, 9600, 1, 3}},
    {"UnknownGraphicsIsPlain", 'A', "9600 ", "JOHN", "JOHN SMITH", 30, '1',
     {"JOHN", "SMITH", 50, 30, 1, 9600, 0, 1}},
    {"MinutesBoundedByMaxTime", 'Y', "9600 ", "JOHN", "JOHN SMITH", 1500, '1',
     {"JOHN", "SMITH", 50, 999, 1, 9600, 0, 3}},
};

class PcBoard14Sys : public SessionTest, public ::testing::WithParamInterface<Pcb14Case> {};

TEST_P(PcBoard14Sys, GivesTheCallerFields) {
  const Pcb14Case& c = GetParam();
  RecordBuilder record;
  record.Text(11, std::string(1, c.Graphics)).Text(13, c.Speed).Text(25, c.FirstName);
  record.Text(84, c.FullName).Text(125, std::string(1, c.Port));
  // Low byte first: 1500 is 0x05DC, so 0xDC goes to 109 and 0x05 to 110.
  record.Bytes[109] = static_cast<std::uint8_t>(c.Minutes & 0xFF);
  record.Bytes[110] = static_cast<std::uint8_t>(c.Minutes >> 8);
  // The lower-case name, where the PCBoard 12 test writes upper case, shows that the file is found
  // in either.
  WriteFile("pcboard.sys", record.File());
  SetConfigurationDefaults();
  Session.BbsType = PcBoard14;
  Session.NodeNumber = 1;
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected));
  EXPECT_EQ(WrittenRows(ScreenText()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, PcBoard14Sys, ::testing::ValuesIn(Pcb14Cases),
                         [](const auto& param) { return std::string(param.param.Name); });

// --- Files that cannot be read whole ---------------------------------------------------------

struct BadFileCase {
  friend std::ostream& operator<<(std::ostream& out, const BadFileCase& c) { return out << c.Name; }
  const char* Name;
  BbsType Type;
  int Bytes;  // -1: no file
  const char* Message;
};

// A missing file has its own message in each layout, while a short one has the same message in
// both. One case stops at 127 bytes, past the last field the tests fill, and must still be
// refused.
const BadFileCase BadFileCases[] = {
    {"Pcb12Missing", PcBoard12, -1, "ERROR: Can't read system file PCBOARD.SYS"},
    {"Pcb14Missing", PcBoard14, -1, "ERROR: ... Unable to open pcboard.sys file..."},
    {"Pcb12TooShort", PcBoard12, 127, "ERROR: System file PCBOARD.SYS is too short"},
    {"Pcb14TooShort", PcBoard14, 100, "ERROR: System file PCBOARD.SYS is too short"},
    {"Pcb14Empty", PcBoard14, 0, "ERROR: System file PCBOARD.SYS is too short"},
};

class UnreadablePcBoardSys : public SessionTest,
                             public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(UnreadablePcBoardSys, StopsTheDoor) {
  const BadFileCase& c = GetParam();
  // -1 writes nothing and 0 writes an empty file; the two must stay apart, as they lead to
  // different messages.
  if (c.Bytes >= 0) WriteFile("PCBOARD.SYS", RecordBuilder().File().substr(0, c.Bytes));
  SetConfigurationDefaults();
  Session.BbsType = c.Type;
  EXPECT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), c.Message);
  EXPECT_EQ(speaker_.Tones.size(), 4u);
  // Measured from the end of the last tone: the door waits two seconds before it ends, so the
  // message can be read.
  EXPECT_EQ(clock_.NowMs - speaker_.Tones.back().OffMs, 2000);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadablePcBoardSys, ::testing::ValuesIn(BadFileCases),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace

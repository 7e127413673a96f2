// The screen files the game ships, shown where the game shows them: each picture stands
// whole with the prompt that follows it, and the record an art pack carries after the
// file's Ctrl-Z reaches neither the caller nor the local screen.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "game/game_state.h"
#include "game/sector_patrol.h"
#include "game/special_encounters.h"
#include "tests/support/test_platform.h"

namespace {

std::string Shipped(const std::string& name) {
  std::ifstream in(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the door shows of a screen file: everything before its Ctrl-Z.
std::string Picture(const std::string& file) { return file.substr(0, file.find('\x1a')); }

constexpr std::size_t SauceSize = 128;

std::string Field(const std::string& record, std::size_t at, std::size_t size) {
  std::string field = record.substr(at, size);
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}
unsigned Number(const std::string& record, std::size_t at, std::size_t size) {
  unsigned value = 0;
  for (std::size_t i = size; i-- > 0;) value = value * 256 + static_cast<std::uint8_t>(record[at + i]);
  return value;
}

TEST(ShippedScreenFiles, CarryAnArtPackRecordAfterTheirCtrlZ) {
  struct { const char* name; unsigned fileType; } files[] = {
      {"HUD2.ANS", 1}, {"POD.ANS", 1}, {"R0.ANS", 1}, {"R1.ANS", 1},
      {"her.ans", 1},  {"spartan.ans", 1}, {"spartan.asc", 0}};  // 1 ANSI, 0 plain text
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string file = Shipped(f.name);
    ASSERT_GT(file.size(), SauceSize + 1);
    const std::string picture = Picture(file);
    EXPECT_EQ(picture.size(), file.size() - SauceSize - 1) << "the record follows the Ctrl-Z directly";
    const std::string record = file.substr(file.size() - SauceSize);
    EXPECT_EQ(record.substr(0, 7), "SAUCE00");
    EXPECT_NE(Field(record, 7, 35), "");                  // title
    EXPECT_EQ(Field(record, 42, 20), "Astrolux");         // author
    EXPECT_NE(Field(record, 62, 20), "");                 // group
    EXPECT_EQ(record.substr(82, 8).find_first_not_of("0123456789"), std::string::npos) << "date";
    EXPECT_EQ(Number(record, 90, 4), picture.size());     // the size of what is shown
    EXPECT_EQ(Number(record, 94, 1), 1u);                 // character data
    EXPECT_EQ(Number(record, 95, 1), f.fileType);
    EXPECT_EQ(Number(record, 96, 2), 80u);                // columns
    EXPECT_LE(Number(record, 98, 2), 23u);                // lines
    EXPECT_EQ(Number(record, 105, 1) & 1, 0u) << "iCE colours are off: blink stays blink";
  }
}

void ShowLaunch() {
  ShowLaunchSequence();
  SectorPatrol();
}
void Patrol() { SectorPatrol(); }
void Encounter() { SpecialEncounter(); }

struct PictureCase {
  friend std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.name; }
  const char* name;
  std::vector<std::string> files;  // the screen files shown, in order
  int graphics;
  void (*piece)();
  std::vector<std::int32_t> rolls;  // the random values that lead there
  const char* keys;                 // the caller's keys up to the last picture
  const char* topRow;               // what the last picture has on its first row (code page 437)
  const char* prompt;               // the text that waits for the caller after it
};

class ShippedPictures : public SessionTest, public ::testing::WithParamInterface<PictureCase> {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ZantoQuirmCalls();
  }
};

// A picture and the text after it fit the window (rows 1 to 24) exactly: the prompt stands at
// row 24, column 1, with its leading blank, while the picture's first row is still on row 1.
// A last line left at column 80 without CR LF before a prompt, or one line too many, moves
// one of them.
TEST_P(ShippedPictures, StandWholeAboveThePromptAndKeepTheirRecordToThemselves) {
  const PictureCase& c = GetParam();
  for (const std::string& file : c.files) WriteFile(file, Shipped(file));
  RemoteSession(c.graphics);
  for (std::int32_t roll : c.rolls) RandomValues({roll});
  CallerTypes(c.keys);
  // The call ends at the prompt; later than the launch's pause, since a hang-up while a
  // picture is shown would cut it short.
  CallerHangsUp(1000);

  int promptRow = 0;
  std::string topRow;
  bool recordShownLocally = false;
  const std::string last = Picture(Shipped(c.files.back()));
  screen_.OnPresent = [&] {
    if (ScreenText().find("SAUCE00") != std::string::npos) recordShownLocally = true;
    if (CallerReceived().find(last) == std::string::npos) return;  // the prompts before it
    for (int row = 1; row <= 25 && promptRow == 0; ++row) {
      if (ScreenRow(row).find(c.prompt) == 0) {
        promptRow = row;
        topRow = ScreenRow(1);
      }
    }
  };
  RunPiece(c.piece);

  EXPECT_EQ(promptRow, 24) << "the prompt at column 1 of the row below the picture";
  EXPECT_NE(topRow.find(c.topRow), std::string::npos) << "the picture's first row scrolled away: " << topRow;
  EXPECT_FALSE(recordShownLocally);
  const std::string& got = CallerReceived();
  for (const std::string& file : c.files) {
    EXPECT_NE(got.find(Picture(Shipped(file))), std::string::npos) << file << " reached the caller whole";
  }
  EXPECT_EQ(got.find("SAUCE00"), std::string::npos);
  EXPECT_EQ(got.find('\x1a'), std::string::npos);
  EXPECT_EQ(got.find("Continue,Stop,Non-stop"), std::string::npos) << "no page prompt inside a picture";
}

INSTANTIATE_TEST_SUITE_P(
    Game, ShippedPictures,
    ::testing::Values(
        // the launch: the sector prompt comes one line below the second frame
        PictureCase{"Launch", {"R0.ANS", "R1.ANS"}, 3, ShowLaunch, {}, "", "    \xfa\xdc\xdc", " Which Sector (0-Base) 1-100 > "},
        // no event, one enemy, tactical info
        PictureCase{"TacticalInfo", {"POD.ANS"}, 3, Patrol, {0, 1}, "5\rY", "UDC TACTICAL DATABASE", " Press a Key ... "},
        // the ambushed corporal: info on the Spartan
        PictureCase{"SpartanInColour", {"spartan.ans"}, 3, Encounter, {3}, " y", "RECON IMAGE", " Press a key ... "},
        PictureCase{"SpartanInText", {"spartan.asc"}, 2, Encounter, {3}, " y", "RECON IMAGE", " Press a key ... "},
        // no info, the lasers, one missile home, then the rescue
        PictureCase{"Corporal", {"her.ans"}, 3, Encounter, {3, 0}, " na ", "UDC PERSONNEL FILE", " Press a key ... "},
        // orders from base to sector 1; the orders text stands between picture and prompt
        PictureCase{"Orders", {"HUD2.ANS"}, 3, Encounter, {5, 0}, "", "UDC", " Press a key ..."}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

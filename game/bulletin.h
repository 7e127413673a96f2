#pragma once
// The pilot rankings as a bulletin for the BBS's bulletin menu or web site, written by
// `astrolux --bulletin=FILE` in the game directory, with no drop file and no caller: the
// format the file's extension names (.ans ANSI colour, .asc or .txt plain code page 437 text,
// .html a small page in UTF-8). Read under the nodes' lock and written by atomic
// replacement, so a BBS event may run it while nodes play.

#include <cstdint>
#include <string>
#include <vector>

// Whether the command line asks for a bulletin.
bool BulletinAsked();
// Writes the bulletin the command line names and ends the program (0 when written).
void WriteBulletin();

// One pilot of the bulletin: his name, his score and the title of the game's legend; in a
// league's bulletin also his board and his position in the whole league.
struct RankedPilot {
  std::string Name;
  int Score = 0;
  std::string Title;
  std::string Board;
  std::uint32_t Position = 0;  // 0: counted in the order of the list
};
// The pilots in score order, highest first, ties in the order of the pilot files.
std::vector<RankedPilot> RankedPilots(const std::vector<std::string>& names, const std::vector<int>& scores);
// The legend's title for a score; none for a negative score.
std::string RankTitle(int score);

enum class BulletinFormat { Ansi, Text, Html, Unknown };
BulletinFormat BulletinFormatFor(const std::string& path);
// Logs the message (bulletin_error), writes it to stderr and ends the program with 1.
[[noreturn]] void BulletinFail(const std::string& message);
// The format the file named; a name of no format ends the program with a message.
BulletinFormat BulletinFormatOrEnd(const std::string& path);
// Replaces the bulletin file whole with the text of that many pilots, logs it and ends the
// program (0 when written).
[[noreturn]] void PublishBulletin(const std::string& path, const std::string& text, std::size_t pilots);
// The bulletin's bytes for the pilots, the top pilot's name and the date (YYYY-MM-DD). With
// a league's line ("League 7, season 3") it is the league's form: its headings, and each
// pilot's board named.
std::string BulletinText(BulletinFormat format, const std::vector<RankedPilot>& pilots, const std::string& date,
                         const std::string& league = {});

/*
 * Turns the pilot roster into a rankings bulletin, as coloured text, plain text or a web page,
 * puts it in the file the command line names and ends the program. WriteBulletin drives a run: it
 * settles the format from the file's extension, reads the roster, sorts it with RankedPilots, has
 * BulletinText build the whole content in memory and hands that to PublishBulletin. The two text
 * forms share the lines of TextLines and differ in the colour sequences alone, while the page is
 * built apart. A non-empty league line switches either builder to the league form.
 */
#include "game/bulletin.h"

#include <algorithm>
#include <cstdio>

#include "session/door_session.h"
#include "door/platform/clock.h"
#include "door/platform/cp437.h"
#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "session/video_utils.h"
#include "game/pilot_roster.h"
#include "game/text_columns.h"
#include "setup/configuration.h"

namespace {

constexpr std::size_t LongestShownName = 49;  // the rankings line keeps to 80 columns
constexpr std::size_t LongestLeagueName = 29, BoardWidth = 20;  // and so does the league's

// The colours of the in-game rankings, PC colour numbers.
constexpr int TitleColour = 15, RuleColour = 10, LegendColour = 3, ListColour = 13, DateColour = 14;
constexpr int TopLabelColour = 15, TopNameColour = 10;

// A line of the text bulletins: its colour, and its text in code page 437.
struct BulletinLine {
  // A PC colour number from 0 to 15, which the plain form ignores and AnsiColour translates for
  // the coloured one.
  int Colour;
  std::string Text;
};

// Pads with a zero so that dates keep their width: 7 gives "07", 12 stays "12".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string Today() {
  const CalendarDate date = GetDate();
  return std::to_string(date.Year) + "-" + TwoDigits(date.Month) + "-" + TwoDigits(date.Day);
}

// A name from the pilot files as a text bulletin shows it: control characters (an ESC would
// start a sequence on the reader's terminal) as ".", and cut to fit the line.
std::string ShownName(const std::string& name, std::size_t longest = LongestShownName) {
  return PrintableName(name.substr(0, longest));
}

// A position set in the record wins over the place in the list, so a list that holds part of a
// league still shows the league's ranks. The third entry shows 3 when its Position is 0, and 42
// when it is 42.
std::size_t Position(std::size_t index, const RankedPilot& pilot) { return pilot.Position != 0 ? pilot.Position : index + 1; }

// The columns add up to 79 with the longest title: 6 for the rank, 2 for ". ", 50 for the name and
// its dots, 1 space, 6 for the score, 2 spaces and 12 for "SKYLANCE ACE". A wider field must be
// paid for by another one.
std::string RankingRow(std::size_t position, const RankedPilot& pilot) {
  return RightAligned(std::to_string(position), 6) + ". " + Padded(ShownName(pilot.Name) + " ", LongestShownName + 1, '.') +
         " " + RightAligned(std::to_string(pilot.Score), 6) + "  " + pilot.Title;
}

// Room for the board comes out of the name: 5 + 2 + 30 + 1 + 20 + 1 + 6 + 2 + 12 is again 79
// columns.
std::string LeagueRow(std::size_t position, const RankedPilot& pilot) {
  return RightAligned(std::to_string(position), 5) + ". " + Padded(ShownName(pilot.Name, LongestLeagueName) + " ", LongestLeagueName + 1, '.') +
         " " + Padded(ShownName(pilot.Board, BoardWidth), BoardWidth, ' ') + " " + RightAligned(std::to_string(pilot.Score), 6) +
         "  " + pilot.Title;
}

// Builds the bulletin down to the blank line after the rankings; TextBulletin adds the top pilot
// itself, because that line changes colour halfway.
std::vector<BulletinLine> TextLines(const std::vector<RankedPilot>& pilots, const std::string& date, const std::string& league) {
  const std::string game = " Astrolux #1  Frontier Sweeper";
  // The date ends in column 79: with its 10 characters the game's name is padded to 69. The
  // subtraction is unsigned, so the date must not be longer than 79 characters.
  std::vector<BulletinLine> lines = {{DateColour, Padded(game, 79 - date.size(), ' ') + date}, {TitleColour, ""}};
  if (league.empty()) {
    lines.push_back({TitleColour, " Pilot Rankings "});
    lines.push_back({RuleColour, " -------------- "});
  } else {
    lines.push_back({TitleColour, " League Rankings "});
    lines.push_back({RuleColour, " --------------- "});
    lines.push_back({LegendColour, " " + ShownName(league) + " "});
  }
  // These limits repeat those of RankTitle, and HtmlBulletin holds them once more; a changed limit
  // has to be changed in all three places.
  const std::vector<BulletinLine> legend = {
      {LegendColour, ""},
      {LegendColour, " Score Values:    0 -- 1000   GREEN "},
      {LegendColour, "               1001 -- 3000   REGULAR "},
      {LegendColour, "               3001 -- 8000   VETRAN "},
      {LegendColour, "               8001 -> ????   SKYLANCE ACE "},
      {LegendColour, ""},
  };
  lines.insert(lines.end(), legend.begin(), legend.end());
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    const std::size_t position = Position(i, pilots[i]);
    lines.push_back({ListColour, league.empty() ? RankingRow(position, pilots[i]) : LeagueRow(position, pilots[i])});
  }
  lines.push_back({ListColour, ""});
  return lines;
}

// Colours 8 to 15 are the bright forms of 0 to 7: the "1;" makes them bright and the low three
// bits pick the hue. Colour 10 gives 10 & 7 = 2, so code 32 and "1;32", bright green. The "0;" of
// the dark colours is needed to switch off a brightness left by the line before.
std::string AnsiColour(int colour) {
  static constexpr int Codes[8] = {30, 34, 32, 36, 31, 35, 33, 37};  // PC order: blue is 1, red 4
  return "\x1b[" + std::string(colour >= 8 ? "1;" : "0;") + std::to_string(Codes[colour & 7]) + "m";
}

// The top pilot as a text bulletin names him: in a league, with his board.
std::string ShownTopPilot(const std::vector<RankedPilot>& pilots, bool league) {
  // Takes the first entry as the top pilot, so the list must be sorted already and must not be
  // empty; TextBulletin checks for the empty one.
  if (!league) return ShownName(pilots.front().Name);
  return ShownName(pilots.front().Name) + " (" + ShownName(pilots.front().Board) + ")";
}

std::string TopLabel(bool league) { return league ? "    The League's TOP Pilot is: " : "    The UDC's TOP Pilot is: "; }

std::string TextBulletin(bool colour, const std::vector<RankedPilot>& pilots, const std::string& date, const std::string& league) {
  std::string out;
  // Resets the colours, clears the screen and puts the cursor in the top left corner, in that
  // order, so that the cleared screen does not take on an earlier background.
  if (colour) out += "\x1b[0m\x1b[2J\x1b[H";
  // No PC colour is -1, so the first line with text is sure to get its colour sequence.
  int current = -1;
  for (const BulletinLine& line : TextLines(pilots, date, league)) {
    // A sequence goes out when the colour changes on a line that has text. The whole ranking list
    // shares one, and a blank line neither writes a sequence nor changes the colour remembered.
    if (colour && !line.Text.empty() && line.Colour != current) out += AnsiColour(current = line.Colour);
    out += line.Text + "\r\n";
  }
  // A roster nobody has joined yet has no top pilot to name.
  if (!pilots.empty()) {
    if (colour) out += AnsiColour(TopLabelColour);
    out += TopLabel(!league.empty());
    if (colour) out += AnsiColour(TopNameColour);
    out += ShownTopPilot(pilots, !league.empty()) + "\r\n";
  }
  // Gives the reader's terminal its normal colours back, or whatever is shown after the bulletin
  // would stay in the last colour used.
  if (colour) out += "\x1b[0m";
  return out;
}

// Code page 437 to UTF-8, with the characters that mean something to HTML escaped.
std::string Html(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: {
        // A plain char may be signed, and code page 437 characters from 128 up would then arrive
        // as negative numbers; the cast keeps them in 128 to 255.
        const Utf8Glyph glyph = Cp437GlyphUtf8(static_cast<std::uint8_t>(c));
        out.append(glyph.Bytes.data(), glyph.Size);
        break;
      }
    }
  }
  return out;
}

// Names, boards and the league's line go through Html before they enter the page. They are not cut
// as in the text forms, since a table has no fixed line width to keep to.
std::string HtmlBulletin(const std::vector<RankedPilot>& pilots, const std::string& date, const std::string& league) {
  const bool inLeague = !league.empty();
  const std::string title = inLeague ? "League Rankings" : "Pilot Rankings";
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Astrolux #1 Frontier Sweeper: " + title + "</title>\n<style>\n"
      "body { background: #000000; color: #aaaaaa; font-family: monospace; margin: 2em; }\n"
      "h1 { color: #ffffff; font-size: 1.2em; font-weight: normal; margin-bottom: 0; }\n"
      "h1 + p { color: #55ff55; margin-top: 0; }\n"
      ".date { color: #ffff55; }\n"
      ".legend td { color: #00aaaa; padding: 0 1em 0 0; }\n"
      ".ranks th { color: #ffffff; text-align: left; padding: 0 1em 0 0; }\n"
      ".ranks td { color: #ff55ff; padding: 0 1em 0 0; }\n"
      ".ranks td.score { text-align: right; }\n"
      ".top { color: #ffffff; } .top span { color: #55ff55; }\n"
      "</style>\n</head>\n<body>\n"
      "<p class=\"date\">Astrolux #1 Frontier Sweeper, " + date + "</p>\n"
      "<h1>" + title + "</h1>\n<p>" + std::string(title.size(), '-') + "</p>\n" +
      (inLeague ? "<p class=\"league\">" + Html(league) + "</p>\n" : std::string()) +
      "<table class=\"legend\">\n"
      "<tr><td>Score Values:</td><td>0 -- 1000</td><td>GREEN</td></tr>\n"
      "<tr><td></td><td>1001 -- 3000</td><td>REGULAR</td></tr>\n"
      "<tr><td></td><td>3001 -- 8000</td><td>VETRAN</td></tr>\n"
      "<tr><td></td><td>8001 -&gt; ???" "?</td><td>SKYLANCE ACE</td></tr>\n"
      "</table>\n<table class=\"ranks\">\n"
      "<tr><th>Rank</th><th>Pilot</th>" + std::string(inLeague ? "<th>Board</th>" : "") + "<th>Score</th><th>Title</th></tr>\n";
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    // The board's cell must appear under the same condition as its heading above, or the columns
    // would shift.
    out += "<tr><td>" + std::to_string(Position(i, pilots[i])) + "</td><td>" + Html(pilots[i].Name) + "</td>" +
           (inLeague ? "<td>" + Html(pilots[i].Board) + "</td>" : std::string()) + "<td class=\"score\">" +
           std::to_string(pilots[i].Score) + "</td><td>" + pilots[i].Title + "</td></tr>\n";
  }
  out += "</table>\n";
  if (!pilots.empty()) {
    const std::string top = inLeague ? Html(pilots.front().Name) + " (" + Html(pilots.front().Board) + ")"
                                     : Html(pilots.front().Name);
    out += "<p class=\"top\">" + std::string(inLeague ? "The League's" : "The UDC's") + " TOP Pilot is: <span>" +
           top + "</span></p>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace

[[noreturn]] void BulletinFail(const std::string& message) {
  WriteLog("bulletin_error", {{"text", message}});
  std::fprintf(stderr, "%s\n", message.c_str());
  ProgramEnd(1);
}

// The tests run upward and each relies on the ones before it: 1000 is still GREEN, 1001 is
// REGULAR, 8000 is VETRAN and 8001 is SKYLANCE ACE.
std::string RankTitle(int score) {
  if (score < 0) return "";
  if (score <= 1000) return "GREEN";
  if (score <= 3000) return "REGULAR";
  if (score <= 8000) return "VETRAN";
  return "SKYLANCE ACE";
}

std::vector<RankedPilot> RankedPilots(const std::vector<std::string>& names, const std::vector<int>& scores) {
  std::vector<RankedPilot> pilots;
  // Stops at the shorter list, so a name without a score, or a score without a name, makes no
  // entry.
  for (std::size_t i = 0; i < names.size() && i < scores.size(); ++i) {
    // The board stays empty and the position 0, which makes Position number these pilots by their
    // order after the sort.
    pilots.push_back({names[i], scores[i], RankTitle(scores[i]), {}, 0});
  }
  // A plain sort could swap pilots with equal scores from one run to the next build; the stable
  // one keeps 500, 900, 500 as 900, first 500, second 500.
  std::stable_sort(pilots.begin(), pilots.end(), [](const RankedPilot& a, const RankedPilot& b) { return a.Score > b.Score; });
  return pilots;
}

BulletinFormat BulletinFormatFor(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "my.site/rankings" has no extension, while
  // "my.site/top.html" has one.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return BulletinFormat::Unknown;
  const std::string extension = UpperCase(path.substr(dot + 1));
  if (extension == "ANS") return BulletinFormat::Ansi;
  if (extension == "ASC" || extension == "TXT") return BulletinFormat::Text;
  if (extension == "HTML" || extension == "HTM") return BulletinFormat::Html;
  return BulletinFormat::Unknown;
}

std::string BulletinText(BulletinFormat format, const std::vector<RankedPilot>& pilots, const std::string& date,
                         const std::string& league) {
  switch (format) {
    case BulletinFormat::Ansi: return TextBulletin(true, pilots, date, league);
    case BulletinFormat::Text: return TextBulletin(false, pilots, date, league);
    case BulletinFormat::Html: return HtmlBulletin(pilots, date, league);
    case BulletinFormat::Unknown: break;
  }
  // Reached for Unknown, which WriteBulletin has already ruled out through BulletinFormatOrEnd.
  return {};
}

bool BulletinAsked() { return !PlatformParameter("bulletin").empty(); }

BulletinFormat BulletinFormatOrEnd(const std::string& path) {
  const BulletinFormat format = BulletinFormatFor(path);
  // BulletinFail does not return, so a caller that gets a value back has a format that can be
  // written.
  if (format == BulletinFormat::Unknown) BulletinFail("--bulletin= names a file ending in .ans, .asc, .txt or .html: " + path);
  return format;
}

void PublishBulletin(const std::string& path, const std::string& text, std::size_t pilots) {
  // Often in a folder others may write (a web site's), and maybe as root: never through a link.
  if (ReplaceFileAtPath(path, text) != DosOk) BulletinFail("The bulletin cannot be written: " + path);
  WriteLog("bulletin", {{"file", path}, {"pilots", std::to_string(pilots)}});
  ProgramEnd(0);
}

// Runs in place of a call: GameMain enters here before the door is started, and PublishBulletin
// ends the program, so control does not go back to the game.
void WriteBulletin() {
  Session.LocalMode = true;  // no caller whose carrier the lock wait would watch
  // Set up ahead of the first step that can fail, because BulletinFail writes to the log.
  UseConfiguredLog("DOOR.CFG");
  const std::string path = PlatformParameter("bulletin");
  // Settled before the roster is read, so that a wrong file name ends the run without taking up
  // the nodes' lock.
  const BulletinFormat format = BulletinFormatOrEnd(path);
  ReadPilotRecordsShared();
  std::vector<int> scores(Roster.PilotScores.begin(), Roster.PilotScores.end());
  PublishBulletin(path, BulletinText(format, RankedPilots(Roster.PilotNames, scores), Today()), scores.size());
}

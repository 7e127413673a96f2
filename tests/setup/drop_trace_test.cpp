// The drop file in the trace: every reader's file with a secret on each line (or byte) the
// reader has no use for, as BBS programs put the caller's password there. The trace shows
// exactly the lines and fields the reader uses and withholds every other one; no secret
// reaches it, nor the lines past those the reader reads.

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "door/platform/trace.h"
#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/pcboard_sys.h"
#include "tests/support/test_platform.h"

namespace {

struct DropCase {
  const char* Name;
  BbsType Type;
  const char* FileName;
  int Lines;              // in the file: as many as the BBS writes, more than the reader reads
  std::set<int> Used;     // the lines the reader reads (for PCBOARD.SYS: the bytes, from 0)
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.Name; }

// A line the reader uses holds USEDn, every other SECRETn.
std::string TextFile(const DropCase& c) {
  std::string text;
  for (int n = 1; n <= c.Lines; ++n) text += (c.Used.count(n) ? "USED" : "SECRET") + std::to_string(n) + "\r\n";
  return text;
}

// The record: each byte the reader uses an "x", every other one a byte of "SECRET".
std::string Record(const DropCase& c) {
  std::string record;
  for (int at = 0; at < static_cast<int>(PcBoardRecordSize); ++at) record += c.Used.count(at) ? 'x' : "SECRET"[at % 6];
  return record;
}

std::set<int> Range(int from, int to, std::set<int> more = {}) {
  for (int n = from; n <= to; ++n) more.insert(n);
  return more;
}

const DropCase DropCases[] = {
    {"Dorinfo", Rbbs, "DORINFO1.DEF", 14, {4, 5, 7, 8, 10, 11, 12}},
    {"ChainTxt", Wwiv, "CHAIN.TXT", 31, {2, 11, 14, 15, 16, 20, 21, 22, 23}},
    {"InfoBbs", Phoenix, "INFO.BBS", 9, {1, 2, 3, 4, 5, 7, 8}},
    {"CallinfoBbs", Wildcat, "CALLINFO.BBS", 33, {1, 4, 5, 6, 28, 29, 31}},
    {"DoorSys", DoorSys, "DOOR.SYS", 52, {1, 5, 10, 15, 19, 20}},
    {"SfdoorsDat", Spitfire, "SFDOORS.DAT", 13, {2, 5, 6, 7, 10, 11}},
    {"JumperDat", TwoAm, "JUMPER.DAT", 17, {5, 6, 8, 9, 10, 15, 16}},
    {"Door32Sys", Door32, "DOOR32.SYS", 11, {2, 3, 4, 6, 7, 8, 9, 10, 11}},
    {"PcBoard12", PcBoard12, "PCBOARD.SYS", 0, Range(72, 83, Range(14, 38, {10, 11, 57}))},
    {"PcBoard14", PcBoard14, "PCBOARD.SYS", 0, Range(84, 110, Range(25, 39, Range(13, 17, {11, 125})))},
};

std::string ReadTrace(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text after "drop NAME " of each drop record (the name is the reader's, in its case).
std::vector<std::string> DropRecords(const std::string& trace) {
  std::vector<std::string> records;
  const std::string mark = " drop ";
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    const std::size_t name = at + mark.size();
    records.push_back(line.substr(line.find(' ', name) + 1));
  }
  return records;
}

class DropTrace : public SessionTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTrace, ShowsTheLinesTheReaderUsesAndWithholdsEveryOther) {
  const DropCase& c = GetParam();
  const bool record = c.Lines == 0;
  WriteFile(c.FileName, record ? Record(c) : TextFile(c));
  SetConfigurationDefaults();
  Session.BbsType = c.Type;
  Session.NodeNumber = 1;
  TraceStart(TraceCall);
  std::string failure;
  ASSERT_TRUE(TraceOpen((Directory() / "trace").string(), failure)) << failure;
  ASSERT_EQ(RunPiece(LoadDropFile), 0) << ScreenText();  // the program's end stops the trace

  const std::string trace = ReadTrace(Directory() / "trace");
  EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;
  std::string expected;
  if (record) {
    for (int from = 0; from < static_cast<int>(PcBoardRecordSize);) {
      int to = from;
      while (to + 1 < static_cast<int>(PcBoardRecordSize) && c.Used.count(to + 1) == c.Used.count(from)) ++to;
      expected += "bytes " + std::to_string(from) + "-" + std::to_string(to) + " " +
                  (c.Used.count(from) ? "\"" + std::string(static_cast<std::size_t>(to - from + 1), 'x') + "\"" : "withheld") + "\n";
      from = to + 1;
    }
  } else {
    const int read = *c.Used.rbegin();  // every reader stops at the last line it uses
    for (int n = 1; n <= read; ++n) {
      expected += "line " + std::to_string(n) + " " + (c.Used.count(n) ? "\"USED" + std::to_string(n) + "\"" : "withheld") + "\n";
    }
    expected += "is not read past line " + std::to_string(read) + "\n";
  }
  std::string shown;
  for (const std::string& line : DropRecords(trace)) shown += line + "\n";
  EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, DropTrace, ::testing::ValuesIn(DropCases),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace

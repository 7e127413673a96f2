// The trace of the built program: a short call on the caller's pty (title, base menu, quit)
// traced by --trace=FILE holds the drop file with every line the reader does not use
// withheld (the password Synchronet writes on DOOR.SYS line 14 among them), the settings,
// the caller's keys and the door's bytes in the order they crossed the line; the same call
// through the door's own UART driver, traced by the environment for every node, lists the
// port accesses and interrupts among the line's bytes, in order.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// DOOR.SYS as Synchronet writes its 52 lines, the caller's password on line 14.
std::string SynchronetDoorSys() {
  std::string text;
  for (int line = 1; line <= 52; ++line) {
    switch (line) {
      case 1: text += "COM1:"; break;
      case 2: case 5: text += "38400"; break;
      case 10: text += "John Smith"; break;
      case 14: text += "SECRETPW"; break;
      case 15: text += "50"; break;
      case 19: text += "60"; break;
      case 20: text += "GR"; break;
      default: text += "Y"; break;
    }
    text += "\r\n";
  }
  return text;
}

struct Record {
  std::string What;
  std::string Text;
};

// "HH:MM:SS.uuuuuu WHAT TEXT" lines, the time checked and left out.
std::vector<Record> ReadTrace(const fs::path& file) {
  std::vector<Record> records;
  for (const std::string& line : Lines(ReadFile(file))) {
    EXPECT_TRUE(line.size() > 16 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[15] == ' ') << line;
    const std::size_t blank = line.find(' ', 16);
    records.push_back({line.substr(16, blank - 16), blank == std::string::npos ? "" : line.substr(blank + 1)});
  }
  return records;
}

// The index of the first record from `from` on whose kind is `what` and whose text holds
// `part`; the size when there is none.
std::size_t Find(const std::vector<Record>& records, const std::string& what, const std::string& part,
                 std::size_t from = 0) {
  for (std::size_t i = from; i < records.size(); ++i) {
    if (records[i].What == what && records[i].Text.find(part) != std::string::npos) return i;
  }
  return records.size();
}

unsigned Mode(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class CallTrace : public TempDirectoryTest<> {
 protected:
  CallTrace() : TempDirectoryTest("astrolux-trace") {}

  // Title, base menu, quit, the rankings declined; the door ends with exit code 0.
  void ShortCall(const std::vector<std::string>& command, const std::vector<std::string>& environment = {}) {
    PtyTerminal caller(24, 80);
    caller.SpeakCp437();
    ASSERT_TRUE(caller.Start(command, Directory, environment));
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    caller.SendKeys(" ");
    ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
    ASSERT_NO_FATAL_FAILURE(QuitAtTheBaseMenu(caller, caller));
  }
};

TEST_F(CallTrace, AShortCallHoldsTheDropFileWithheldButForItsUsedLinesThenTheKeysAndBytesInOrder) {
  InstallGameWithConfig(Directory, ShippedConfigFor("DOORSYS"));
  const fs::path node = Directory / "node1";
  fs::create_directory(node);
  WriteFile(node / "DOOR.SYS", SynchronetDoorSys());
  const fs::path file = Directory / "call.trace";
  ASSERT_NO_FATAL_FAILURE(ShortCall({ASTROLUX_BINARY, "/P" + node.string(), "--trace=" + file.string()}));

  EXPECT_EQ(Mode(file), 0600u);
  const std::string whole = ReadFile(file);
  EXPECT_EQ(whole.find("SECRETPW"), std::string::npos) << "the caller's password reached the trace";
  const std::vector<Record> trace = ReadTrace(file);
  ASSERT_FALSE(trace.empty());

  std::string drop;
  for (const Record& record : trace) {
    if (record.What == "drop") drop += record.Text + "\n";
  }
  std::string expected;
  const std::vector<std::pair<int, std::string>> used = {{1, "COM1:"}, {5, "38400"}, {10, "John Smith"},
                                                         {15, "50"}, {19, "60"}, {20, "GR"}};
  for (int line = 1; line <= 20; ++line) {
    const auto shown = std::find_if(used.begin(), used.end(), [&](const auto& u) { return u.first == line; });
    expected += "DOOR.SYS line " + std::to_string(line) + " " +
                (shown != used.end() ? "\"" + shown->second + "\"" : "withheld") + "\n";
  }
  expected += "DOOR.SYS is not read past line 20\n";
  EXPECT_EQ(drop, expected);

  EXPECT_LT(Find(trace, "setting", "BBSTYPE \"DOORSYS\""), trace.size());
  EXPECT_LT(Find(trace, "setting", "line \"stdio\""), trace.size());
  const std::size_t start = Find(trace, "log", "event=start");
  const std::size_t title = Find(trace, "out", "Press a Key");
  const std::size_t space = Find(trace, "in", "\" \"", title);
  const std::size_t menu = Find(trace, "out", " --> ", space);
  const std::size_t quit = Find(trace, "in", "\"q\"", menu);
  const std::size_t question = Find(trace, "out", "List Pilot Rankings", quit);
  const std::size_t no = Find(trace, "in", "\"n\"", question);
  const std::size_t farewell = Find(trace, "out", "Thanks for Playing", no);
  const std::size_t end = Find(trace, "log", "event=end", farewell);
  EXPECT_LT(start, title);
  EXPECT_LT(end, trace.size()) << whole;
  EXPECT_LT(Find(trace, "out", "<SGR"), trace.size()) << "the door's colours named";
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2].What + " " + trace[trace.size() - 2].Text, "exit code 0");
  EXPECT_EQ(trace.back().What, "stop");
}

TEST_F(CallTrace, TheEnvironmentTracesEveryNodeIntoItsOwnFileWithThePortAccessesAmongTheLineBytes) {
  InstallGame(Directory, "INTERNAL", DoorSys("38400"));
  const fs::path prefix = Directory / "trace";
  ASSERT_NO_FATAL_FAILURE(ShortCall({ASTROLUX_BINARY, "/N3"},
                                    {"ASTROLUX_TRACE=" + prefix.string(), "ASTROLUX_TRACE_MACHINE=1"}));

  const fs::path file = prefix.string() + ".3";
  ASSERT_TRUE(fs::exists(file)) << "no trace for node 3";
  EXPECT_EQ(Mode(file), 0600u);
  const std::vector<Record> trace = ReadTrace(file);
  // The driver programs COM1, its interrupt brings the caller's key, and the key's byte is
  // read from the receive register after the line has read it from the caller.
  const std::size_t programmed = Find(trace, "port", "out 3FB 83");  // DLAB set for the divisor
  const std::size_t title = Find(trace, "out", "Press a Key");
  const std::size_t sentByte = Find(trace, "port", "out 3F8 ", programmed);
  const std::size_t key = Find(trace, "in", "\" \"", title);
  const std::size_t irq = Find(trace, "irq", "4", key);
  const std::size_t received = Find(trace, "port", "in 3F8 20", irq);
  EXPECT_LT(programmed, sentByte);
  EXPECT_LT(sentByte, title) << "the chip was written before the line sent";
  EXPECT_LT(received, trace.size()) << "no interrupt and read of the key after the line brought it";
  EXPECT_LT(Find(trace, "port", "out 020 20", irq), trace.size()) << "the handler's end of interrupt";
}

}  // namespace

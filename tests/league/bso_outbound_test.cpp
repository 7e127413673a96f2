// The mailer's outbound as the league writes it: where a destination's flow file and busy
// flag are, and the hold flow file that keeps one ranking for a member while every other
// line in it (the board's other mail, the lines the mailer marked as sent) stays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "league/bso_outbound.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;

namespace {

TEST(BsoOutbound, NamesTheFlowFileAndFlagOfADestinationInItsZonesOutbound) {
  struct Case {
    FtnAddress To;
    Flavour How;
    const char* Flow;
    const char* Busy;
  } cases[] = {
      {{21, 1, 100}, Flavour::Normal, "/spool/outb/00010064.flo", "/spool/outb/00010064.bsy"},
      {{21, 4660, 65535}, Flavour::Hold, "/spool/outb/1234ffff.hlo", "/spool/outb/1234ffff.bsy"},
      {{2, 5020, 1}, Flavour::Normal, "/spool/outb.002/139c0001.flo", "/spool/outb.002/139c0001.bsy"},
      {{300, 1, 2}, Flavour::Hold, "/spool/outb.12c/00010002.hlo", "/spool/outb.12c/00010002.bsy"},
  };
  for (const Case& c : cases) {
    const std::string outbound = ZoneOutbound("/spool/outb/", 21, c.To);
    EXPECT_EQ(FlowFile(outbound, c.To, c.How), c.Flow);
    EXPECT_EQ(BusyFlag(outbound, c.To), c.Busy);
  }
}

TEST(BsoOutbound, TheHoldFlowFileKeepsOneRankingAndEveryOtherLine) {
  const fs::path dir = NewTempDirectory("astrolux-bso");
  ASSERT_FALSE(dir.empty());
  const fs::path outbox = dir / "OUTBOX";
  fs::create_directories(outbox);
  WriteFile(outbox / "01000001.AXL", "old");
  const std::string flow = (dir / "00010065.hlo").string();
  WriteFile(flow, "^" + (outbox / "01000001.AXL").string() + "\n#/spool/mail/echo.zip\n~/spool/sent.pkt\n");
  WriteFile(outbox / "01000002.AXL", "new");
  ASSERT_TRUE(ReplaceInFlow(flow, outbox.string(), (outbox / "01000002.AXL").string()));
  EXPECT_EQ(ReadFile(flow), "#/spool/mail/echo.zip\n~/spool/sent.pkt\n^" + (outbox / "01000002.AXL").string() + "\n");
  EXPECT_FALSE(fs::exists(outbox / "01000001.AXL")) << "the unsent older ranking goes";
  EXPECT_TRUE(fs::exists(outbox / "01000002.AXL"));
  fs::remove_all(dir);
}

// The flow file lies in a folder the mailer and its other programs share: a line that only
// begins like one of the league's names its file elsewhere, and neither it nor that file goes.
TEST(BsoOutbound, OnlyALeaguePacketOfTheFolderGoesWithItsLine) {
  const fs::path dir = NewTempDirectory("astrolux-bso");
  ASSERT_FALSE(dir.empty());
  const fs::path outbox = dir / "OUTBOX";
  fs::create_directories(outbox / "sub");
  WriteFile(dir / "DOOR.CFG", "kept");
  WriteFile(outbox / "sub" / "01000001.AXL", "kept");
  WriteFile(outbox / "notes.txt", "kept");
  const std::string others = "^" + (outbox / ".." / "DOOR.CFG").string() + "\n^" +
                             (outbox / "sub" / "01000001.AXL").string() + "\n^" + (outbox / "notes.txt").string() + "\n";
  const std::string flow = (dir / "00010065.hlo").string();
  WriteFile(flow, others);
  WriteFile(outbox / "01000002.AXL", "new");
  ASSERT_TRUE(ReplaceInFlow(flow, outbox.string(), (outbox / "01000002.AXL").string()));
  EXPECT_EQ(ReadFile(flow), others + "^" + (outbox / "01000002.AXL").string() + "\n");
  for (const fs::path& file : {dir / "DOOR.CFG", outbox / "sub" / "01000001.AXL", outbox / "notes.txt"}) {
    EXPECT_EQ(ReadFile(file), "kept") << file;
  }
  fs::remove_all(dir);
}

// What else may stand at a flow file's name in the shared outbound: a link is never written
// through, and a FIFO (here with a reader, so an append to it would not block) is no flow
// file. Either way the line is not added and the export says so.
TEST(BsoOutbound, ALineIsAddedOnlyToAFlowFileThatIsAFile) {
  const fs::path dir = NewTempDirectory("astrolux-bso");
  ASSERT_FALSE(dir.empty());
  WriteFile(dir / "victim", "kept");
  fs::create_symlink(dir / "victim", dir / "00010064.flo");
  EXPECT_FALSE(AddToFlow((dir / "00010064.flo").string(), "/spool/01000001.AXL"));
  EXPECT_EQ(ReadFile(dir / "victim"), "kept");

  const fs::path fifo = dir / "00010065.flo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(AddToFlow(fifo.string(), "/spool/01000001.AXL"));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "a line went into the FIFO";
  ::close(reader);
  fs::remove_all(dir);
}

TEST(BsoOutbound, ABusyFlagIsTakenOnlyWhenFreeAndGoesWithItsHolder) {
  const fs::path dir = NewTempDirectory("astrolux-bso");
  ASSERT_FALSE(dir.empty());
  const std::string flag = (dir / "00010064.bsy").string();
  {
    const NodeBusy first(flag, 0);
    ASSERT_TRUE(first.Held());
    const NodeBusy second(flag, 0);
    EXPECT_FALSE(second.Held()) << "a flag already there is never taken over";
    EXPECT_TRUE(fs::exists(flag));
  }
  EXPECT_FALSE(fs::exists(flag));
  fs::remove_all(dir);
}

}  // namespace

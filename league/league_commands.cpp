/*
 * Runs one league command and ends the program. Members export their pilots to the hub as signed
 * snapshots, the hub merges these into one ranking and queues a copy for its members, and an
 * import stores that copy for the bulletin. Export, merge and import read the settings first, then
 * take the lock, and load the state only under it, because the state carries the season, the last
 * sequence sent and the last one seen from each sender. For incoming packets the content is stored
 * first, the sequence next, and the packet is removed last, so an interrupted run can be repeated.
 */
#include "league/league_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "session/door_session.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "game/pilot_roster.h"
#include "setup/configuration.h"
#include "league/bso_outbound.h"
#include "league/league_bulletin.h"
#include "league/league_clock.h"
#include "league/league_inbound.h"
#include "league/league_keys.h"
#include "league/league_log.h"
#include "league/league_ranking.h"
#include "league/league_settings.h"
#include "league/league_store.h"

namespace {

// Must not return: callers dereference an optional right after the check that leads here.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  ProgramEnd(1);
}

void Say(const std::string& message) {
  std::printf("%s\n", message.c_str());
  // Flushed at once, since output to a file or pipe is otherwise held back in a buffer.
  std::fflush(stdout);
}

// A missing settings file and a faulty one end with different messages; a caller that gets a value
// back has complete settings.
LeagueSettings Settings() {
  if (!LeagueConfigured()) Fail(std::string("No ") + LeagueSettingsFile + " in this directory: this board is in no league.");
  LeagueSettingsRead read = ReadLeagueSettings();
  if (!read.Settings) Fail(read.Error + " (nothing was done)");
  return *read.Settings;
}

SecretKey Key(const LeagueSettings& settings) {
  std::string error;
  const auto key = ReadSecretKey(settings.SecretKey, error);
  if (!key) Fail(error);
  return *key;
}

// The league's lock, held for the whole command.
class LeagueLock {
 public:
  // Both failures end the program, so a LeagueLock that exists holds the lock until its scope
  // closes.
  LeagueLock() {
    if (!MakeLeagueFolders()) Fail("The league's folder cannot be made in the game directory.");
    if (FileLockAcquire(lock_, LeagueLockFile) != DosOk) Fail("Another league command holds the league's lock.");
  }
  ~LeagueLock() { FileLockRelease(lock_); }
  // A copy would release the same lock a second time, while the first holder still counts on it.
  LeagueLock(const LeagueLock&) = delete;
  LeagueLock& operator=(const LeagueLock&) = delete;

 private:
  FileLock lock_;
};

// Damage ends the command instead of counting as an empty state, which would forget the season and
// the sequences already seen.
LeagueState State() {
  const auto state = ReadLeagueState();
  if (!state) Fail(std::string(LeagueStateFile) + " is damaged: nothing was done.");
  return *state;
}

void SaveState(const LeagueState& state) {
  if (!WriteLeagueState(state)) Fail(std::string(LeagueStateFile) + " cannot be written.");
}

// The board's pilots as its score files hold them, read under the nodes' lock: a name
// listed twice counts once, with its later score, as in the game; names as the game shows
// them (never a control byte), within the packet's bounds.
std::vector<SnapshotPilot> OwnPilots() {
  ReadPilotRecordsShared();
  std::vector<SnapshotPilot> pilots;
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < Roster.PilotNames.size(); ++i) {
    // The name is cut first and cleaned after, so two roster names that differ only beyond the cut
    // end up as one pilot.
    const std::string name = PrintableName(Roster.PilotNames[i].substr(0, LongestPilotName));
    if (name.empty()) continue;
    // The map gives a name's place in the list, so a repeated name overwrites the score there and
    // keeps its first position.
    const auto [found, added] = at.try_emplace(name, pilots.size());
    if (added) pilots.push_back({name, Roster.PilotScores[i]});
    else pilots[found->second].Score = Roster.PilotScores[i];
  }
  // Too many pilots for one packet: the lowest scores are dropped, and equal scores at the edge
  // are decided by roster order, as the sort is stable. A list that fits stays in roster order.
  if (pilots.size() > MostPacketRecords) {
    std::stable_sort(pilots.begin(), pilots.end(), [](const SnapshotPilot& a, const SnapshotPilot& b) { return a.Score > b.Score; });
    pilots.resize(MostPacketRecords);
  }
  return pilots;
}

// The next sequences of this board: from the clock's milliseconds, or one more than the last
// one used when that is larger (a clock set back, a board restored from a backup), never
// one whose file name is still waiting to go. Stored before any packet carries them.
std::vector<std::uint64_t> NextSequences(LeagueState& state, int number, std::size_t count) {
  std::vector<std::uint64_t> sequences;
  // With the clock at 1000 and LastSent at 1500 the search starts at 1501; with the clock at 2000
  // it starts at 2000.
  std::uint64_t sequence = std::max<std::uint64_t>(LeagueClockMs(), state.LastSent + 1);
  for (; sequences.size() < count; ++sequence) {
    const std::string name = std::string(LeagueOutboxFolder) + "/" + PacketFileName(number, sequence);
    if (!std::filesystem::exists(HostPath(name))) sequences.push_back(sequence);
  }
  // The numbers rise, so the last is the highest. With a count of 0, as on a hub without members,
  // there is no last element to read and LastSent stays.
  if (count > 0) state.LastSent = sequences.back();
  // A run that fails after this leaves a gap in the sequences, which is harmless; saving later
  // could give one number to two packets.
  SaveState(state);
  return sequences;
}

// A member may have adopted a season from the hub before its own settings name it: settings at 2
// and state at 3 give 3.
std::uint32_t SeasonInForce(const LeagueSettings& settings, const LeagueState& state) {
  return std::max(settings.Season, state.Season);
}

// Signs the packet and writes it into the league's outbox; gives its full path.
std::string WritePacket(const LeaguePacket& packet, int number, const SecretKey& key) {
  const std::string name = std::string(LeagueOutboxFolder) + "/" + PacketFileName(number, packet.Sequence);
  if (!WriteLeagueFile(name, SignedPacket(packet, key))) Fail("The packet cannot be written: " + name);
  // The path goes into a flow file that the mailer reads from its own directory, so a relative one
  // would not lead back here.
  return std::filesystem::absolute(HostPath(name)).string();
}

std::string OwnZoneOutbound(const LeagueSettings& settings, const FtnAddress& to) {
  return ZoneOutbound(settings.Outbound, settings.Address.Zone, to);
}

// Sends this member's pilots to the hub. The packet is written to the outbox before the busy flag
// is asked for, so each failure after that has to remove the file again, or it would stay there
// with no flow file naming it.
void Export() {
  const LeagueSettings settings = Settings();
  if (settings.IsHub()) Fail("--league-export runs on a member: the hub's own pilots are ranked by --league-merge.");
  const SecretKey key = Key(settings);
  const LeagueLock lock;
  LeagueState state = State();
  LeaguePacket packet;
  packet.Kind = PacketKind::Snapshot;
  packet.League = static_cast<std::uint16_t>(settings.League);
  packet.Season = SeasonInForce(settings, state);
  packet.Sender = settings.Address;
  packet.Destination = settings.Hub;
  packet.Pilots = OwnPilots();
  // This also saves the state, so the number is spent even if the export fails further on.
  packet.Sequence = NextSequences(state, settings.Number, 1).front();
  packet.MadeUtc = LeagueNowUtc();
  const std::string path = WritePacket(packet, settings.Number, key);
  const std::string outbound = OwnZoneOutbound(settings, settings.Hub);
  // The flag is held to the end of the function and so covers the change to the flow file, which
  // the mailer may also be working on.
  const NodeBusy busy(BusyFlag(outbound, settings.Hub), settings.BusyWaitSeconds);
  if (!busy.Held()) {
    std::filesystem::remove(path);
    Fail("The mailer holds " + BusyFlag(outbound, settings.Hub) + " for more than " +
         std::to_string(settings.BusyWaitSeconds) + " seconds: nothing was sent; run the export again later.");
  }
  if (!AddToFlow(FlowFile(outbound, settings.Hub, Flavour::Normal), path)) {
    std::filesystem::remove(path);
    Fail("The flow file in " + outbound + " cannot be written: nothing was sent.");
  }
  Say("League export: " + std::to_string(packet.Pilots.size()) + " pilots for the hub " + FtnAddressText(settings.Hub) +
      " in " + std::filesystem::path(path).filename().string() + ".");
}

// An inbound that cannot be read ends the command, while one without packets gives an empty list
// and the command goes on.
std::vector<InboundPacket> Inbound(const LeagueSettings& settings) {
  std::vector<InboundPacket> packets;
  std::string error;
  if (!ListInboundPackets(settings.Inbound, packets, error)) Fail(error);
  return packets;
}

// A new season on the hub: every board's league scores count from its newest snapshot. The
// league's first season counts the scores the boards have.
void StartSeason(const LeagueSettings& settings, LeagueState& state, const std::vector<SnapshotPilot>& own) {
  // Season 0 in the state means that none has begun here. No baseline is written in this case,
  // which is what lets existing scores count.
  if (state.Season == 0) {
    state.Season = settings.Season;
    SaveState(state);
    return;
  }
  // All baselines are written before the new season is saved. If one fails, the state still has
  // the old season, and the next merge starts the season again from the first board.
  if (!WriteBaseline(settings.Address, own)) Fail("The season's start cannot be written.");
  for (const LeagueMember& member : settings.Members) {
    const auto snapshot = ReadBoardSnapshot(member.Address);
    // A member with no snapshot yet gets an empty baseline, which replaces the one the season
    // before may have left.
    if (!WriteBaseline(member.Address, snapshot ? snapshot->Pilots : std::vector<SnapshotPilot>{})) {
      Fail("The season's start cannot be written.");
    }
  }
  state.Season = settings.Season;
  SaveState(state);
  LeagueReport({"league_season", {{"season", std::to_string(settings.Season)}, {"how", "begins"}},
                "League: season " + std::to_string(settings.Season) + " begins."});
}

// Takes the members' snapshots from the inbound; gives how many were taken. A board's
// newest is kept, then the sequences taken, and only then do the packets go.
int TakeSnapshots(const LeagueSettings& settings, LeagueState& state) {
  // Merge has brought the state's season level with the settings by now, so packets are checked
  // against the season being ranked.
  PacketExpectation expect{PacketKind::Snapshot, static_cast<std::uint16_t>(settings.League), settings.Address,
                           state.Season, LeagueNowUtc(), {}};
  for (const LeagueMember& member : settings.Members) expect.Senders.push_back({member.Address, member.Key, state.SeenFrom(member.Address)});
  std::vector<InboundPacket> taken;
  std::vector<LeaguePacket> newest;  // one per board
  for (InboundPacket& packet : Inbound(settings)) {
    PacketRead read = ReadPacket(packet.Bytes, expect);
    if (read.Refusal != PacketRefusal::Accepted) {
      RefusePacket(packet, RefusalText(read.Refusal));
      continue;
    }
    // Raised in memory at once, so that a second packet from the same board in this run is checked
    // against the one just accepted and not against the stored number.
    for (KnownSender& sender : expect.Senders) {
      if (sender.Address == read.Packet.Sender) sender.LastSequence = read.Packet.Sequence;
    }
    // The inbound list is sorted by sequence within a sender, so a later accepted packet is the
    // newer one and replaces the earlier. Of sequences 10 and 11 only 11 is written.
    const auto same = std::find_if(newest.begin(), newest.end(), [&](const LeaguePacket& p) { return p.Sender == read.Packet.Sender; });
    if (same != newest.end()) *same = std::move(read.Packet);
    else newest.push_back(std::move(read.Packet));
    // Removal needs just the path, so the bytes need not stay in memory for the rest of the run.
    packet.Bytes.clear();
    taken.push_back(std::move(packet));
  }
  // A failure in this loop leaves the saved state and every packet as they were, so the next merge
  // reads them all again. Were the packets removed first, a failed write would lose the scores.
  for (const LeaguePacket& p : newest) {
    if (!WriteBoardSnapshot(p.Sender, {p.Sequence, p.MadeUtc, p.Season, p.Pilots})) {
      Fail("A board's snapshot cannot be written: nothing more was done.");
    }
    state.SetSeen(p.Sender, p.Sequence);
  }
  SaveState(state);
  for (const InboundPacket& packet : taken) TakePacket(packet);
  // Counts packets and not boards: two snapshots from one member make 2.
  return static_cast<int>(taken.size());
}

// The hub has no packet of its own, so its entry is made up with sequence 0 and the present time.
// A member that has not sent a snapshot is left out of the ranking.
std::vector<BoardStanding> Standings(const LeagueSettings& settings, const std::vector<SnapshotPilot>& own) {
  std::vector<BoardStanding> boards;
  boards.push_back({settings.Number, settings.Name, {0, LeagueNowUtc(), settings.Season, own}, ReadBaseline(settings.Address)});
  for (const LeagueMember& member : settings.Members) {
    if (const auto snapshot = ReadBoardSnapshot(member.Address)) {
      boards.push_back({member.Number, member.Name, *snapshot, ReadBaseline(member.Address)});
    }
  }
  return boards;
}

// Queues a member's ranking under the hold flow file, so the member fetches it when it
// polls; an older one it has not fetched yet goes.
bool QueueRanking(const LeagueSettings& settings, std::uint64_t sequence, const LeagueRanking& whole,
                  const LeagueMember& member, const SecretKey& key) {
  LeaguePacket packet = RankingPacket(RankingFor(whole, member.Number));
  packet.Sender = settings.Address;
  packet.Destination = member.Address;
  packet.Sequence = sequence;
  const std::string outbound = OwnZoneOutbound(settings, member.Address);
  // Here the flag comes before the packet is written, unlike in Export, so a busy mailer leaves no
  // file to clean up.
  const NodeBusy busy(BusyFlag(outbound, member.Address), settings.BusyWaitSeconds);
  if (!busy.Held()) {
    LeagueReport({"league_busy", {{"flag", BusyFlag(outbound, member.Address)}, {"member", member.Name}},
                  "League: the mailer holds " + BusyFlag(outbound, member.Address) + ": no ranking for " + member.Name +
                      " this time."});
    // Only this member goes without; returning false instead of failing lets Merge carry on with
    // the others.
    return false;
  }
  const std::string path = WritePacket(packet, settings.Number, key);
  const std::string outbox = std::filesystem::absolute(HostPath(LeagueOutboxFolder)).string();
  if (!ReplaceInFlow(FlowFile(outbound, member.Address, Flavour::Hold), outbox, path)) {
    std::filesystem::remove(path);
    LeagueReport({"league_flow_error", {{"member", member.Name}},
                  "League: the hold flow file for " + member.Name + " cannot be written."});
    return false;
  }
  return true;
}

// The order matters: the season is settled, then snapshots are taken, then the ranking is built
// and stored, and only then do packets go out.
void Merge() {
  const LeagueSettings settings = Settings();
  if (!settings.IsHub()) Fail("--league-merge runs on the hub: this board's ADDRESS is not the HUB.");
  const SecretKey key = Key(settings);
  const LeagueLock lock;
  LeagueState state = State();
  if (settings.Season < state.Season) {
    Fail("SEASON " + std::to_string(settings.Season) + " is older than the season in force, " +
         std::to_string(state.Season) + ": a season never goes back. Nothing was done.");
  }
  // Read once and used for both the baseline and the standings, so the hub's scores cannot change
  // between the two when a season starts.
  const std::vector<SnapshotPilot> own = OwnPilots();
  // Must come before TakeSnapshots: the baselines then rest on snapshots from earlier merges, and
  // scores still waiting in the inbound come on top of them.
  if (settings.Season > state.Season) StartSeason(settings, state, own);
  const int taken = TakeSnapshots(settings, state);
  LeagueRanking whole = BuildRanking(Standings(settings, own), LeagueNowUtc(), settings.StaleDays, settings.DropDays);
  whole.League = static_cast<std::uint16_t>(settings.League);
  whole.Season = state.Season;
  // The hub's own copy is stored before any is queued, so trouble with a member's flow file does
  // not cost the hub its bulletin.
  if (!WriteStoredRanking(RankingFor(whole, settings.Number))) Fail("The league ranking cannot be written.");
  int queued = 0;
  // One number per member in a single save, matched by index below. A member that is skipped
  // leaves its number unused.
  const std::vector<std::uint64_t> sequences = NextSequences(state, settings.Number, settings.Members.size());
  for (std::size_t i = 0; i < settings.Members.size(); ++i) {
    queued += QueueRanking(settings, sequences[i], whole, settings.Members[i], key) ? 1 : 0;
  }
  Say("League merge: " + std::to_string(taken) + " snapshots taken, " + std::to_string(whole.Rows.size()) +
      " pilots of " + std::to_string(whole.Boards.size()) + " boards ranked, " + std::to_string(queued) +
      " rankings queued.");
}

// Takes rankings from the hub one at a time, each one stored, recorded and removed before the next
// is read, so a failure part way keeps what was already done.
void Import() {
  const LeagueSettings settings = Settings();
  if (settings.IsHub()) Fail("--league-import runs on a member: the hub keeps its ranking with --league-merge.");
  const LeagueLock lock;
  LeagueState state = State();
  // The hub is the sole sender expected; its sequence of 0 is filled in from the state before each
  // read.
  PacketExpectation expect{PacketKind::Ranking, static_cast<std::uint16_t>(settings.League), settings.Address,
                           SeasonInForce(settings, state), LeagueNowUtc(), {{settings.Hub, *settings.HubKey, 0}}};
  int taken = 0;
  for (const InboundPacket& packet : Inbound(settings)) {
    // Both values are renewed in each round, since the packet accepted before may have raised the
    // sequence and the season.
    expect.Senders[0].LastSequence = state.SeenFrom(settings.Hub);
    expect.Season = SeasonInForce(settings, state);
    const PacketRead read = ReadPacket(packet.Bytes, expect);
    if (read.Refusal != PacketRefusal::Accepted) {
      RefusePacket(packet, RefusalText(read.Refusal));
      continue;
    }
    if (!WriteStoredRanking(RankingOf(read.Packet))) Fail("The league ranking cannot be written: nothing more was done.");
    // Reported only when the hub is ahead of both: with settings at 3 and state at 2, a packet of
    // season 3 brings nothing the settings did not name.
    if (read.Packet.Season > state.Season && read.Packet.Season > settings.Season) {
      LeagueReport({"league_season", {{"season", std::to_string(read.Packet.Season)}, {"how", "adopted"}},
                    "League: season " + std::to_string(read.Packet.Season) + " adopted from the hub."});
    }
    state.Season = std::max(state.Season, read.Packet.Season);
    state.SetSeen(settings.Hub, read.Packet.Sequence);
    SaveState(state);
    TakePacket(packet);
    ++taken;
  }
  Say("League import: " + std::to_string(taken) + (taken == 1 ? " ranking" : " rankings") + " taken.");
}

// Needs no league settings, so a board can make its key before it has joined a league.
void KeyGen(const std::string& path) {
  std::string error;
  const auto publicKey = MakeKeyFile(path, error);
  if (!publicKey) Fail(error);
  Say("The secret key is in " + path + " (keep it to yourself).");
  Say("This board's public key, for the coordinator (or, from the hub, for each member's HUBKEY):");
  Say(*publicKey);
}

}  // namespace

// A plain --league counts only beside --bulletin=, and that is looked up first so the two may come
// in either order.
bool LeagueCommandAsked(const std::vector<std::string>& arguments) {
  const auto has = [&](auto match) { return std::any_of(arguments.begin(), arguments.end(), match); };
  const bool bulletin = has([](const std::string& a) { return a.rfind("--bulletin=", 0) == 0; });
  return has([&](const std::string& a) {
    return a == "--league-export" || a == "--league-merge" || a == "--league-import" ||
           a.rfind("--league-keygen=", 0) == 0 || (bulletin && a == "--league");
  });
}

void RunLeagueCommand() {
  Session.LocalMode = true;  // no caller whose carrier a lock wait would watch
  // Set up before any command runs, because refused packets and new seasons are reported while it
  // works.
  UseConfiguredLog("DOOR.CFG");
  const std::string keygen = PlatformParameter("league-keygen");
  // The first match wins, in this order. The last branch takes whatever is left as the bulletin,
  // so this expects LeagueCommandAsked to have said yes.
  if (!keygen.empty()) KeyGen(keygen);
  else if (DoorParameterGiven("--league-export")) Export();
  else if (DoorParameterGiven("--league-merge")) Merge();
  else if (DoorParameterGiven("--league-import")) Import();
  else WriteLeagueBulletin(PlatformParameter("bulletin"));
  // Reached only by a command that returned; failures have already ended the program with 1.
  ProgramEnd(0);
}

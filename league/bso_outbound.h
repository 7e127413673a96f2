#pragma once
// The mailer's outbound in the BinkleyTerm style (BSO): a file is sent by a line naming it
// in the flow file of its destination (NNNNnnnn.flo, net and node in hexadecimal; .hlo to
// hold it until that node calls), in the outbound of the board's own zone or outbound.ZZZ
// for another. While a mailer works on a node it holds the node's NNNNnnnn.bsy flag; the
// league takes the flag itself (an exclusive create) before it touches a flow file.

#include <optional>
#include <string>

#include "league/ftn_address.h"

enum class Flavour { Normal, Hold };

// The outbound folder for a destination, and its flow file and busy flag there.
std::string ZoneOutbound(const std::string& outbound, std::uint16_t ownZone, const FtnAddress& destination);
std::string FlowFile(const std::string& zoneOutbound, const FtnAddress& destination, Flavour flavour);
std::string BusyFlag(const std::string& zoneOutbound, const FtnAddress& destination);

// The node's busy flag, held by this command: taken within the wait (in short pauses) or
// not at all; removed when it goes.
class NodeBusy {
 public:
  NodeBusy(const std::string& path, int waitSeconds);
  ~NodeBusy();
  NodeBusy(const NodeBusy&) = delete;
  NodeBusy& operator=(const NodeBusy&) = delete;
  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};

// Sends a file with the flow file: "^path" (the mailer deletes it once sent) added as the
// last line. Only under the node's busy flag. False when the flow file cannot be written.
bool AddToFlow(const std::string& flowFile, const std::string& path);

// The hold flow file keeps one ranking a member has not fetched yet: every line naming a
// league packet in `oldFolder` goes, with its file, and the new one is added. Under the busy
// flag.
bool ReplaceInFlow(const std::string& flowFile, const std::string& oldFolder, const std::string& path);

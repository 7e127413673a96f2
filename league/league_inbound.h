#pragma once
// The league's packets in the mailer's secure inbound: found by their names alone (the
// board's other mail and the mailer's part-received files are never touched), read within
// the packet bound, taken in the order their senders made them, and each either taken
// (removed, once what it brought is kept) or moved aside to league/REFUSED with a line in
// the log saying why.

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_packet.h"

struct InboundPacket {
  std::string Path;  // in the inbound
  std::string Name;
  std::string Bytes;  // at most one byte beyond the bound
  FtnAddress ClaimedSender;  // as the packet says, before it is checked
  std::uint64_t ClaimedSequence = 0;
};

// The inbound's league packets, by claimed sender and sequence, so that two packets of one
// sender are both taken, in the order they were made. Nothing when the inbound cannot be read.
bool ListInboundPackets(const std::string& inbound, std::vector<InboundPacket>& packets, std::string& error);

// Moves a refused packet aside and logs why.
void RefusePacket(const InboundPacket& packet, std::string_view reason);
// Removes a packet whose content is kept.
void TakePacket(const InboundPacket& packet);

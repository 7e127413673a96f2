#pragma once
// A node's local screen, published for the sysop: every node listens on a Unix socket of its
// own in nodes/ under the game directory, and a monitor (astrolux --watch=N, run by the sysop
// in any terminal) that connects is shown the screen live and may type on the node's local
// keyboard. Only the node's own user or root may connect. While nobody watches, the node
// draws nothing for it; the listening socket is one more descriptor of the idle wait.

#include <cstdint>
#include <string>
#include <string_view>

// The program's own entry allows publishing; in-process tests never publish.
void AllowNodeMonitor();

// Starts listening for node N's monitors. A socket that a killed node left behind is
// replaced; one that a running node of the same number holds is left to it. nodes/ must be
// a folder of the node's own user (a link, a file or another user's folder there means no
// monitor, with a note for the sysop), and only a socket is ever removed from it.
void MonitorOpen(int node);
// Tells every monitor why the node ends and removes the socket (every end of the program).
void MonitorClose();

// What --nodes shows of this node.
void MonitorSetCaller(std::string_view caller);
void MonitorSetLine(std::string_view line);
void MonitorSetPlace(std::string_view place);
void MonitorMinutesFrom(int (*minutesLeft)());
// A message for the sysop (why the node ended, above all): monitors are told at the end.
void MonitorRecordMessage(std::string_view text);
// A short text on the hint line of every attached monitor.
void MonitorNote(std::string_view text);

// The idle waits watch the listening socket and every monitor and serve those found readable
// (new monitors, their keys, their hang-ups), and a monitor whose socket has not taken its
// last screen again soon; every present of the local screen is sent to the monitors
// watching, and the program's end tells them why (MonitorClose). The node registers all of
// this itself, as it starts.
// Whether a monitor watches the node's screen now (the status line is seen there).
bool MonitorWatching();
// The service the idle waits give the monitors when one of their descriptors is readable:
// new monitors, their keys, their hang-ups (a test serves it directly).
void MonitorService();
// The monitor of this number (the one a key came from) is still attached.
bool MonitorAttached(std::uint32_t number);

// Who may watch: the node's own user, or root.
bool MonitorPeerAllowed(unsigned peerUid, unsigned nodeUid);

// A connection to a node's socket (a monitor's, or a probe for a running node); -1 when
// nothing answers there, with errno EAGAIN when a listener is there whose queue stayed full
// for patienceMs (a node that stops accepting, or a listener planted in a node's place, must
// not hold the sysop's tools or a starting node for ever).
int ConnectToNodeSocket(const std::string& path, int patienceMs = 1000);
// The process at the other end of a connected node socket runs as this process's user, or
// as root: a node takes only such monitors, and a monitor only such a node (anyone may put a
// listener where a node's socket should be). The peer's user id goes to peerUid when given.
bool NodeSocketPeerTrusted(int fd, unsigned* peerUid = nullptr);
// Sends all of bytes on a blocking node socket; false when the peer is gone (or a send
// timeout the socket was given ran out).
bool SendAllToNodeSocket(int fd, std::string_view bytes);

// For --check: why this user's nodes could not publish their screens in nodes/ under the
// game directory; empty when they can (the folder is theirs, or they may make it).
std::string MonitorFolderProblem();

// The socket of node N, relative to the game directory.
std::string NodeSocketName(int node);

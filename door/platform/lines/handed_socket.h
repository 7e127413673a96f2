#pragma once
// A descriptor the BBS says it handed over (DOOR32.SYS line 2). BBS programs write a number
// there whether or not the door inherited anything, so it is believed only when it names a
// connected stream socket of this process.

// True when fd is open, is a socket, a stream socket, and has a peer.
bool IsConnectedStreamSocket(int fd);

// What a descriptor the BBS names is in this process, for --check: the caller's socket, not
// open at all (the BBS opens it for each call), or something else that is open.
enum class HandedDescriptor { ConnectedSocket, NotOpen, NotAConnectedSocket };
HandedDescriptor LookAtHandedDescriptor(int fd);

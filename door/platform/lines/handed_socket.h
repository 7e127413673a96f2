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

// Makes "socket:fd" the default line of the port when fd is above 0 and names a connected
// stream socket and the command line names no line for that port (--comN= wins: a BBS that
// leaves telnet to the door says telnet:N there). True when the socket became the line.
bool UseHandedSocket(int port, int fd);

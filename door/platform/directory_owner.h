#pragma once
// A program started as root in a game directory that belongs to another user (a BBS that runs
// as root, the sysop's own shell or a root cron line) becomes that user before it opens
// anything there: every file it makes (the lock, the log, nodes/, the pilot files) is then the
// owner's, as his nodes' own are, and a link planted in the directory leads it nowhere the
// owner could not go himself. The program entry calls it first, so every command passes it.

#include <string>

struct OwnerSwitch {
  bool Switched = false;  // the program runs as the directory's owner now
  std::string Failure;    // why it could not (empty: no failure); nothing was opened there
};

// Not root, or root in a directory of root's own: nothing changes. Otherwise the group (the
// owner's login group, or the directory's group for an owner with no entry in the user
// database), the supplementary groups (the owner's, or none), then the user id, each for
// good; HOME, USER and LOGNAME become the owner's.
OwnerSwitch BecomeGameDirectoryOwner();

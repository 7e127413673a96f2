/*
 * Gives up root for the user who owns the current directory, so the working directory must be the
 * game directory before the call. The owner is looked up first, then the group, the supplementary
 * groups and the user id are changed in that order, and the first step that fails ends the switch
 * with its reason.
 */
#include "door/platform/directory_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Owner {
  uid_t User = 0;
  gid_t Group = 0;
  bool Known = false;  // in the user database: a name, a login group, a home
  std::string Name;
  std::string Home;
};

Owner OwnerOf(const struct stat& directory) {
  Owner owner;
  owner.User = directory.st_uid;
  owner.Group = directory.st_gid;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // No entry also returns 0, with found left null, so both are tested. The entry's strings lie in
  // buffer and are copied before it goes.
  if (getpwuid_r(directory.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    owner.Known = true;
    owner.Group = found->pw_gid;
    owner.Name = found->pw_name;
    owner.Home = found->pw_dir;
  }
  return owner;
}

// Reads errno, so it must follow the failed call directly.
std::string Failed(const Owner& owner, const char* step) {
  const std::string user = owner.Known ? owner.Name : "id " + std::to_string(owner.User);
  return "Started as root in a game directory of user " + user + ", the door cannot become that user (" +
         step + ": " + std::strerror(errno) + "); start it as " + user + ". Nothing was done.";
}


}  // namespace

OwnerSwitch BecomeGameDirectoryOwner() {
  OwnerSwitch result;
  if (geteuid() != 0) return result;
  struct stat directory {};
  if (stat(".", &directory) != 0 || directory.st_uid == 0) return result;
  const Owner owner = OwnerOf(directory);
  // The groups go first: once the user id is changed, the process may no longer set them.
  if (setresgid(owner.Group, owner.Group, owner.Group) != 0) {
    result.Failure = Failed(owner, "group");
    return result;
  }
  const int groups = owner.Known ? initgroups(owner.Name.c_str(), owner.Group) : setgroups(0, nullptr);
  if (groups != 0) {
    result.Failure = Failed(owner, "supplementary groups");
    return result;
  }
  if (setresuid(owner.User, owner.User, owner.User) != 0) {
    result.Failure = Failed(owner, "user id");
    return result;
  }
  // Root must be gone for good, the saved ids too, so that nothing can take it back.
  if (setuid(0) == 0) {
    // The setuid call succeeded and left no error of its own for Failed to report.
    errno = EPERM;
    result.Failure = Failed(owner, "root could be taken back");
    return result;
  }
  if (owner.Known) {
    setenv("HOME", owner.Home.c_str(), 1);
    setenv("USER", owner.Name.c_str(), 1);
    setenv("LOGNAME", owner.Name.c_str(), 1);
  }
  result.Switched = true;
  return result;
}

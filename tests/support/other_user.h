#pragma once
// A second user for the tests that need one: a game directory owned by another user than the
// one who starts the door, a node run as that user. The tests run it as `nobody` with setpriv,
// which takes root; elsewhere they skip, with the reason.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct OtherUser {
  uid_t User = 0;
  gid_t Group = 0;  // his login group
  std::string Name, GroupName, Home;
  std::string Setpriv;  // its path: the command is started without a search of PATH
  std::string Missing;  // why there is none here; empty when there is

  // The command run as him: login group, his supplementary groups, then his user id.
  std::vector<std::string> Running(const std::vector<std::string>& command) const {
    std::vector<std::string> as = {Setpriv, "--reuid=" + Name, "--regid=" + GroupName, "--init-groups", "--"};
    as.insert(as.end(), command.begin(), command.end());
    return as;
  }
  // His supplementary groups as the user database gives them, sorted.
  std::vector<gid_t> Groups() const {
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    getgrouplist(Name.c_str(), Group, groups.data(), &count);
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::sort(groups.begin(), groups.end());
    return groups;
  }
};

inline OtherUser Nobody() {
  OtherUser nobody;
  if (geteuid() != 0) {
    nobody.Missing = "needs root, to run the door as another user (nobody)";
    return nobody;
  }
  const passwd* entry = getpwnam("nobody");
  const group* login = entry != nullptr ? getgrgid(entry->pw_gid) : nullptr;
  if (entry == nullptr || login == nullptr) {
    nobody.Missing = "this machine has no user nobody with a login group";
    return nobody;
  }
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (nobody.Setpriv.empty() && access(path, X_OK) == 0) nobody.Setpriv = path;
  }
  if (nobody.Setpriv.empty()) {
    nobody.Missing = "setpriv is not installed";
    return nobody;
  }
  nobody.User = entry->pw_uid;
  nobody.Group = entry->pw_gid;
  nobody.Name = entry->pw_name;
  nobody.GroupName = login->gr_name;
  nobody.Home = entry->pw_dir;
  return nobody;
}

// Who owns a path itself (a link, not what it names).
inline uid_t OwnerOf(const std::filesystem::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

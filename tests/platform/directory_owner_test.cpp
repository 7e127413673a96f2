// The switch to the game directory's owner that a program started as root makes first. Each
// case runs in a child process of its own, since a process that has left root cannot come
// back: the child reports who it has become, and whether root could be taken back.

#include "door/platform/directory_owner.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/other_user.h"

namespace fs = std::filesystem;

namespace {

std::string Joined(std::vector<gid_t> groups) {
  std::sort(groups.begin(), groups.end());
  std::string text;
  for (const gid_t group : groups) text += (text.empty() ? "" : ",") + std::to_string(group);
  return text;
}

// Who the process is: its ids (real, effective and saved), its groups and its environment.
std::string Identity() {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  getresuid(&ruid, &euid, &suid);
  getresgid(&rgid, &egid, &sgid);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  const char* home = std::getenv("HOME");
  const char* user = std::getenv("USER");
  std::ostringstream out;
  out << "uid=" << ruid << "," << euid << "," << suid << " gid=" << rgid << "," << egid << "," << sgid
      << " groups=" << Joined(groups) << " HOME=" << (home ? home : "") << " USER=" << (user ? user : "");
  return out.str();
}

// In a child: the switch in `directory`, then who the child is, and whether root came back.
std::string SwitchIn(const fs::path& directory) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    std::string said;
    if (chdir(directory.c_str()) != 0) {
      said = "no chdir";
    } else {
      const OwnerSwitch result = BecomeGameDirectoryOwner();
      said = std::string(result.Switched ? "switched " : "stayed ") + Identity() + result.Failure;
      if (result.Switched && setuid(0) == 0) said += " ROOT TAKEN BACK";
    }
    (void)!write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  waitpid(child, nullptr, 0);
  return said;
}

struct OwnerCase {
  const char* Name;
  uid_t User;
  gid_t Group;
  std::string Becomes;  // what the child reports
};

TEST(DirectoryOwner, RootBecomesTheOwnerWithHisGroupsAndNeverComesBack) {
  const OtherUser nobody = Nobody();
  if (!nobody.Missing.empty()) GTEST_SKIP() << nobody.Missing;
  const uid_t unknownUser = 54321;
  const gid_t unknownGroup = 54322;
  ASSERT_EQ(getpwuid(unknownUser), nullptr) << "the test needs an id no user has";
  const std::string rootIdentity = Identity();
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const std::string user = std::getenv("USER") != nullptr ? std::getenv("USER") : "";
  const std::string self = "uid=" + std::to_string(nobody.User) + "," + std::to_string(nobody.User) + "," +
                           std::to_string(nobody.User);
  const OwnerCase cases[] = {
      {"root's own directory", 0, 0, "stayed " + rootIdentity},
      // The directory's group is root's: the owner's login group and his groups win.
      {"a user of the user database", nobody.User, 0,
       "switched " + self + " gid=" + std::to_string(nobody.Group) + "," + std::to_string(nobody.Group) + "," +
           std::to_string(nobody.Group) + " groups=" + Joined(nobody.Groups()) + " HOME=" + nobody.Home +
           " USER=" + nobody.Name},
      // No login group and no groups to be had: the directory's group, and none besides.
      {"an id no user has", unknownUser, unknownGroup,
       "switched uid=54321,54321,54321 gid=54322,54322,54322 groups= HOME=" + home + " USER=" + user},
  };
  const fs::path top = NewTempDirectory("astrolux-owner");
  ASSERT_FALSE(top.empty());
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path directory = top / c.Name;
    fs::create_directory(directory);
    ASSERT_EQ(chown(directory.c_str(), c.User, c.Group), 0);
    EXPECT_EQ(SwitchIn(directory), c.Becomes);
  }
  fs::remove_all(top);
}

}  // namespace

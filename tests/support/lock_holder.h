#pragma once
// Another node that holds a lock file: a child process that takes the whole-file lock and
// keeps it until it is told to let go (a byte on its pipe) or is killed with the test.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class LockHolder {
 public:
  // Gives once the child holds the lock (Holding() says whether it came to that).
  explicit LockHolder(const std::string& path) {
    int held[2];
    if (::pipe(held) != 0 || ::pipe(letGo_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) Hold(path, held[1]);
    ::close(held[1]);
    ::close(letGo_[0]);
    char c = 0;
    holding_ = pid_ > 0 && ::read(held[0], &c, 1) == 1;
    ::close(held[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(letGo_[1]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Holding() const { return holding_; }
  // Asks the child to let go; it ends once it has.
  void LetGo() const { (void)!::write(letGo_[1], "U", 1); }

 private:
  // In the child: system calls only.
  [[noreturn]] void Hold(const std::string& path, int held) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &region) != 0 || ::write(held, "L", 1) != 1) ::_exit(1);
    char c = 0;
    (void)!::read(letGo_[0], &c, 1);
    region.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &region);
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int letGo_[2] = {-1, -1};
  bool holding_ = false;
};

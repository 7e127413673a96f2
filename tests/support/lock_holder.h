#pragma once
// Another node that holds a lock file: a child process that takes the lock and keeps it until
// it is told to let go (a byte on its pipe) or is killed with the test. It holds it as a node
// of an older version did (the whole file, alone), or as a node of this one holds the score
// lock: a reader's shared lock on the first byte (past the gate, the second byte), or a
// writer's, alone, with the gate closed behind him.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

enum class HeldAs { WholeFile, Reader, Writer };

class LockHolder {
 public:
  // Gives once the child holds the lock (Holding() says whether it came to that: not when
  // another holds it already).
  // A reader may hold a key's byte (LockKeyByte) alone as well.
  explicit LockHolder(const std::string& path, HeldAs as = HeldAs::WholeFile, long long keyByte = -1)
      : as_(as), keyByte_(keyByte) {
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
    const short kind = as_ == HeldAs::Reader ? F_RDLCK : F_WRLCK;
    bool locked = fd >= 0;
    if (as_ == HeldAs::WholeFile) {
      locked = locked && Lock(fd, F_WRLCK, 0, 0);
    } else {
      locked = locked && Lock(fd, kind, 1, 1) && Lock(fd, kind, 0, 1);  // the gate, then the lock
      if (as_ == HeldAs::Reader) locked = locked && Lock(fd, F_UNLCK, 1, 1);
      if (keyByte_ >= 0) locked = locked && Lock(fd, F_WRLCK, keyByte_, 1);
    }
    if (!locked || ::write(held, "L", 1) != 1) ::_exit(1);
    char c = 0;
    (void)!::read(letGo_[0], &c, 1);
    Lock(fd, F_UNLCK, 0, 0);
    ::_exit(0);
  }
  static bool Lock(int fd, short type, off_t start, off_t length) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = start;
    region.l_len = length;
    return ::fcntl(fd, F_SETLK, &region) == 0;
  }

  HeldAs as_;
  long long keyByte_;
  pid_t pid_ = -1;
  int letGo_[2] = {-1, -1};
  bool holding_ = false;
};

#include "door/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "base/ascii_case.h"
#include "door/platform/backends.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

namespace {

constexpr char CtrlZ = '\x1a';

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The entry of a directory that matches ignoring case; the lowest in byte order when several
// do, so the answer does not depend on the order the file system lists them in.
bool FindIgnoringCase(const std::string& directory, const std::string& part, std::string& found) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (!SameIgnoringCase(entryName, part)) continue;
    if (!any || entryName < found) found = std::string(entryName);
    any = true;
  }
  ::closedir(dir);
  return any;
}

std::string ParentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DosError OpenError(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return IsDirectory(ParentOf(path)) ? DosFileNotFound : DosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EIO:
      return DosDiskReadError;
    default:
      return DosAccessDenied;
  }
}

// Opens an existing file for reading, only when it is a regular file. A directory is no file
// to read (access denied, as on DOS); a FIFO would hold the open until a writer came and a
// device (a link to /dev/zero, a terminal) could be read for ever, so neither is waited on:
// they fail as a read does.
DosError OpenForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return OpenError(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return DosOk;
  const bool directory = S_ISDIR(st.st_mode);
  ::close(fd);
  fd = -1;
  return directory ? DosAccessDenied : DosDiskReadError;
}

// Reads up to limit bytes (all of them when limit is SIZE_MAX).
DosError ReadUpTo(int fd, std::string& out, std::size_t limit) {
  char buffer[8192];
  while (out.size() < limit) {
    std::size_t want = std::min(sizeof buffer, limit - out.size());
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return DosDiskReadError;
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return DosOk;
}

// The whole file up to its first Ctrl-Z; a file of more than bound bytes is not read at all.
DosError ReadText(const std::string& path, std::string& content, std::size_t bound) {
  content.clear();
  int fd = -1;
  if (DosError error = OpenForReading(path, fd); error != DosOk) return error;
  // One byte past the bound shows a file that grew after it was opened.
  const std::size_t limit = bound == SIZE_MAX ? bound : bound + 1;
  DosError error = ReadUpTo(fd, content, limit);
  ::close(fd);
  if (error == DosOk && content.size() > bound) error = DosDiskReadError;
  if (error != DosOk) {
    content.clear();
    return error;
  }
  if (std::size_t end = content.find(CtrlZ); end != std::string::npos) content.resize(end);
  return DosOk;
}

DosError CreateError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return DosAccessDenied;
    default:
      return DosDiskWriteError;
  }
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The temporary name of a replacement: hidden, beside the target, with the process that
// writes it and a random part no one can guess, so no name can be planted in its way.
std::string TemporaryPrefix(const std::string& base) { return "." + base + "."; }

std::string TemporaryName(const std::string& base) {
  static std::random_device source;
  char random[17];
  std::snprintf(random, sizeof random, "%08x%08x", source(), source());
  return TemporaryPrefix(base) + std::to_string(::getpid()) + "." + random + ".tmp";
}

// A node killed while it replaced this file left its temporary behind: one whose process is
// gone can never be renamed any more, so it goes (a live process keeps its own). Only this
// user's own regular files are taken: another user's file of such a name is none of ours.
void RemoveAbandonedTemporaries(int directory, const std::string& base) {
  const int listing = ::dup(directory);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  const std::string prefix = TemporaryPrefix(base);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || pid == ::getpid() || end == nullptr || *end != '.') continue;
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(directory, name.c_str(), 0);
  }
  ::closedir(dir);
}

// A descriptor closed when it goes out of scope, also when the program ends meanwhile.
struct OpenDescriptor {
  int Fd = -1;
  ~OpenDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  int Release() { return std::exchange(Fd, -1); }
};

// Writes the content to a new file in the open directory, beside base, and flushes it; its
// name goes to temporary. old: the regular file base is, whose permissions (and, for root,
// owner) the new one keeps; nullptr for a new file.
DosError StageBeside(int directory, const std::string& base, const std::string& content, const struct stat* old,
                     std::string& temporary) {
  RemoveAbandonedTemporaries(directory, base);
  OpenDescriptor file;
  for (int attempt = 0; file.Fd < 0; ++attempt) {
    temporary = TemporaryName(base);
    file.Fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.Fd < 0 && (errno != EEXIST || attempt > 100)) return CreateError(errno);
  }

  bool ok = true;
  if (old != nullptr) {
    ok = ::fchmod(file.Fd, old->st_mode & 0777) == 0;
    // Only root can give the file back to its owner; others keep the file as theirs.
    if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
      (void)!::fchown(file.Fd, old->st_uid, old->st_gid);
    }
  }
  ok = ok && WriteAll(file.Fd, content) && ::fsync(file.Fd) == 0;
  ok = (::close(file.Release()) == 0) && ok;
  if (!ok) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return DosDiskWriteError;
  }
  return DosOk;
}

// Renames the staged temporary over base, so base is either what stood there or the whole
// new file; the rename lasts through a crash once the directory is flushed.
DosError RenameBeside(int directory, const std::string& base, const std::string& temporary) {
  if (::renameat(directory, temporary.c_str(), directory, base.c_str()) == 0) return DosOk;
  const int error = errno;
  ::unlinkat(directory, temporary.c_str(), 0);
  return (error == EACCES || error == EPERM || error == EISDIR) ? DosAccessDenied : DosDiskWriteError;
}

// Makes the renames in the directory last through a crash; some file systems cannot sync a
// directory.
DosError FlushDirectory(int directory) {
  const bool synced = ::fsync(directory) == 0 || errno == EINVAL || errno == EROFS;
  return synced ? DosOk : DosDiskWriteError;
}

DosError WriteBeside(int directory, const std::string& base, const std::string& content, const struct stat* old) {
  std::string temporary;
  DosError error = StageBeside(directory, base, content, old, temporary);
  if (error == DosOk) error = RenameBeside(directory, base, temporary);
  return error != DosOk ? error : FlushDirectory(directory);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stages a file of the game's, where the sysop may have linked it elsewhere: a link is
// followed, and the file it names is the one replaced.
DosError StageGameFile(const std::string& path, const std::string& content, StagedReplacement& staged) {
  std::string target = path;
  struct stat old {};
  bool existed = ::lstat(target.c_str(), &old) == 0;
  if (existed && S_ISLNK(old.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    existed = ::stat(target.c_str(), &old) == 0;
  }
  if (existed && S_ISDIR(old.st_mode)) return DosAccessDenied;
  staged.Directory = ::open(ParentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (staged.Directory < 0) return CreateError(errno);
  staged.Base = BaseName(target);
  const DosError error = StageBeside(staged.Directory, staged.Base, content, existed ? &old : nullptr, staged.Temporary);
  if (error != DosOk) staged.Temporary.clear();  // none is left
  return error;
}

DosError RenameStaged(StagedReplacement& staged) {
  const DosError error = RenameBeside(staged.Directory, staged.Base, staged.Temporary);
  staged.Temporary.clear();  // renamed, or taken away
  return error;
}

DosError ReplaceFile(const std::string& path, const std::string& content) {
  StagedReplacement staged;
  DosError error = StageGameFile(path, content, staged);
  if (error == DosOk) error = RenameStaged(staged);
  return error != DosOk ? error : FlushDirectory(staged.Directory);
}

// Flushes each folder the first `count` files lie in, once, however many of them it holds.
DosError FlushFoldersOf(const std::vector<StagedReplacement>& staged, std::size_t count) {
  std::vector<std::pair<dev_t, ino_t>> flushed;
  for (std::size_t i = 0; i < count; ++i) {
    struct stat folder {};
    if (::fstat(staged[i].Directory, &folder) != 0) return DosDiskWriteError;
    const std::pair<dev_t, ino_t> which{folder.st_dev, folder.st_ino};
    if (std::find(flushed.begin(), flushed.end(), which) != flushed.end()) continue;
    flushed.push_back(which);
    if (const DosError error = FlushDirectory(staged[i].Directory); error != DosOk) return error;
  }
  return DosOk;
}

// A directory that can not take a new file shows itself when the file is opened, as on DOS.
DosError CheckWritableDirectory(const std::string& path) {
  std::string directory = ParentOf(path);
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return CreateError(errno);
  if (!S_ISDIR(st.st_mode)) return DosPathNotFound;
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return DosAccessDenied;
  if (IsDirectory(path)) return DosAccessDenied;
  return DosOk;
}

// Why the door is about to end, on the local screen and for the sysop's log.
void TellSysop(const std::string& text) {
  ConsoleWriteLineEnd();
  ConsoleWrite(text);
  SysopMessage(text);
}

// Where the lock file's lock and its gate lie, and the keys a reader may hold alone beside
// them (LockKeyByte).
constexpr long long LockByte = 0;
constexpr long long GateByte = 1;
constexpr long long FirstKeyByte = 2;
constexpr long long KeyBytes = 1LL << 20;

// Waits for one part of the lock, adding the time to waitedMs: first a try, then blocks of
// LockWatchMs with the signals and the watch between them.
DosError WaitForLockPart(const LockRequest& request, std::string_view name, LockWaitWatch watch, int& waitedMs) {
  for (int block = 0;; block = LockWatchMs) {
    int waited = 0;
    const LockWaitEnd end = Platform().Clock->WaitForLock(request, block, waited);
    waitedMs += waited;
    if (end == LockWaitEnd::Held) return DosOk;
    if (end == LockWaitEnd::Failed) return DosAccessDenied;
    if (waitedMs >= LockWaitGiveUpMs) {
      TellSysop("Gave up after " + std::to_string(LockWaitGiveUpMs / 1000) + " seconds waiting for " +
                std::string(name) + ": another node holds it.");
      return DosAccessDenied;
    }
    ActOnPendingSignals();  // nothing is written under a lock not yet held, so an end here loses nothing
    if (watch != nullptr) watch();
  }
}

std::int64_t MonotonicUs() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// One line for the load benchmark, after the lock is let go; appended in one write, so the
// lines of many nodes never mix.
void RecordLockTimes(const FileLock& lock, std::int64_t releasedUs) {
  static const char* const record = std::getenv("ASTROLUX_LOCK_TIMES");
  if (record == nullptr || *record == '\0') return;
  const std::string line = lock.Name + (lock.Shared ? " shared " : " alone ") + std::to_string(lock.WaitedUs) + " " +
                           std::to_string(releasedUs - lock.HeldSinceUs) + "\n";
  const int fd = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

void Forget(TextFile& file) {
  file.Mode = TextFileMode::Closed;
  file.Content.clear();
  file.Position = 0;
}

}  // namespace

std::string HostPath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || Exists(path)) return path;

  std::vector<std::string> parts = SplitPath(path);
  std::string result;
  bool lookingUp = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string directory = (i == 0) ? "." : (result.empty() ? "/" : result);
    if (i > 0) result += '/';
    const std::string& part = parts[i];
    if (lookingUp && !part.empty() && part != "." && part != "..") {
      std::string found;
      if (Exists(result + part)) {
        found = part;
      } else if (!FindIgnoringCase(directory, part, found)) {
        lookingUp = false;  // nothing below a missing directory can be found
        found = part;
      }
      result += found;
    } else {
      result += part;
    }
  }
  return result;
}

DosError TextOpenRead(TextFile& file, std::string_view name, std::size_t bound) {
  if (file.Mode == TextFileMode::Writing) TextClose(file);
  Forget(file);
  file.Path = HostPath(name);
  DosError error = ReadText(file.Path, file.Content, bound);
  if (error == DosOk) file.Mode = TextFileMode::Reading;
  return error;
}

bool TextEof(const TextFile& file) {
  return file.Mode != TextFileMode::Reading || file.Position >= file.Content.size();
}

DosError TextReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.Mode != TextFileMode::Reading) return DosFileNotOpen;
  const std::string& text = file.Content;
  std::size_t end = text.find_first_of("\r\n", file.Position);
  if (end == std::string::npos) end = text.size();
  line.assign(text, file.Position, end - file.Position);
  file.Position = end;
  if (end < text.size()) {
    ++file.Position;
    if (text[end] == '\r' && file.Position < text.size() && text[file.Position] == '\n') {
      ++file.Position;
    }
  }
  return DosOk;
}

DosError TextReadChar(TextFile& file, char& c) {
  if (file.Mode != TextFileMode::Reading) return DosFileNotOpen;
  if (file.Position >= file.Content.size()) {
    c = CtrlZ;  // what DOS programs see at the end of a text file
    return DosOk;
  }
  c = file.Content[file.Position++];
  return DosOk;
}

DosError TextReadNumberLine(TextFile& file, std::int32_t& number, std::int32_t minimum,
                            std::int32_t maximum) {
  number = 0;
  if (file.Mode != TextFileMode::Reading) return DosFileNotOpen;
  const std::string& text = file.Content;
  std::size_t at = file.Position;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at >= text.size()) {
    file.Position = at;
    return DosOk;
  }
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Past the 32-bit range the exact value no longer matters, only that it is out of range.
    if (value <= INT64_C(1) << 40) value = value * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  if (negative) value = -value;
  file.Position = at;
  std::string rest;
  TextReadLine(file, rest);
  if (digits == 0 || value < minimum || value > maximum) return DosInvalidNumericFormat;
  number = static_cast<std::int32_t>(value);
  return DosOk;
}

namespace {

// What a rewrite and an append do first: the file's earlier use ends, and it takes the new
// name once the folder there may take the file.
DosError StartWriting(TextFile& file, std::string_view name) {
  if (file.Mode == TextFileMode::Writing) TextClose(file);
  Forget(file);
  file.Path = HostPath(name);
  return CheckWritableDirectory(file.Path);
}

}  // namespace

DosError TextRewrite(TextFile& file, std::string_view name) {
  if (DosError error = StartWriting(file, name); error != DosOk) return error;
  file.Mode = TextFileMode::Writing;
  return DosOk;
}

DosError TextAppend(TextFile& file, std::string_view name) {
  if (DosError error = StartWriting(file, name); error != DosOk) return error;
  DosError error = ReadText(file.Path, file.Content, TextFileBound);
  if (error == DosFileNotFound) {
    error = DosOk;
  } else if (error != DosOk) {
    return error;
  }
  file.Mode = TextFileMode::Writing;
  return DosOk;
}

void TextWrite(TextFile& file, std::string_view text) {
  if (file.Mode == TextFileMode::Writing) file.Content.append(text);
}

void TextWriteLine(TextFile& file, std::string_view text) {
  TextWrite(file, text);
  TextWrite(file, "\r\n");
}

DosError TextClose(TextFile& file) {
  DosError result = DosOk;
  if (file.Mode == TextFileMode::Closed) {
    result = DosFileNotOpen;
  } else if (file.Mode == TextFileMode::Writing) {
    SignalDeferral deferral;
    result = ReplaceFile(file.Path, file.Content);
  }
  Forget(file);
  return result;
}

DosError ReplaceFilesTogether(const std::vector<FileReplacement>& files, std::string& failedPath,
                              StagedReplacement* lastRename) {
  if (files.empty()) return DosOk;
  SignalDeferral deferral;
  std::vector<StagedReplacement> staged(files.size());  // a file not renamed goes with its temporary
  DosError error = DosOk;
  for (std::size_t i = 0; i < files.size() && error == DosOk; ++i) {
    const std::string path = HostPath(files[i].Name);
    error = CheckWritableDirectory(path);
    if (error == DosOk) error = StageGameFile(path, files[i].Content, staged[i]);
    if (error != DosOk) failedPath = path;
  }
  // The last file speaks for the others (the roster's count): it is renamed only once their
  // renames are on the disk, and its own is flushed after it.
  const std::size_t last = files.size() - 1;
  for (std::size_t i = 0; i < files.size() && error == DosOk; ++i) {
    if (i == last && last > 0) error = FlushFoldersOf(staged, last);
    if (error == DosOk) error = RenameStaged(staged[i]);
    if (error != DosOk) failedPath = files[i].Name;
  }
  if (error == DosOk && lastRename != nullptr) {
    lastRename->Path = HostPath(files[last].Name);
    lastRename->Base = staged[last].Base;
    lastRename->Directory = std::exchange(staged[last].Directory, -1);
  } else if (error == DosOk) {
    error = FlushDirectory(staged[last].Directory);
  }
  if (error != DosOk && failedPath.empty()) failedPath = files[last].Name;
  return error;
}

StagedReplacement::~StagedReplacement() {
  if (Directory < 0) return;
  if (!Temporary.empty()) ::unlinkat(Directory, Temporary.c_str(), 0);
  ::close(Directory);
}

DosError StageReplacement(StagedReplacement& staged, std::string_view name, std::string_view content) {
  staged.Path = HostPath(name);
  const DosError error = CheckWritableDirectory(staged.Path);
  return error != DosOk ? error : StageGameFile(staged.Path, std::string(content), staged);
}

DosError CommitReplacement(StagedReplacement& staged) {
  if (staged.Temporary.empty()) return DosFileNotOpen;
  SignalDeferral deferral;
  return RenameStaged(staged);
}

DosError FlushRename(StagedReplacement& staged) {
  return staged.Directory < 0 ? DosFileNotOpen : FlushDirectory(staged.Directory);
}

DosError ReplaceFileAtPath(const std::string& path, std::string_view content) {
  if (path.empty() || path.back() == '/') return DosPathNotFound;
  OpenDescriptor directory{::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.Fd < 0) return CreateError(errno);
  const std::string base = BaseName(path);
  struct stat old {};
  const bool existed = ::fstatat(directory.Fd, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISDIR(old.st_mode)) return DosAccessDenied;
  const bool regular = existed && S_ISREG(old.st_mode);
  SignalDeferral deferral;
  return WriteBeside(directory.Fd, base, std::string(content), regular ? &old : nullptr);
}

int CreateFileAnew(const std::string& path, unsigned mode) {
  if (path.empty() || path.back() == '/') {
    errno = ENOENT;
    return -1;
  }
  OpenDescriptor directory{::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.Fd < 0) return -1;
  const std::string base = BaseName(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(directory.Fd, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            static_cast<mode_t>(mode));
    if (fd >= 0) {
      ::fchmod(fd, static_cast<mode_t>(mode));  // exactly the mode asked, whatever the umask
      return fd;
    }
    if (errno != EEXIST || attempt > 0) return -1;
    struct stat old {};
    if (::fstatat(directory.Fd, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (::unlinkat(directory.Fd, base.c_str(), 0) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

DosError BlockOpenRead(BlockFile& file, std::string_view name) {
  BlockClose(file);
  file.Path = HostPath(name);
  return OpenForReading(file.Path, file.Fd);
}

DosError BlockRead(BlockFile& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (file.Fd < 0) return DosFileNotOpen;
  while (!file.AtEnd && got == 0 && size > 0) {
    const ssize_t n = ::read(file.Fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosDiskReadError;
    got = static_cast<std::size_t>(n);
    file.AtEnd = n == 0;
  }
  if (const void* z = std::memchr(buffer, CtrlZ, got); z != nullptr) {
    got = static_cast<std::size_t>(static_cast<const char*>(z) - buffer);
    file.AtEnd = true;
  }
  return DosOk;
}

void BlockClose(BlockFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file = BlockFile{};
}

FileLook LookAtFile(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileLook::Missing;
  if (!S_ISREG(st.st_mode)) return FileLook::NotAFile;
  return ::access(path.c_str(), R_OK) == 0 ? FileLook::Readable : FileLook::NotReadable;
}

DosError CanReplace(std::string_view name) { return CheckWritableDirectory(HostPath(name)); }

std::vector<std::string> FileNamesIn(std::string_view directory) {
  std::vector<std::string> names;
  const std::string path = HostPath(directory.empty() ? "." : directory);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool FileCanOpen(std::string_view name) {
  int fd = -1;
  if (OpenForReading(HostPath(name), fd) != DosOk) return false;
  ::close(fd);
  return true;
}

DosError ReadFileBytes(std::string_view name, std::uint8_t* buffer, std::size_t count,
                       std::size_t& got) {
  got = 0;
  int fd = -1;
  if (DosError error = OpenForReading(HostPath(name), fd); error != DosOk) return error;
  std::string bytes;
  DosError error = ReadUpTo(fd, bytes, count);
  ::close(fd);
  if (error != DosOk) return error;
  std::copy(bytes.begin(), bytes.end(), buffer);
  got = bytes.size();
  return DosOk;
}

long long LockKeyByte(std::string_view key) {
  std::uint32_t hash = 2166136261u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return FirstKeyByte + static_cast<long long>(hash % KeyBytes);
}

DosError FileLockAcquire(FileLock& lock, std::string_view name, LockWaitWatch watch, LockMode mode,
                         std::string_view key) {
  FileLockRelease(lock);
  const std::string path = HostPath(name);
  const std::int64_t askedUs = MonotonicUs();
  OpenDescriptor file{::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (file.Fd < 0) return OpenError(errno, path);
  const bool shared = mode == LockMode::Shared;
  int waitedMs = 0;
  // Closing the file on a failure lets go of every part held.
  for (const LockRequest& part : {LockRequest{file.Fd, shared, GateByte, 1}, LockRequest{file.Fd, shared, LockByte, 1}}) {
    if (const DosError error = WaitForLockPart(part, name, watch, waitedMs); error != DosOk) return error;
  }
  if (shared) {  // a reader is past the gate
    struct flock gate {};
    gate.l_type = F_UNLCK;
    gate.l_whence = SEEK_SET;
    gate.l_start = GateByte;
    gate.l_len = 1;
    ::fcntl(file.Fd, F_SETLK, &gate);
    if (!key.empty()) {
      if (const DosError error = WaitForLockPart({file.Fd, false, LockKeyByte(key), 1}, name, watch, waitedMs);
          error != DosOk) {
        return error;
      }
    }
  }
  lock.Fd = file.Release();
  lock.Shared = shared;
  lock.Name = std::string(name);
  lock.HeldSinceUs = MonotonicUs();
  lock.WaitedUs = lock.HeldSinceUs - askedUs;
  return DosOk;
}

void FileLockRelease(FileLock& lock) {
  if (lock.Fd < 0) return;
  struct flock region {};
  region.l_type = F_UNLCK;
  region.l_whence = SEEK_SET;
  ::fcntl(lock.Fd, F_SETLK, &region);
  const std::int64_t releasedUs = MonotonicUs();
  ::close(lock.Fd);
  lock.Fd = -1;
  RecordLockTimes(lock, releasedUs);
}

LockProbe LookAtFileLock(std::string_view name) {
  const std::string path = HostPath(name);
  OpenDescriptor file{::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) {
    if (errno == ENOENT) return {LockLook::Missing};
    return {LockLook::CannotOpen, 0, OpenError(errno, path)};
  }
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  if (::fcntl(file.Fd, F_GETLK, &region) != 0) return {LockLook::CannotOpen, 0, DosAccessDenied};
  if (region.l_type == F_UNLCK) return {LockLook::Free};
  return {LockLook::Held, static_cast<int>(region.l_pid)};
}

#pragma once
// Files as DOS programs used them, on a Linux file system.
// - Names: "\" is a separator, and a path that does not exist as spelled is looked up one
//   component at a time ignoring letter case, so DOOR.SYS finds door.sys.
// - Text files: lines are written with CR LF and read up to CR LF or LF; Ctrl-Z ends the text.
// - A failed operation gives the DOS run-time error number (DosError).
// - A file that is rewritten is replaced atomically: written beside it, flushed, renamed over it,
//   so a failure leaves it old or new, never half written. A game file the sysop linked
//   elsewhere is replaced where the link points; a file at a path the sysop names on the
//   command line is written by ReplaceFileAtPath, which never follows a link.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum DosError : int {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosAccessDenied = 5,
  DosDiskReadError = 100,
  DosDiskWriteError = 101,
  DosFileNotOpen = 103,
  DosInvalidNumericFormat = 106,
};

// The host path for a DOS-style name: the existing file it names, found ignoring case, or
// (when there is none) the name with "\" turned into "/" and the existing directories found.
std::string HostPath(std::string_view name);

enum class TextFileMode : std::uint8_t { Closed, Reading, Writing };

struct TextFile {
  TextFileMode Mode = TextFileMode::Closed;
  std::string Path;     // host path of the file
  std::string Content;  // Reading: the bytes up to the first Ctrl-Z; Writing: what is written
  std::size_t Position = 0;
};

// The most a text file read whole may hold: no configuration, drop file or pilot file comes
// near it, so a larger one is taken for a fault, not read.
constexpr std::size_t TextFileBound = std::size_t{1} << 20;

// Reads the whole file, when it is a regular file of at most bound bytes. A directory gives
// DosAccessDenied; a FIFO or a device is refused at once, and a larger file is not read, both
// DosDiskReadError.
DosError TextOpenRead(TextFile& file, std::string_view name, std::size_t bound = TextFileBound);
bool TextEof(const TextFile& file);  // at the physical end or the first Ctrl-Z
// Reads the rest of the current line (without its CR LF or LF); empty at the end of the text.
DosError TextReadLine(TextFile& file, std::string& line);
DosError TextReadChar(TextFile& file, char& c);
// Reads a decimal whole number at the start of the current line (leading blanks skipped) and
// skips the rest of the line. At the end of the text the number is 0. Gives
// DosInvalidNumericFormat when the line does not start with a number in [minimum, maximum].
DosError TextReadNumberLine(TextFile& file, std::int32_t& number, std::int32_t minimum,
                            std::int32_t maximum);

DosError TextRewrite(TextFile& file, std::string_view name);  // created anew on close
DosError TextAppend(TextFile& file, std::string_view name);   // old contents kept
void TextWrite(TextFile& file, std::string_view text);
void TextWriteLine(TextFile& file, std::string_view text);  // text, CR, LF
// Reading: forgets the file. Writing: replaces the file atomically with what was written.
DosError TextClose(TextFile& file);

// The one writer of every file the door's commands write at a path the sysop names (the
// rankings bulletin; a log, a trace or the league's files likewise). Such a path may lie in a
// directory other users can write too (a web folder, /tmp), and the door may run as root:
// - what stands at the path is replaced, never written through: a symbolic link there is
//   itself replaced and the file it names left alone; a directory there is refused
//   (DosAccessDenied);
// - the content goes to a temporary file beside the path, made by an exclusive create that
//   follows no link (O_EXCL, O_NOFOLLOW) under a random name, is flushed and renamed over the
//   path, so the path holds the old file or the whole new one;
// - a regular file replaced keeps its permissions (for root, its owner too); otherwise the
//   new file is the writer's, 0644 less the umask.
// The path is taken as given: "\" is no separator here and letter case counts. Hang-up and
// termination signals wait until the file is written.
DosError ReplaceFileAtPath(const std::string& path, std::string_view content);
// A file created anew at a path the sysop names, for what is written as the program runs (a
// trace), so it cannot be replaced whole at the end: what stands at the path is removed (a
// symbolic link itself, never what it names; a directory is refused) and the file made by an
// exclusive create that follows no link, with exactly the mode given. The descriptor, or -1
// with errno saying why.
int CreateFileAnew(const std::string& path, unsigned mode);

// Several files replaced as one change: each is written beside its target and flushed, and
// only once every one is written are they renamed over their targets, in the order given. The
// last one speaks for the others (the roster's count, which must never count lines that are
// not yet there): the folders of the others are flushed, once each, before it is renamed,
// and its own once more after it. So n files cost n + 2 flushes (one file: 2). A failure to
// write (a full disk) leaves every file as it was; failedPath names the file. Where
// `lastRename` is given, that last flush is left to it (FlushRename), for a writer who lets
// go of his lock first, so that the next one need not wait for it.
struct FileReplacement {
  std::string Name;  // a DOS-style name, as TextRewrite takes it
  std::string Content;
};
struct StagedReplacement;
DosError ReplaceFilesTogether(const std::vector<FileReplacement>& files, std::string& failedPath,
                              StagedReplacement* lastRename = nullptr);

// A game file's replacement made ahead of the decision to put it in place: written beside the
// file (beside the file a link there names) and flushed, so that the lock a writer decides
// under is held only for the rename. CommitReplacement renames it over the file; FlushRename
// then makes the rename last through a crash, after the lock. One never renamed is taken
// away when it goes.
struct StagedReplacement {
  int Directory = -1;        // the target's folder, open while the replacement lives
  std::string Path;          // the target's host path
  std::string Base, Temporary;  // names in that folder; no temporary once renamed
  StagedReplacement() = default;
  ~StagedReplacement();
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;
};
DosError StageReplacement(StagedReplacement& staged, std::string_view name, std::string_view content);
DosError CommitReplacement(StagedReplacement& staged);
DosError FlushRename(StagedReplacement& staged);

// A text file read a block at a time, up to its first Ctrl-Z: a screen file of any size is
// shown in the memory of one block.
struct BlockFile {
  int Fd = -1;
  std::string Path;  // host path of the file
  bool AtEnd = false;  // the physical end or the first Ctrl-Z was read
};
DosError BlockOpenRead(BlockFile& file, std::string_view name);
// Fills buffer with up to size bytes of the text; got is 0 at the end of the text.
DosError BlockRead(BlockFile& file, char* buffer, std::size_t size, std::size_t& got);
void BlockClose(BlockFile& file);

// A look at a file for --check, opening nothing: whether it is there, a regular file, and
// readable by this user; and whether its directory takes the replacement a rewrite makes.
enum class FileLook { Readable, Missing, NotAFile, NotReadable };
FileLook LookAtFile(std::string_view name);
DosError CanReplace(std::string_view name);
// The names in a directory (none for one that cannot be read).
std::vector<std::string> FileNamesIn(std::string_view directory);

// True if a regular file of that name can be opened for reading.
bool FileCanOpen(std::string_view name);
// Reads up to count bytes from the start of a regular file; got tells how many came.
DosError ReadFileBytes(std::string_view name, std::uint8_t* buffer, std::size_t count,
                       std::size_t& got);

// The lock the nodes of a board share on a lock file of that name, created when missing: an
// advisory record lock (POSIX, which also holds on NFS) that readers hold together (Shared)
// and a writer alone (Alone). Readers never starve a writer: the lock file's second byte is
// a gate that every reader passes on his way to the first byte, the lock itself; a writer
// closes the gate, then waits for the readers inside to leave, and keeps it closed until he
// lets go, so readers who come after him wait at the gate. Waiters block in the system, which
// hands the lock on the moment it is let go; a node of an older version, which locks the whole
// file alone, still keeps every other out and is kept out.
// The wait blocks in stretches of LockWatchMs; between them pending hang-up and termination
// signals are acted on and the watch, when given, runs (the layer above ends the program
// there when its caller is gone). An end signal ends a stretch at once. Each stretch joins
// the system's queue anew, at its end, and a queue of many waiters rejoined often costs the
// system much: hence a second. A holder that never lets go
// (a stopped process, a hung network client) is given up on after LockWaitGiveUpMs: the sysop
// is told, and the result is DosAccessDenied.
// A reader may also hold a key of the lock alone (a text: the lock file's byte its hash
// names): readers of other keys go beside him, a reader of the same key waits for him.
// Where the environment's ASTROLUX_LOCK_TIMES names a file, each release appends a line to
// it, "NAME shared|alone WAITED_US HELD_US", for the load benchmark; nothing otherwise.
enum class LockMode : std::uint8_t { Alone, Shared };
struct FileLock {
  int Fd = -1;
  bool Shared = false;
  std::string Name;  // as the holder named it
  std::int64_t WaitedUs = 0, HeldSinceUs = 0;
};
constexpr int LockWaitGiveUpMs = 60000;
constexpr int LockWatchMs = 1000;
using LockWaitWatch = void (*)();
DosError FileLockAcquire(FileLock& lock, std::string_view name, LockWaitWatch watch = nullptr,
                         LockMode mode = LockMode::Alone, std::string_view key = {});
// The lock file's byte a key takes: its hash (FNV-1a), so two keys seldom share one, and when
// they do, their holders only take turns.
long long LockKeyByte(std::string_view key);
void FileLockRelease(FileLock& lock);

// A look at a lock file that neither waits nor takes it (the set-up check): whether it is
// there, whether this user can open it as a holder does, and who holds it now.
enum class LockLook { Free, Held, Missing, CannotOpen };
struct LockProbe {
  LockLook Look = LockLook::Free;
  int HolderPid = 0;        // Held: the process that holds it (0 when the system cannot say)
  DosError Error = DosOk;   // CannotOpen: why
};
LockProbe LookAtFileLock(std::string_view name);

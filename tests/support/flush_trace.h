#pragma once
// What a program asked of the disk while it replaced files, as strace saw it: every flush
// (fsync, fdatasync) and every rename, in order, each named after the file it was for. A
// temporary ".NAMES.DAT.PID.RANDOM.tmp" is NAMES.DAT's; a folder's flush is named after the
// file renamed last before it. So the order in which a change reached the disk can be read
// off, and its flushes counted.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

enum class DiskStep { FlushFile, FlushFolder, Rename };

struct FileStep {
  DiskStep Step;
  std::string File;
  bool operator==(const FileStep&) const = default;
};

inline void PrintTo(const FileStep& step, std::ostream* out) {
  const char* const what[] = {"flush", "flush the folder after", "rename"};
  *out << what[static_cast<int>(step.Step)] << " " << step.File;
}

// strace on the PATH; empty when it is not installed.
inline std::string StraceOnPath() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// The command run under strace, which writes what it sees into `trace`, each call with the
// time it took (FlushTimesMs). A program built with
// the leak checker cannot run it under a tracer (it would end with an error), so it is off.
inline std::vector<std::string> TracedCommand(const std::string& strace, const std::filesystem::path& trace,
                                              const std::vector<std::string>& command) {
  std::vector<std::string> traced = {strace, "-f", "-qq", "-y", "-T", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                                     "-E", "LSAN_OPTIONS=detect_leaks=0", "-o", trace.string()};
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}

namespace flush_trace {

// The file a temporary of a replacement is for; empty for any other name.
inline std::string TemporaryFor(const std::string& name) {
  if (name.size() < 6 || name[0] != '.' || !name.ends_with(".tmp")) return {};
  std::string target = name.substr(1, name.size() - 5);
  for (int part = 0; part < 2; ++part) {  // the process and the random part
    const std::size_t dot = target.rfind('.');
    if (dot == std::string::npos) return {};
    target.resize(dot);
  }
  return target;
}

// The last quoted path of a line (a rename's new name), without its folder.
inline std::string LastQuotedName(const std::string& line) {
  const std::size_t end = line.rfind('"');
  if (end == std::string::npos || end == 0) return {};
  const std::size_t start = line.rfind('"', end - 1);
  if (start == std::string::npos) return {};
  return std::filesystem::path(line.substr(start + 1, end - start - 1)).filename().string();
}

}  // namespace flush_trace

// The steps of a trace written by TracedCommand. A call that strace saw begin and end apart
// ("<unfinished ...>", then "resumed") counts once, where it began.
inline std::vector<FileStep> DiskSteps(const std::string& trace) {
  std::vector<FileStep> steps;
  std::string lastRenamed;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" resumed>") != std::string::npos) continue;
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
      const std::size_t open = line.find('<');
      const std::size_t close = open == std::string::npos ? open : line.find('>', open);
      const std::string path = close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
      const std::string temporary = flush_trace::TemporaryFor(std::filesystem::path(path).filename().string());
      if (temporary.empty()) {
        steps.push_back({DiskStep::FlushFolder, lastRenamed});
      } else {
        steps.push_back({DiskStep::FlushFile, temporary});
      }
    } else if (line.find("rename") != std::string::npos) {
      lastRenamed = flush_trace::LastQuotedName(line);
      steps.push_back({DiskStep::Rename, lastRenamed});
    }
  }
  return steps;
}

// Roster writes (each ends with the rename of NUM_NAME.DAT) and the flushes that are theirs:
// a temporary's of a pilot file or of ROSTER.GEN, and a folder's after such a rename.
struct FlushCount {
  int RosterWrites = 0, RosterFlushes = 0, OtherFlushes = 0;
};

inline FlushCount CountFlushes(const std::vector<FileStep>& steps) {
  static const std::set<std::string> roster = {"NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT", "ROSTER.GEN"};
  FlushCount count;
  for (const FileStep& step : steps) {
    if (step.Step == DiskStep::Rename) {
      if (step.File == "NUM_NAME.DAT") ++count.RosterWrites;
    } else {
      ++(roster.contains(step.File) ? count.RosterFlushes : count.OtherFlushes);
    }
  }
  return count;
}

// How long each flush of a trace written by TracedCommand took, in milliseconds: the time
// strace puts at the end of its line ("<0.000512>"), on the "resumed" line of a call seen
// apart.
inline std::vector<double> FlushTimesMs(const std::string& trace) {
  std::vector<double> times;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const bool flush = line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos ||
                       line.find("fsync resumed>") != std::string::npos;
    const std::size_t open = line.rfind('<');
    if (!flush || line.ends_with("<unfinished ...>") || open == std::string::npos || !line.ends_with(">")) continue;
    times.push_back(std::atof(line.c_str() + open + 1) * 1000);
  }
  return times;
}

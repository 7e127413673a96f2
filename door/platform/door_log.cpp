/*
 * Builds log lines from events and appends them to the configured file. WriteLog tells the
 * listener first, then stamps, formats and appends the line, and a failure goes to the note
 * function once. The path, the node, the caller and the held end fields are state of the whole
 * process, set before the lines they should affect.
 */
#include "door/platform/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>


namespace {

// Readable by the sysop's group (a log viewer, logrotate's user), by nobody else.
constexpr mode_t LogFileMode = 0640;
constexpr std::string_view CutMark = " cut=yes";

std::string Path;
std::string Node;
std::string Caller;
std::vector<LogField> EndFields;
LogNote Note = nullptr;
LogEventListener EventListener = nullptr;
bool Noted = false;

// Takes an unsigned char so that bytes from 80h up compare as large values, not negative ones. "%"
// and "=" are excluded because the line format uses them itself.
bool Plain(unsigned char c) { return c > ' ' && c < 0x7f && c != '%' && c != '='; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Stamp(const CalendarDate& date, const TimeOfDay& time) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.Year, date.Month, date.Day,
                time.Hour, time.Minute, time.Second);
  return text;
}

void AddField(std::string& line, std::string_view key, std::string_view value) {
  line += ' ';
  line += key;
  line += '=';
  line += LogEscaped(value);
}

// Cut to fit with its mark: never inside an escaped byte, never inside a key.
void CutToFit(std::string& line) {
  // Leaves room for the mark and the LF: 512 - 1 - 8 = 503 bytes, so a cut line comes to at most
  // 512.
  line.resize(LogLineBound - 1 - CutMark.size());
  const std::size_t size = line.size();
  // A "%" in a value always starts an escape, so one in the last or last but one place has lost
  // digits: a line ending in "%4" drops both bytes, one ending in "%41" stays.
  if (line[size - 1] == '%') line.resize(size - 1);
  else if (line[size - 2] == '%') line.resize(size - 2);
  // Escaped values hold no space, so the last space starts the last field. Without a "=" after it
  // only part of a key is left, and the field goes with its space.
  const std::size_t lastField = line.rfind(' ');
  if (line.find('=', lastField) == std::string::npos) line.resize(lastField);
  line += CutMark;
}

void StandardErrorNote(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Today's date and the time together: a stamp taken across midnight reads the time again.
void Now(CalendarDate& date, TimeOfDay& time) {
  date = GetDate();
  time = GetTimeOfDay();
  const CalendarDate after = GetDate();
  if (after.Day != date.Day) {
    date = after;
    time = GetTimeOfDay();
  }
}

// The log opened for one line: the file may have been moved since the last line. A FIFO or
// a device put in the log's place is not taken (and never waited on). -1 with the reason.
int OpenForALine(std::string& failure) {
  int fd = -1;
  do {
    // O_NONBLOCK makes the open of a FIFO without a reader fail at once instead of hanging the
    // call, and O_NOFOLLOW refuses a link as the last part of the path.
    fd = open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
              LogFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = std::strerror(errno);
    return -1;
  }
  struct stat status {};
  // Asks about the open descriptor, not the path, so what is checked is what will be written.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    failure = "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// One open, one write, one close.
bool AppendLine(const std::string& line, std::string& failure) {
  const int fd = OpenForALine(failure);
  bool written = false;
  if (fd >= 0) {
    ssize_t sent = -1;
    do {
      sent = write(fd, line.data(), line.size());
    } while (sent < 0 && errno == EINTR);
    // A short write counts as a failure and is not continued, since another node's line could land
    // between the two parts. It sets no errno, hence the fixed text.
    written = sent == static_cast<ssize_t>(line.size());
    if (!written) failure = sent < 0 ? std::strerror(errno) : "disk full";
    close(fd);
  }
  return written;
}

void NoteOnce(const std::string& failure) {
  if (Noted) return;
  // Set before the note goes out, so a note function that logs in turn cannot start a second note.
  Noted = true;
  (Note != nullptr ? Note : StandardErrorNote)("The log " + Path + " cannot be written (" + failure +
                                               "); the door goes on without it.");
}

}  // namespace

std::string LogEscaped(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += Hex[byte >> 4];
      escaped += Hex[byte & 15];
    }
  }
  return escaped;
}

std::string LogUnescaped(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only "%" with two hexadecimal digits after it is an escape: "A%3DB" gives "A=B", while a
    // "%4" at the end of a cut value is kept as it stands.
    const bool escape = text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                        HexValue(text[i + 2]) >= 0;
    if (escape) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::string LogLine(const CalendarDate& date, const TimeOfDay& time, std::string_view node,
                    std::string_view caller, std::string_view event,
                    const std::vector<LogField>& fields) {
  std::string line = Stamp(date, time);
  AddField(line, "node", node);
  AddField(line, "caller", caller);
  AddField(line, "event", event);
  for (const LogField& field : fields) AddField(line, field.Key, field.Value);
  // The LF is still to come, so a line of exactly 511 bytes goes out uncut.
  if (line.size() > LogLineBound - 1) CutToFit(line);
  line += '\n';
  return line;
}

void SetLogFile(std::string_view path) {
  Path = path;
  Noted = false;
}

const std::string& LogFile() { return Path; }

void SetLogWho(int node, std::string_view caller) {
  Node = node > 0 ? std::to_string(node) : std::string();
  Caller = caller;
}

void SetLogNote(LogNote note) { Note = note; }

std::string LogEventText(std::string_view event, const std::vector<LogField>& fields) {
  std::string text = "event=" + LogEscaped(event);
  for (const LogField& field : fields) AddField(text, field.Key, field.Value);
  return text;
}

// There is one place for a listener, and a later call replaces the earlier one. The result lets a
// static initializer register it.
bool ListenToLogEvents(LogEventListener listener) {
  EventListener = listener;
  return true;
}

// Leaves the file in place if the open made it.
bool LogWritable(std::string& failure) {
  const int fd = OpenForALine(failure);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void WriteLog(std::string_view event, const std::vector<LogField>& fields) {
  // Comes before the test of the path, so the listener hears events with the log off too.
  if (EventListener != nullptr) EventListener(event, fields);
  if (Path.empty()) return;
  CalendarDate date;
  TimeOfDay time;
  Now(date, time);
  std::string failure;
  if (!AppendLine(LogLine(date, time, Node, Caller, event, fields), failure)) NoteOnce(failure);
}

// A replaced value keeps its field's place, so the fields stay in the order in which their keys
// first came.
void HoldLogEndField(std::string_view key, std::string value) {
  for (LogField& field : EndFields) {
    if (field.Key == key) {
      field.Value = std::move(value);
      return;
    }
  }
  EndFields.push_back({std::string(key), std::move(value)});
}

const std::vector<LogField>& LogEndFields() { return EndFields; }

// The event listener is left in place.
void ResetLog() {
  Path.clear();
  Node.clear();
  Caller.clear();
  EndFields.clear();
  Note = nullptr;
  Noted = false;
}

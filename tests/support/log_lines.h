#pragma once
// The door log read back as the README's grammar gives it, strictly: a line that is torn,
// too long, or has a field of the wrong form is a fault, never skipped.

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/door_log.h"

struct LogRecord {
  std::string Stamp;                         // "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> Keys;             // in the line's order
  std::map<std::string, std::string> Field;  // unescaped values
  std::string Event() const { return Field.count("event") ? Field.at("event") : ""; }
};

inline bool LogStampForm(std::string_view stamp) {
  constexpr std::string_view form = "dddd-dd-dd dd:dd:dd";
  if (stamp.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != form[i]) return false;
  }
  return true;
}

inline bool LogValueForm(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '%') {
      if (i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
        return false;
      }
      i += 2;
    } else if (c <= ' ' || c >= 0x7f || c == '=') {
      return false;
    }
  }
  return true;
}

// One line without its LF; an empty fault when it parsed.
inline std::string ParseLogLine(std::string_view line, LogRecord& record) {
  if (line.size() + 1 > LogLineBound) return "longer than the bound";
  if (!LogStampForm(line.substr(0, 19))) return "no time stamp";
  record.Stamp = line.substr(0, 19);
  std::string_view rest = line.substr(19);
  while (!rest.empty()) {
    if (rest[0] != ' ') return "fields not separated by one blank";
    rest.remove_prefix(1);
    const std::string_view token = rest.substr(0, rest.find(' '));
    rest.remove_prefix(token.size());
    const std::size_t equals = token.find('=');
    if (equals == std::string_view::npos || equals == 0) return "a field without key=value";
    const std::string key(token.substr(0, equals));
    for (const char c : key) {
      if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_') {
        return "a key of other bytes: " + key;
      }
    }
    if (!LogValueForm(token.substr(equals + 1))) return "a value not escaped: " + std::string(token);
    if (!record.Field.emplace(key, LogUnescaped(token.substr(equals + 1))).second) return "a key twice: " + key;
    record.Keys.push_back(key);
  }
  const std::vector<std::string> first = {"node", "caller", "event"};
  if (record.Keys.size() < 3 || std::vector<std::string>(record.Keys.begin(), record.Keys.begin() + 3) != first) {
    return "node, caller and event do not come first";
  }
  return {};
}

// Every line of a log; `fault` names the first one that does not parse (and the log must
// end with a whole line).
inline std::vector<LogRecord> ParseLog(const std::string& text, std::string& fault) {
  std::vector<LogRecord> records;
  fault.clear();
  if (!text.empty() && text.back() != '\n') fault = "the log ends inside a line";
  std::size_t start = 0;
  while (fault.empty() && start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, end - start);
    LogRecord record;
    const std::string why = ParseLogLine(line, record);
    if (!why.empty()) fault = why + ": " + std::string(line);
    records.push_back(std::move(record));
    start = end + 1;
  }
  return records;
}

// The events of a log in order.
inline std::vector<std::string> LogEvents(const std::vector<LogRecord>& records) {
  std::vector<std::string> events;
  for (const LogRecord& record : records) events.push_back(record.Event());
  return events;
}

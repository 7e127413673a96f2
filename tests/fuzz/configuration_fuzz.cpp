// Any text as the lines of a configuration file, each split and applied: every word fits its
// 80 characters, a line that counts has a keyword, keyword and argument are single upper-case
// words, and the BBS type stays one the door knows. Each line as the file name of
// --dropfile= picks a drop-file reader or none, never a local logon.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/setup_text.h"

namespace {

bool SingleUpperCaseWord(std::string_view word) {
  const auto outside = [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); };
  return std::none_of(word.begin(), word.end(), outside);
}

void CheckLine(std::string_view line) {
  ConfigurationLine words;
  if (SplitConfigurationLine(line, words)) {
    if (words.Keyword.Length() > 80 || words.Argument.Length() > 80 || words.Rest.Length() > 80) {
      std::abort();
    }
    if (words.Keyword.Empty() || !SingleUpperCaseWord(words.Keyword) ||
        !SingleUpperCaseWord(words.Argument)) {
      std::abort();
    }
  }
  ApplyConfigurationLine(line);
  if (Session.BbsType >= BbsTypeCount) std::abort();
  std::uint8_t type = Maint;
  if (BbsTypeForDropFile(line, Session.BbsType, type) &&
      (type >= BbsTypeCount || type == Maint || type == Local || type == Sysop || type == 6)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session = DoorSession{};
  SetConfigurationDefaults();
  // Read as the loader reads the file, but every line is applied, also after an invalid one.
  TextFile file = TextInMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (!TextEof(file)) {
    TextReadLine(file, line);
    CheckLine(line);
  }
  return 0;
}

// Any text as the lines of a drop file, read by each of the eight readers and made consistent
// as the door makes it: the caller's names come out upper-case, the minutes never exceed the
// configured limit, colour follows the graphics level and the node is never 0. Any text as a
// name line splits into a first name without a blank, and a joined last name without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/door_session.h"
#include "setup/door32_sys.h"
#include "setup/drop_files.h"
#include "setup/name_splits.h"
#include "setup/setup_text.h"
#include "setup/text_drop_files.h"

namespace {

using Reader = void (*)(const TextLines&);
constexpr Reader Readers[] = {ReadDorinfo,    ReadChainTxt,  ReadInfoBbs,  ReadCallinfoBbs,
                              ReadDoorSys,    ReadSfdoorsDat, ReadJumperDat, ReadDoor32Sys};

bool HasLowerCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckReader(Reader read, const TextLines& text) {
  Session = DoorSession{};
  Session.MaxTime = 90;
  read(text);
  MakeCallerFieldsConsistent();
  if (HasLowerCase(Session.UserFirstName) || HasLowerCase(Session.UserLastName)) std::abort();
  if (Session.MinutesAllowed > 90) std::abort();
  if (Session.AnsiColour != (Session.GraphicsLevel >= 3)) std::abort();
  if (Session.NodeNumber == 0) std::abort();
}

void CheckSplits(std::string_view line) {
  NameText first, last;
  SplitNameJoined(line, first, last);
  if (first.Str().find(' ') != std::string::npos || last.Str().find(' ') != std::string::npos) std::abort();
  if (line.substr(0, first.Length()) != first.Str()) std::abort();
  SplitNamePlain(line, first, last);
  if (first.Str().find(' ') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TextFile file = TextInMemory(bytes);
  const TextLines text = ReadTextLines(file, 40);
  for (Reader read : Readers) CheckReader(read, text);
  // A handle is a descriptor number or none; never 0, which is the caller's standard input.
  const int handle = Door32Handle(text);
  if (handle == 0 || handle < -1) std::abort();
  for (const Text255& line : text.Lines) CheckSplits(line);
  return 0;
}

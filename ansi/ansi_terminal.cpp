#include "ansi/ansi_terminal.h"

#include "door/platform/screen.h"

// Until the escape-sequence interpreter is in, a screen file's bytes are shown as they are.
void AnsiWrite(std::string_view text) { ConsoleWrite(text); }

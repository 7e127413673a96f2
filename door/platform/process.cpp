#include "door/platform/process.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/screen.h"

ExitProcedure ExitProc = nullptr;

namespace {

std::vector<std::string> Arguments;
std::vector<std::string> DoorParameters;
std::vector<std::pair<std::string, std::string>> PlatformParameters;
bool Ending = false;
int EndingCode = 0;
// What the sysop was told on the local screen (why the door ended, above all), printed again
// once the terminal is given back: the screen it stood on is gone with the door.
std::vector<std::string> ReportAfterExit;
int CallersPort = 0;

volatile sig_atomic_t HangUpPending = 0;
volatile sig_atomic_t TerminatePending = 0;
volatile sig_atomic_t EndSignal = 0;
bool NoMoreWaiting = false;  // the door ends on a caller who takes nothing
int DeferralDepth = 0;
SignalAction HangUpAction = nullptr;
SysopMessageListener MessageListener = nullptr;
LineReachCheck LineReaches = nullptr;
// The services' steps at the program's end, by EndStep.
std::array<void (*)(), 5> EndSteps{};

// The idle wait under way ends at once: one that began just after its last look at these
// flags does not sleep to its deadline.
void NoteSignal(int signal) {
  EndSignal = 1;
  CutLockWaitShort();  // a lock wait blocking in the system, on this thread or another, ends
  if (signal == SIGHUP) {
    HangUpPending = 1;
  } else {
    TerminatePending = 1;
  }
  WakeIdleWait();
}

void InstallSignalHandlers() {
  PrepareIdleWake();
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // A caller who is gone must not kill the door through a write to a closed line.
  signal(SIGPIPE, SIG_IGN);
}

void SetParameters(const std::vector<std::string>& arguments) {
  Arguments = arguments;
  DoorParameters.clear();
  PlatformParameters.clear();
  for (const std::string& argument : arguments) {
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos && equals > 2) {
      PlatformParameters.emplace_back(argument.substr(2, equals - 2), argument.substr(equals + 1));
    } else {
      DoorParameters.push_back(argument);
    }
  }
}

// Each exit procedure runs once; one that ends the program itself does not stop the chain.
void RunExitChain() {
  while (ExitProc != nullptr) {
    const ExitProcedure procedure = ExitProc;
    ExitProc = nullptr;
    try {
      procedure();
    } catch (const ProgramExit&) {
    }
  }
}

// The sysop's Ctrl-C or Ctrl-\ typed in the shell reaches the door as well (one terminal,
// one process group): like system(), the door ignores both while it waits and takes its own
// handlers back afterwards.
struct InterruptKeysIgnored {
  struct sigaction OldInterrupt {};
  struct sigaction OldQuit {};
  InterruptKeysIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &OldInterrupt);
    sigaction(SIGQUIT, &ignore, &OldQuit);
  }
  ~InterruptKeysIgnored() {
    sigaction(SIGINT, &OldInterrupt, nullptr);
    sigaction(SIGQUIT, &OldQuit, nullptr);
  }
  InterruptKeysIgnored(const InterruptKeysIgnored&) = delete;
  InterruptKeysIgnored& operator=(const InterruptKeysIgnored&) = delete;
};

// In the child: the shell starts with the default actions for the signals the door ignores.
[[noreturn]] void StartInterpreter(const std::string& shell) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (const int each : {SIGINT, SIGQUIT, SIGPIPE}) sigaction(each, &standard, nullptr);
  execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Nothing meant for the sysop goes where the caller reads it.
void WriteToStandardError(std::string_view text) {
  if (StandardErrorReachesTheCaller()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Gives false when the child could not start the interpreter.
bool WaitForInterpreter(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace

void ProgramEnd(int exitCode) {
  if (!Ending) {
    Ending = true;
    EndingCode = exitCode;
    RunExitChain();
  }
  throw ProgramExit{exitCode};
}

std::string RunErrorText(int errorNumber) {
  switch (errorNumber) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "File access denied";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 103: return "File not open";
    case 106: return "Invalid numeric format";
    case 203: return "Heap overflow";
    default: return "Run-time failure";
  }
}

void RunError(int errorNumber, std::string_view detail) {
  std::string report = "Runtime error " + std::to_string(errorNumber) + ": " + RunErrorText(errorNumber);
  if (!detail.empty()) report += " (" + std::string(detail) + ")";
  WriteLog("runtime_error", {{"code", std::to_string(errorNumber)}, {"text", report}});
  if (!Ending) {
    ConsoleWriteLineEnd();
    ConsoleWrite(report);
    ConsoleWriteLineEnd();
    SysopMessage(report, SysopLog::ByItsEvent);
  }
  ProgramEnd(errorNumber);
}

int ProgramRun(const std::vector<std::string>& arguments, void (*entry)()) {
  SetParameters(arguments);
  Ending = false;
  EndingCode = 0;
  ReportAfterExit.clear();
  CallersPort = 0;
  HangUpPending = 0;
  TerminatePending = 0;
  EndSignal = 0;
  NoMoreWaiting = false;
  DeferralDepth = 0;
  InstallSignalHandlers();
  int code = 0;
  try {
    try {
      entry();
      ProgramEnd(0);
    } catch (const std::bad_alloc&) {
      RunError(203);
    }
  } catch (const ProgramExit& exit) {
    code = exit.Code;
  }
  EndingCode = code;  // the code the program leaves with, for the steps
  for (void (*step)() : EndSteps) {
    if (step != nullptr) step();
  }
  Platform().Screen->Shutdown();
  if (!StandardErrorReachesTheCaller()) {
    for (const std::string& report : ReportAfterExit) std::fprintf(stderr, "%s\n", report.c_str());
  }
  return code;
}

bool AtProgramEnd(EndStep step, void (*action)()) {
  EndSteps[static_cast<std::size_t>(step)] = action;
  return true;
}

int ParamCount() { return static_cast<int>(DoorParameters.size()); }

std::string ParamStr(int index) {
  return index >= 1 && index <= ParamCount() ? DoorParameters[static_cast<std::size_t>(index - 1)]
                                             : std::string();
}

std::string PlatformParameter(std::string_view name) {
  for (const auto& [key, value] : PlatformParameters) {
    if (key == name) return value;
  }
  return {};
}

bool DoorParameterGiven(std::string_view parameter) {
  return std::find(DoorParameters.begin(), DoorParameters.end(), parameter) != DoorParameters.end();
}

bool PlatformParameterGiven(std::string_view name) {
  for (const auto& parameter : PlatformParameters) {
    if (parameter.first == name) return true;
  }
  return false;
}

std::string ProcessUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? std::string(user->pw_name) : std::to_string(geteuid());
}

bool RunsAsRoot() { return geteuid() == 0; }

const std::vector<std::string>& ProgramArguments() { return Arguments; }

std::string GetEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

bool RunCommandInterpreter() {
  std::string shell = GetEnvironment("COMSPEC");
  if (shell.empty()) shell = GetEnvironment("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  HandOnOutput();  // the caller sees everything written before the door stands still
  Platform().Screen->Suspend();
  if (Platform().Screen->Drawing()) {  // the sysop's terminal is the shell's now
    std::fputs("Type exit to return to the door.\n", stdout);
    std::fflush(stdout);
  }
  bool started = false;
  {
    const InterruptKeysIgnored whileTheShellRuns;
    const pid_t child = fork();
    if (child == 0) StartInterpreter(shell);
    started = child > 0 && WaitForInterpreter(child);
  }
  Platform().Screen->Resume();
  return started;
}

void SetCallersPort(int port) { CallersPort = port; }

bool SetLineReachCheck(LineReachCheck check) {
  LineReaches = check;
  return true;
}

bool StandardErrorReachesTheCaller() {
  if (LineReaches == nullptr) return false;
  if (CallersPort != CallersPortNotKnown) return LineReaches(CallersPort, STDERR_FILENO);
  for (int port = 1; port <= 4; ++port) {
    if (LineReaches(port, STDERR_FILENO)) return true;
  }
  return false;
}

bool ListenToSysopMessages(SysopMessageListener listener) {
  MessageListener = listener;
  return true;
}

void SysopMessage(std::string_view text, SysopLog log) {
  if (MessageListener != nullptr) MessageListener(text);
  if (log == SysopLog::AsNote) WriteLog("note", {{"text", std::string(text)}});
  if (Platform().Screen->Drawing()) {
    ReportAfterExit.emplace_back(text);
    return;
  }
  WriteToStandardError(text);
}

void SysopNotice(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
  PresentScreen();
  if (!Platform().Screen->Drawing()) WriteToStandardError(text);
}

void SetHangUpAction(SignalAction action) { HangUpAction = action; }

void ActOnPendingSignals() {
  if (DeferralDepth > 0) return;
  if (HangUpPending) {
    HangUpPending = 0;
    if (HangUpAction != nullptr) HangUpAction();
    ProgramEnd(0);
  }
  if (TerminatePending) {
    TerminatePending = 0;
    ProgramEnd(0);
  }
}

bool EndSignalled() { return EndSignal != 0 || NoMoreWaiting; }

void EndWithoutWaiting() { NoMoreWaiting = true; }

bool ProgramEnding() { return Ending; }

int ProgramExitCode() { return EndingCode; }

bool EndsDeferred() { return DeferralDepth > 0; }

SignalDeferral::SignalDeferral() { ++DeferralDepth; }
SignalDeferral::~SignalDeferral() { --DeferralDepth; }

namespace {

// Pending signals are acted on at the end of every pass of the idle waits.
constexpr IdleService SignalService{.EndOfPass = ActOnPendingSignals};
[[maybe_unused]] const bool SignalsServed = ServeInIdleWaits(SignalService);

}  // namespace

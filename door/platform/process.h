#pragma once
// The program's parameters and environment, the command interpreter, and the one end path:
// every end of the program runs the exit-procedure chain once and leaves with its exit code.

#include <string>
#include <string_view>
#include <vector>

// The exit-procedure chain: an exit procedure that installs itself remembers the one it
// replaces and puts it back when it runs, so the chain goes on until ExitProc stays empty.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// Thrown by ProgramEnd once the chain has run; the program entry catches it.
struct ProgramExit {
  int Code;
};

// Ends the program with an exit code. Never returns.
[[noreturn]] void ProgramEnd(int exitCode);
// Ends the program with a run-time error report ("Runtime error N: " and a short text) on
// the local screen and for the sysop's log; the exit code is the error number.
[[noreturn]] void RunError(int errorNumber, std::string_view detail = {});
std::string RunErrorText(int errorNumber);

// Runs an entry point as a whole program: sets the parameters, runs it, and turns every end
// (a return, ProgramEnd, a run-time error) into the exit code. Used by main and by tests.
int ProgramRun(const std::vector<std::string>& arguments, void (*entry)());

// The door's own parameters, 1-based. Parameters of the form --NAME=VALUE are read by the
// platform alone (PlatformParameter) and are not among them.
int ParamCount();
std::string ParamStr(int index);
std::string PlatformParameter(std::string_view name);
// Whether a door parameter stands on the command line just as given ("--pilots").
bool DoorParameterGiven(std::string_view parameter);
// Whether --NAME= is on the command line, with a value or an empty one.
bool PlatformParameterGiven(std::string_view name);
// Every parameter as the program was given it, in order: the door's own and the platform's.
const std::vector<std::string>& ProgramArguments();

std::string GetEnvironment(std::string_view name);
// The name of the user the program runs as (its user id when it has no name); whether it is root.
std::string ProcessUserName();
bool RunsAsRoot();
// Runs the command interpreter (COMSPEC, else SHELL, else /bin/sh) with the host terminal
// handed to it, and waits for it. Gives false when it could not be started.
bool RunCommandInterpreter();

// A message meant for the sysop's eyes (set-up errors, run-time errors, carrier loss): it goes
// to standard error at once when the local screen is not drawn on a terminal, and otherwise
// once the program has given the terminal back, so the sysop still reads why the door ended.
void SysopMessage(std::string_view text);
// A note for the sysop while the door goes on (a node waiting for its caller): on the local
// screen, shown at once, when that is drawn on a terminal; otherwise on standard error.
void SysopNotice(std::string_view text);

// Hang-up and termination signals are acted on at the next idle pass, never in the middle of
// writing game files. The action for a hang-up can be replaced (the door treats it as loss of
// carrier); termination ends the program through ProgramEnd(0).
using SignalAction = void (*)();
void SetHangUpAction(SignalAction action);
void ActOnPendingSignals();
// A hang-up or termination signal has come, or the door ends on a caller who takes nothing
// (EndWithoutWaiting); it stays so until the next program run. The door is on its way out,
// and a line stops waiting for a caller who takes nothing. What he cannot take at once is
// dropped, so the end can never hang on him.
bool EndSignalled();
// The door ends while its output waits for room (the caller's time ran out, say): from here
// on EndSignalled holds, so its last words go out only as far as there is room.
void EndWithoutWaiting();
// The end path has begun: the exit-procedure chain runs or has run.
bool ProgramEnding();
// The exit code the program leaves with, once the end path has begun.
int ProgramExitCode();
// A SignalDeferral is held: game files are being written, and nothing may end the program.
bool EndsDeferred();
// Held while game files are written: pending signals wait until the last guard is gone.
struct SignalDeferral {
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

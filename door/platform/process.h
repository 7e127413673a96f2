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
// (a return, ProgramEnd, a run-time error) into the exit code. Once the exit-procedure chain
// has run, the platform's services take their steps at the end (AtProgramEnd), the screen
// is given back, and what the sysop was told is printed again. Used by main and by tests.
int ProgramRun(const std::vector<std::string>& arguments, void (*entry)());

// The steps the platform's services take at every end of the program, in this order: the
// devices hand their lines what they still hold, the lines hand it to the caller, the trace
// records the exit after the caller's last bytes and ends, the node's monitors learn why the
// node ended, and the speaker is heard out and closed.
enum class EndStep { Devices, Lines, Trace, Monitors, Speaker };
// A service's step (one for each kind of step); gives true, so that a file can register as
// it starts.
bool AtProgramEnd(EndStep step, void (*action)());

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

// The serial port whose line is the caller's (1 to 4); 0 when the run has no caller on a
// line (a local session, a command such as the bulletin: how every run starts); or
// CallersPortNotKnown, for a door that serves a caller it does not know yet, when the line
// of every port counts, standard I/O among them: a BBS may start the door with one pty for
// all three streams.
constexpr int CallersPortNotKnown = -1;
void SetCallersPort(int port);
// Standard error is open on the caller's line (the same terminal, pipe or socket): nothing
// meant for the sysop may go there, or the caller reads it too.
bool StandardErrorReachesTheCaller();
// What tells whether descriptor fd is open on the device of a port's line: the lines set it
// as they start; without lines no line reaches anything.
using LineReachCheck = bool (*)(int port, int fd);
bool SetLineReachCheck(LineReachCheck check);

// A message meant for the sysop's eyes (set-up errors, run-time errors, carrier loss, why the
// call ended): the node's monitors are told it when the node ends, and it goes to standard
// error, at once when the local screen is not drawn on a terminal and otherwise once the
// program has given the terminal back, so the sysop still reads why the door ended. Never
// to standard error where that reaches the caller: the callers of this write each such
// message on the local screen as well. The log has it as a note, unless the event that gave
// it logs itself (the ends of a call and the errors log their own line, text and all).
// The listener, when one is set, hears every message first (the node's monitors).
enum class SysopLog { AsNote, ByItsEvent };
void SysopMessage(std::string_view text, SysopLog log = SysopLog::AsNote);
using SysopMessageListener = void (*)(std::string_view text);
bool ListenToSysopMessages(SysopMessageListener listener);
// A note for the sysop while the door goes on (a node waiting for its caller): on the local
// screen, shown at once; where that is not drawn on a terminal, on standard error too (unless
// that reaches the caller).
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

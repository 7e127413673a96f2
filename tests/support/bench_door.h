#pragma once
// The benchmarks' node: the drop file of their one caller, and a free port to listen on.

#include <string>

#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"

// The bench caller's DOOR.SYS: BENCH PILOT on COM1 at 38400 with ANSI and 60 minutes left.
inline std::string BenchDoorSys() { return DoorSys("38400", "Y", "BENCH PILOT"); }

#pragma once
// The logons of a session run at the local console without a drop file (maintenance, local,
// sysop), and the system information screen. All of it is written on the local screen only.

#include <string>
#include <utility>
#include <vector>

// Maintenance logon: the system's own run, no prompts.
void MaintenanceLogon();
// Local logon: asks the person at the console for a name.
void LocalLogon();
// Sysop fast logon: the sysop plays under the configured name.
void SysopLogon();
// The framed "Current System Information" screen, written at the cursor.
void ShowSessionInfo();
// Its lines: each label ("   Baud rate: ") and value, in order; a pair of empty texts for a
// blank line.
std::vector<std::pair<std::string, std::string>> SessionInfo();

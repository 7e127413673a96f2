#pragma once
// The sysop's help box: the time keys and the labelled Alt-letter hot keys, shown on the
// local screen over whatever was there until the sysop presses a key.

void ShowSysopHelp();

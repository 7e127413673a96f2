#pragma once
// The sysop's shell: the caller is told to stand by, the port is let go, the command
// interpreter runs on the local console, and the door takes the port and screen back.

void ShellToDos();

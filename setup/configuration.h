#pragma once
// The door's configuration: defaults, the configuration file and the command line.

// Every configuration field of the session to its default.
void SetConfigurationDefaults();

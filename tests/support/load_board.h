#pragma once
// A busy board's pieces: the pilots' names and a port for every node.

#include <set>
#include <string>
#include <vector>

#include "tests/support/telnet_caller.h"

// Every first name with every last one, as the drop file delivers them (upper case, first
// and last): all first names with the first last name, then with the second, and so on.
inline std::vector<std::string> FirstAndLastNames(const std::vector<std::string>& first,
                                                  const std::vector<std::string>& last) {
  std::vector<std::string> names;
  for (const std::string& l : last) {
    for (const std::string& f : first) names.push_back(f + " " + l);
  }
  return names;
}

// Ports free now and all different, so that no two nodes listen on the same one.
inline std::vector<int> DistinctFreePorts(int count) {
  std::set<int> taken;
  std::vector<int> ports;
  while (static_cast<int>(ports.size()) < count) {
    const int port = TelnetCaller::FreePort();
    if (port > 0 && taken.insert(port).second) ports.push_back(port);
  }
  return ports;
}

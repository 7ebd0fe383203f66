// Runs the real zorvan program (ZORVAN_BINARY) headless for a test and
// collects its exit status and both output streams. The child gets this test
// program's environment (its XDG_CONFIG_HOME, so COM1 is the simulator's
// link).
#pragma once

#include <string>
#include <vector>

namespace testenv {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs ZORVAN_BINARY with args and waits for it (bounded by boundMs; killed
// after that).
ProcessResult RunZorvan(const std::vector<std::string>& args, int boundMs = 120000);
// The same for another program, a copy of zorvan kept elsewhere, say.
ProcessResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         int boundMs = 120000);

// The same for another copy of the program, at binary.
ProcessResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         int boundMs = 120000);

}  // namespace testenv

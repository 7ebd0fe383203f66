// The command line as the program's main parses it, from the arguments
// that follow the program's name, without starting the program.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace testenv {

inline CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zorvan");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

}  // namespace testenv

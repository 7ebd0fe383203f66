// handheld-sim: the simulated handheld terminal (see --help).
#include <sys/prctl.h>

#include <cstdio>

#include "sim/handheld.h"
#include "sim/options.h"

int main(int argc, char** argv) {
  sim::Options options;
  std::string error;
  switch (sim::ParseOptions(argc, argv, &options, &error)) {
    case sim::ParseResult::kHelp:
      std::fputs(sim::Usage().c_str(), stdout);
      return sim::kExitAsExpected;
    case sim::ParseResult::kError:
      std::fprintf(stderr, "handheld-sim: %s\nTry handheld-sim --help.\n", error.c_str());
      return sim::kExitUsage;
    case sim::ParseResult::kRun:
      break;
  }
  // Wake-ups on time: the line-rate emulation releases each byte at its due
  // time, which the default timer slack of 50 us would blur.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sim::Handheld handheld(options);
  return handheld.Run();
}

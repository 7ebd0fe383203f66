// `zorvan --doctor`: checks this PC and each cradle or port for what keeps
// a station from working, and prints one line per finding with the command
// that fixes it. The facts come from the platform (platform/port_facts.h);
// the judgement and every text are here.
//
// This PC: brltty taking USB serial adapters for braille displays, USB
// serial devices that udev gave no cradle name. Each port (those given with
// --port; else every cradle present and every COMn that a link maps): the
// device is there (a COMn that is not mapped says so first), this user may
// open it (else the group, the login or the rule that would let it), no
// other process holds it (which one; a zorvan station serving it is none to
// fix), ModemManager leaves it alone, the
// adapter's latency timer and low latency, and a COMn link to a tty number
// that may change.
#pragma once

#include <string>
#include <vector>

#include "platform/cradles.h"
#include "platform/port_facts.h"

// One thing to fix: what it concerns ("this PC", a port's name), what is
// wrong, and the command (or step) that fixes it.
struct Finding {
  std::string subject;
  std::string problem;
  std::string fix;
};

// A port to check: its name and what the name stands for.
struct PortToCheck {
  std::string name;
  bool com = false;           // a COMn name
  bool linked = false;        // a COMn that a link maps
  std::string linkText;       // where that link points, as written
  bool needsMapping = false;  // port_names.h PortNeedsMapping
  bool cradleLabel = false;   // the name is a cradle's label
  std::string cradleEntry;    // the cradle entry its device is behind, "" when none
  std::string suggestion;     // the device to map a COMn to (a cradle present, an adapter)
  DeviceFacts device;
};

// The findings for this PC, given the cradles present.
std::vector<Finding> JudgePc(const PcFacts& pc, const std::vector<Cradle>& cradles);

// The findings for one port.
std::vector<Finding> JudgePort(const PortToCheck& port, const PcFacts& pc);

// The file name of the package's udev rules.
extern const char kCradleRulesName[];

// Checks this PC and ports (none given: every cradle and every mapped
// COMn), prints the findings on standard output; 0 when there is nothing
// to fix, 1 otherwise.
int RunDoctor(const std::vector<std::string>& ports);

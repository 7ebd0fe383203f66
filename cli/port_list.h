// The port list that `zorvan --list-ports` prints.
#pragma once

#include <cstdio>

// Lists the ports for a terminal, in UTF-8: COM1 to COM9 with the device each
// stands for (a device, or a network port's URL) and whether it opens (or
// why not: a network port is connected to and set up; a COMn that needs a
// mapping says so), then the cradles (label, device, by-id name, driver and
// the COMn that map to them), then the serial devices present that no COMn
// stands for, each with the command that maps it.
void ListPorts(std::FILE* out);

// What a test checks of a port once a run has let it go.
#pragma once

#include <string>

namespace testenv {

// The port's device opens again at once (a test failure when not): the run
// released its lock and its exclusive use of the line.
void ExpectPortFree(const std::string& device);

}  // namespace testenv

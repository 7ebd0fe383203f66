// The table on standard error after the stations have ended: one row per
// station, from its end event or, without one, from how its process ended.
#pragma once

#include <vector>

#include "cli/station_child.h"

// Port, device, procedure, file, bytes, seconds, the image's short SHA-256
// and size, and outcome.
void PrintSummary(const std::vector<Station>& stations);

// Serving stations: port, the device of its last exchange, exchanges done,
// failed and interrupted, the last exchange's outcome, the short SHA-256
// and size of the last image it loaded, and how the station ended.
void PrintServeSummary(const std::vector<Station>& stations);

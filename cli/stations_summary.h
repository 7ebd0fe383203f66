// The table on standard error after the stations have ended: one row per
// station, from its end event or, without one, from how its process ended.
#pragma once

#include <vector>

#include "cli/station_child.h"

// Port, device, procedure, file, bytes, seconds and outcome.
void PrintSummary(const std::vector<Station>& stations);

// Serving stations: port, the last exchange's device, exchanges done and
// failed, the last exchange's outcome, and how the station ended.
void PrintServeSummary(const std::vector<Station>& stations);

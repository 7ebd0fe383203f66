// Checks a zorvan --events stream against the published schema with
// support/validate_events.py (Python's jsonschema).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_env.h"  // Lines

namespace testenv {

// The events of a stream of one kind ("end", "wait", ...), parsed, in
// order; with port, only those of that station.
std::vector<nlohmann::ordered_json> Events(const std::string& stream, const std::string& kind,
                                           const std::string& port = "");

// Empty when every line of stream is a valid event and the stream opens
// with one start and closes with one end event (with stations: each port's
// events do, and every event carries its port); else the complaints.
// With serve, each stream is a serving station's (validate_events.py --serve).
std::string EventSchemaFaults(const std::string& stream, bool stations = false, bool serve = false);

}  // namespace testenv

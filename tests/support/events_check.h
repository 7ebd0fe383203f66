// Checks a zorvan --events stream against the published schema with
// support/validate_events.py (Python's jsonschema).
#pragma once

#include <string>

namespace testenv {

// Empty when every line of stream is a valid event and the stream opens
// with one start and closes with one end event (with stations: each port's
// events do, and every event carries its port); else the complaints.
// With serve, each stream is a serving station's (validate_events.py --serve).
std::string EventSchemaFaults(const std::string& stream, bool stations = false, bool serve = false);

}  // namespace testenv

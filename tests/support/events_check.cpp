/*
 * Picks the events of one kind out of a stream of JSON lines, and checks a whole stream by writing
 * it to a temporary file and running an external validator over it.
 */
#include "tests/support/events_check.h"

#include <cstdlib>

#include "tests/support/test_env.h"

namespace testenv {

std::vector<nlohmann::ordered_json> Events(const std::string& stream, const std::string& kind,
                                           const std::string& port) {
  std::vector<nlohmann::ordered_json> events;
  for (const std::string& line : Lines(stream)) {
    // With exceptions off, a line that is not JSON parses to a discarded value, which is no object
    // and so is skipped.
    nlohmann::ordered_json event = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!event.is_object() || event.value("event", "") != kind) continue;
    if (!port.empty() && event.value("port", "") != port) continue;
    events.push_back(event);
  }
  return events;
}

std::string EventSchemaFaults(const std::string& stream, bool stations, bool serve) {
  const std::string dir = MakeTempDir("events");
  WriteFile(dir + "/events.jsonl", stream);
  const std::string command = std::string("/usr/bin/python3 ") + EVENTS_VALIDATOR + " " +
                              EVENTS_SCHEMA + " " + dir + "/events.jsonl" +
                              (stations ? " --stations" : "") + (serve ? " --serve" : "") + " > " +
                              dir + "/faults.txt 2>&1";
  const int status = std::system(command.c_str());
  const std::string faults = ReadFile(dir + "/faults.txt");
  // status is what system returns, a wait status and not the exit code: a validator exiting with 1
  // shows as 256.
  return status == 0 ? "" : "status " + std::to_string(status) + ": " + faults;
}

}  // namespace testenv

/*
 * Writes the stream to a temporary directory and lets the Python validator judge it through a
 * shell command.
 */
#include "tests/support/events_check.h"

#include <cstdlib>

#include "tests/support/test_env.h"

namespace testenv {

std::string EventSchemaFaults(const std::string& stream, bool stations, bool serve) {
  const std::string dir = MakeTempDir("events");
  WriteFile(dir + "/events.jsonl", stream);
  const std::string command = std::string("/usr/bin/python3 ") + EVENTS_VALIDATOR + " " +
                              EVENTS_SCHEMA + " " + dir + "/events.jsonl" +
                              (stations ? " --stations" : "") + (serve ? " --serve" : "") + " > " +
                              dir + "/faults.txt 2>&1";
  const int status = std::system(command.c_str());
  const std::string faults = ReadFile(dir + "/faults.txt");
  // The number is system()'s raw wait status, so an exit code of 1 reads "status 256"; a silent
  // failure still gives a non-empty result.
  return status == 0 ? "" : "status " + std::to_string(status) + ": " + faults;
}

}  // namespace testenv

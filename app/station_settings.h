// The settings of several stations, kept under a key of their own beside
// the window's: which ports are stations, the firmware image of their '$'
// exchanges, whether they keep serving, whether the board follows the
// cradles, and how often a serving station
// probes while it waits for the next handheld. The station board reads and
// writes them; a serving station reads the probe interval.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

extern const char* const kStationsKey;

// A serving station probes this often while no handheld answers, ms: the
// default, and the least and largest an option or the setting may give.
constexpr DWORD kDefaultProbeIntervalMs = 1000;
constexpr DWORD kMinProbeIntervalMs = 100;
constexpr DWORD kMaxProbeIntervalMs = 60000;

struct StationSettings {
  std::vector<std::string> ports;  // UTF-8, in the board's order
  std::string image;               // UTF-8 path of the firmware image; empty when none
  bool serve = false;              // stations keep serving
  bool followCradles = false;      // the board has a row for each cradle present
  DWORD probeIntervalMs = kDefaultProbeIntervalMs;
};

// Reads them; absent or damaged values read as the defaults, an interval
// out of range as the nearest bound.
StationSettings LoadStationSettings();

// Writes the ports, the image, serve and following (the probe interval is set by hand
// and never written); false when the store cannot be written.
bool SaveStationSettings(const StationSettings& settings);

// The ports as one value: names separated by ';' (no port name or URL
// holds one), and back; empty names are dropped.
std::string JoinPorts(const std::vector<std::string>& ports);
std::vector<std::string> SplitPorts(const std::string& text);

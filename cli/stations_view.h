// What the stations' parent shows while they run: on a terminal (unless
// quiet) one progress line per station, redrawn in place on standard error;
// the stations' boxes on standard error; on standard output their
// transcript lines after their port ("COM2: order.dat"), or with --events
// their events, each with a "port" field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/station_child.h"

class StationsView {
 public:
  StationsView(bool events, bool quiet, bool serve);

  // One event of a station (a line of its standard output).
  void OnEvent(Station& s, const std::string& line);

  // What the parent itself tells of a station: text on standard error
  // after its port, and with events the event on standard output (with the
  // station's port; none when it is null).
  void Tell(const Station& s, const std::string& text, nlohmann::ordered_json event);

  // Redraws the progress lines when something changed and the last draw is
  // old enough.
  void Tick(const std::vector<Station>& stations);

  // Removes the progress lines for good.
  void Finish() { Erase(); }

  // The milliseconds until the next redraw may be due, or -1: wait for input.
  int WaitMs() const;

 private:
  // A line on out (standard output or error), above the progress lines.
  // With events, standard output carries them instead of the transcript.
  void Write(std::FILE* out, const std::string& text);
  void Erase();
  void Draw(const std::vector<Station>& stations);

  const bool m_events;
  const bool m_serve;
  const bool m_terminal;
  const bool m_sameTerminal;
  // Standard output and error are terminals and standard output carries
  // the stations' lines, which hold a box's text: the box is not shown on
  // standard error again.
  const bool m_boxesInLines;
  size_t m_drawn = 0;  // progress lines on the screen
  bool m_changed = true;
  std::int64_t m_lastDrawMs = 0;
};

/*
 * Passes the stations' events on to the parent's output and keeps a block of progress lines below
 * them. Events and notices only mark the view as changed; Tick does the drawing, so a burst of
 * events costs one redraw. Text that goes to the same terminal first removes the block, and the
 * next Tick puts it back. m_drawn ties this together: it must equal the number of block lines on
 * the screen, since the cursor moves up by it.
 */
#include "cli/stations_view.h"

#include <unistd.h>

#include <algorithm>

#include "cli/terminal.h"
#include "exchange/events.h"
#include "exchange/progress_text.h"
#include "platform/language.h"

namespace {

// On a terminal the stations' progress lines are redrawn at most this often.
constexpr int kRedrawMs = 100;

}  // namespace

// m_sameTerminal is computed from m_terminal, and members are initialized in the order of their
// declaration, so m_terminal has to stay declared first.
StationsView::StationsView(bool events, bool quiet, bool serve)
    : m_events(events),
      m_serve(serve),
      m_terminal(!quiet && IsTerminal(STDERR_FILENO)),
      m_sameTerminal(m_terminal && !events && IsTerminal(STDOUT_FILENO)),
      m_boxesInLines(!events && IsTerminal(STDOUT_FILENO) && IsTerminal(STDERR_FILENO)) {}

void StationsView::OnEvent(Station& s, const std::string& line) {
  StationTrack::Json event = s.track.Take(line, ProgressNowMs());
  // A line that yields no event object is dropped and causes no redraw.
  if (!event.is_object()) return;
  const std::string kind = EventText(event, "event");
  if (kind == "line") {
    Write(stdout, s.port + ": " + EventText(event, "text"));
  } else if (kind == "box" && !m_boxesInLines) {
    Write(stderr, s.port + ": " + EventText(event, "caption") + ": " + EventText(event, "text"));
  }
  m_changed = true;
  if (m_events) {
    if (!event.contains("port")) event["port"] = s.port;
    WriteEventLine(stdout, event);
  }
}

void StationsView::Tell(const Station& s, const std::string& text, nlohmann::ordered_json event) {
  Write(stderr, s.port + ": " + ShownText(text));
  m_changed = true;
  if (m_events && event.is_object()) {
    if (!event.contains("port")) event["port"] = s.port;
    WriteEventLine(stdout, event);
  }
}

void StationsView::Tick(const std::vector<Station>& stations) {
  if (!m_terminal || !m_changed) return;
  const std::int64_t now = ProgressNowMs();
  // The interval holds only while a block is on the screen. Drawn at 1000 ms, it is not redrawn at
  // 1060 but can be at 1100; if a written line has erased it meanwhile, the next Tick draws at
  // once.
  if (m_drawn > 0 && now - m_lastDrawMs < kRedrawMs) return;
  Draw(stations);
  m_lastDrawMs = now;
  m_changed = false;
}

int StationsView::WaitMs() const { return m_terminal ? kRedrawMs : -1; }

void StationsView::Write(std::FILE* out, const std::string& text) {
  if (m_events && out == stdout) return;
  const bool covers = m_terminal && (out == stderr || m_sameTerminal);
  if (covers) Erase();
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
  if (covers) m_changed = true;
}

void StationsView::Erase() {
  if (m_drawn == 0) return;
  // Each drawn line ends in a newline, so the cursor rests just below the block. With three lines
  // it goes up three, to the first of them, and clears from there down.
  std::fputs((CursorUp(m_drawn) + kEraseDown).c_str(), stderr);
  std::fflush(stderr);
  m_drawn = 0;
}

void StationsView::Draw(const std::vector<Station>& stations) {
  size_t width = 0;
  for (const Station& s : stations) width = std::max(width, s.port.size());
  std::string text = CursorUp(m_drawn);
  for (const Station& s : stations) {
    // A copy, so that setting the current time does not touch the track's own state.
    ProgressState state = s.track.state();
    state.nowMs = ProgressNowMs();
    std::string line = s.port + std::string(width - s.port.size(), ' ') + "  ";
    if (s.unplugged) {
      line += ShownText("unplugged");
    } else if (s.track.waiting() && !s.track.ended()) {
      line += ShownText("waiting for a handheld");
    } else {
      line += s.track.ended() ? ShownText(OutcomeName(s.track.outcome()))
                              : FormatProgressLine(state, true);
    }
    if (m_serve) line += "  (" + ShownText(CountsText(s.track.counts())) + ")";
    // The line is cut to the terminal's width because a wrapped one would take two rows, and
    // m_drawn would then count too few.
    text += kLineStart + FitLine(line, STDERR_FILENO) + kEraseToEnd + "\n";
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  m_drawn = stations.size();
}

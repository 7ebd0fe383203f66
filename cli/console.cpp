/*
 * Turns the reports of one run into text: transcript or event lines on standard output, the
 * progress line and boxes on standard error. BeginRound resets what the previous press left;
 * OnProgress and OnTranscript then pass reports on to Draw, PrintTranscript and the event stream,
 * while m_holding keeps a press unseen. The two outputs share m_lineOpen, which tells that an
 * unfinished line stands on the terminal and must be cleared before other text. The m_last fields
 * describe the last line drawn, so that redraws are rationed and the closing count appears once.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/zorvanDlg.h"
#include "cli/terminal.h"
#include "exchange/progress_text.h"
#include "platform/codepage.h"
#include "platform/language.h"

namespace {

// On a terminal the progress line is redrawn at most this often; on a pipe
// or file a plain line is written at most this often.
constexpr std::int64_t kTerminalRedrawMs = 100;
constexpr std::int64_t kPlainIntervalMs = 1000;

// The transcript as a terminal shows it: UTF-8 in the program's language,
// with plain line ends.
std::string TranscriptText(const std::string& gbk) {
  const std::string text = ShownText(GbkToUtf8(gbk));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

// Members are initialized in the order of their declaration, so m_terminal must stay declared
// before m_sameTerminal, which reads it. With events m_sameTerminal is false even on one terminal,
// as no transcript is there to show a box's text.
Console::Console(bool quiet, EventStream* events)
    : m_quiet(quiet),
      m_terminal(IsTerminal(STDERR_FILENO)),
      m_sameTerminal(m_terminal && IsTerminal(STDOUT_FILENO) && events == nullptr),
      m_events(events) {}

void Console::SetRunInfo(unsigned graceMs, const std::string& image) {
  m_graceMs = graceMs;
  m_image = image;
}

// m_lineOpen and m_lastDrawMs survive the reset: a line left open still has to be cleared, and
// with m_drawn false the first progress line is drawn whatever the time since the last one.
void Console::BeginRound(bool hold) {
  m_holding = hold;
  m_heldBoxes.clear();
  m_eventsStarted = false;
  m_printed.clear();
  m_drawn = false;
  m_lastPhase = ProgressPhase::kIdle;
  m_countedPhase = ProgressPhase::kIdle;
  m_lastSector = -1;
  m_lastDone = -1;
}

// The hold must end first, or OnProgress could drop this state as well. Progress goes before the
// boxes so that, with events, the start event precedes the box events.
void Console::Release(const ProgressState& state) {
  m_holding = false;
  OnProgress(state);
  for (const auto& box : m_heldBoxes) ShowBox(box.first, box.second);
  m_heldBoxes.clear();
}

void Console::Box(const std::string& caption, const std::string& text) {
  if (m_holding) {
    m_heldBoxes.emplace_back(caption, text);
  } else {
    ShowBox(caption, text);
  }
}

void Console::OnProgress(const ProgressState& state) {
  if (m_holding) {
    if (!state.probed || EventProcedure(state.result) == nullptr) return;
    m_holding = false;
  }
  if (m_events != nullptr) {
    if (!m_eventsStarted) m_events->Start(state, m_graceMs, m_image);
    m_eventsStarted = true;
    m_events->Progress(state);
  }
  if (m_quiet) return;
  const bool counting = IsCounting(state);
  if (counting) m_countedPhase = state.phase;
  if (!counting && state.phase != ProgressPhase::kErasing) {
    // The count as it ended is the last progress line, drawn or not.
    TellLastCount(state);
    if (state.phase == ProgressPhase::kEnded) EndProgressLine();
    return;
  }
  const bool newPhase = state.phase != m_lastPhase;
  // What lets a terminal redraw before its interval is over: another sector while erasing, or a
  // count that has reached its total and is not drawn yet.
  const bool finished = state.phase == ProgressPhase::kErasing
                            ? state.sector != m_lastSector
                            : state.doneBytes == state.totalBytes && state.doneBytes != m_lastDone;
  const std::int64_t since = state.nowMs - m_lastDrawMs;
  if (m_terminal) {
    if (m_drawn && !newPhase && !finished && since < kTerminalRedrawMs) return;
  } else {
    // A plain line cannot be replaced, so a new phase or a finished count gets no exception here;
    // a last count skipped this way is printed later by TellLastCount.
    if (m_drawn && since < kPlainIntervalMs) return;
  }
  Draw(state);
}

void Console::Draw(const ProgressState& state) {
  if (m_terminal) {
    const std::string line = FitLine(FormatProgressLine(state, true), STDERR_FILENO);
    std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
    m_lineOpen = true;
  } else {
    std::fprintf(stderr, "%s\n", FormatProgressLine(state, false).c_str());
  }
  std::fflush(stderr);
  m_drawn = true;
  m_lastDrawMs = state.nowMs;
  m_lastPhase = state.phase;
  m_lastSector = state.sector;
  m_lastDone = state.doneBytes;
}

void Console::TellLastCount(const ProgressState& state) {
  if (m_quiet || m_holding || m_countedPhase == ProgressPhase::kIdle) return;
  // The last line drawn may lag behind: drawn at 3072 of 4096 bytes, the next report too soon to
  // draw, then the end at 4096 makes one more line. After that Draw both sides match, so a
  // repeated call prints nothing.
  if (m_lastPhase == m_countedPhase && m_lastDone == state.doneBytes) return;
  // Drawn as the count stood when it last moved: in its counting phase.
  ProgressState last = state;
  last.phase = m_countedPhase;
  Draw(last);
}

void Console::EndCount(const ProgressState& state) {
  if (m_holding) return;
  if (m_events != nullptr) m_events->LastCount(state);
  TellLastCount(state);
}

void Console::OnTranscript(const CString& log) {
  if (!m_holding) PrintTranscript(log.str(), false);
}

void Console::PrintTranscript(const std::string& log, bool whole) {
  std::string stable = log;
  if (!whole) {
    const size_t end = log.rfind("\r\n");
    // Without a complete line the size becomes 0. In "A\r\nB" the line end is found at 1, and the
    // cut at 3 keeps "A\r\n".
    stable.resize(end == std::string::npos ? 0 : end + 2);
    for (const char* progress : kProgressLines) {
      if (EndsWith(stable, progress)) stable.resize(stable.size() - std::strlen(progress));
    }
  }
  // The transcript only grows; should it ever not, the rest waits for the
  // end of the run.
  if (stable.compare(0, m_printed.size(), m_printed) != 0) {
    if (!whole) return;
    m_printed.clear();
  }
  if (stable.size() == m_printed.size()) return;
  // m_printed holds the GBK bytes as they came, so its length is the offset of the new part, and
  // only that part is converted.
  const std::string text = TranscriptText(stable.substr(m_printed.size()));
  if (m_lineOpen && m_sameTerminal) {
    std::fputs(kClearLine, stderr);
    std::fflush(stderr);
    m_drawn = false;
  }
  if (m_events != nullptr) {
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      // Splits "a\nb\n" into "a" and "b": after the last '\n' start equals the size, and the loop
      // ends without an empty line.
      if (end == std::string::npos) end = text.size();
      m_events->Line(text.substr(start, end - start));
      start = end + 1;
    }
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  m_printed = stable;
}

void Console::PrintOwnLine(const std::string& text) {
  if (m_events != nullptr) {
    m_events->Line(text);
  } else {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
}

void Console::EndProgressLine() {
  if (!m_lineOpen) return;
  std::fputs(kClearLine, stderr);
  std::fflush(stderr);
  m_lineOpen = false;
  m_drawn = false;
}

void Console::ShowState(const std::string& text) {
  if (m_quiet || !m_terminal) return;
  std::fprintf(stderr, "%s%s", kClearLine, FitLine(text, STDERR_FILENO).c_str());
  std::fflush(stderr);
  m_lineOpen = true;
}

void Console::PrintSummary(const ProgressState& state) {
  if (m_quiet) return;
  EndProgressLine();
  const std::string summary = FormatProgressSummary(state);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  std::fflush(stderr);
}

void Console::ShowBox(const std::string& caption, const std::string& text) {
  EndProgressLine();
  if (!m_sameTerminal) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
  if (m_events != nullptr) m_events->Box(caption, text);
}

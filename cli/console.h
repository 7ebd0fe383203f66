// What one run without a window shows while it goes (the progress sink of
// exchange/progress.h): the transcript on standard output as its lines are
// shown (or, with --events, the event lines instead), message boxes on
// standard error as "caption: text" (not again on the terminal where the
// transcript, which holds their text, shows), and progress on standard
// error in the run's language: on a terminal one line redrawn in place,
// otherwise a plain line at most once a second. A serving station holds a
// press of Start back unseen until its probe has chosen a procedure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/events.h"
#include "exchange/progress.h"

class Console : public ProgressSink {
 public:
  // With events, standard output carries the events instead of the
  // transcript.
  Console(bool quiet, EventStream* events);

  // What the start event tells besides the state: the answer grace and the
  // image path in the file box (UTF-8).
  void SetRunInfo(unsigned graceMs, const std::string& image);

  // A new press of Start. With hold, nothing of it is shown until the probe
  // has chosen a procedure: a serving station's look for the next handheld
  // that finds none stays unseen (its transcript line, its box, its events).
  void BeginRound(bool hold);
  // True while nothing of the current press is shown: it has found no
  // handheld yet.
  bool Holding() const { return m_holding; }
  // Shows what was held back after all, from state on.
  void Release(const ProgressState& state);

  // A message box (UTF-8): on standard error (unless the transcript, which
  // takes its text, shows on the same terminal) and as a box event, or held.
  void Box(const std::string& caption, const std::string& text);

  void OnProgress(const ProgressState& state) override;
  void OnTranscript(const CString& log) override;

  // Prints what is new in the transcript (GBK): its complete lines but a
  // progress line at the end (which the outcome will replace), or at the
  // end of the run all of it.
  void PrintTranscript(const std::string& log, bool whole);
  // A line of the program's own (UTF-8): on standard output, or as a line
  // event.
  void PrintOwnLine(const std::string& text);
  // Ends an open progress line on the terminal, so that the next text
  // starts on a line of its own.
  void EndProgressLine();
  // A line of state (UTF-8) in the progress line's place on a terminal,
  // until the next progress or text replaces it ("waiting for a handheld
  // (3 done, 0 failed)"); nothing on a pipe or when quiet.
  void ShowState(const std::string& text);
  // The count as the exchange ended or was cut short, where the last
  // progress line or event did not tell it yet: so that the last of each
  // holds the bytes that the summary and the end event hold.
  void EndCount(const ProgressState& state);
  // The summary line after a counted transfer, unless quiet.
  void PrintSummary(const ProgressState& state);
  // True when standard output and error are one terminal and standard
  // output carries the transcript: a line the transcript holds (a failure's
  // second line, a box's text) is seen there already, and standard error
  // does not show it again.
  bool TranscriptOnErrorTerminal() const { return m_sameTerminal; }

 private:
  void ShowBox(const std::string& caption, const std::string& text);
  // Draws the progress line of state: in place on a terminal, else a line.
  void Draw(const ProgressState& state);
  // Draws the count of state in the phase that counted it, unless the last
  // line drawn showed it already.
  void TellLastCount(const ProgressState& state);

  const bool m_quiet;
  const bool m_terminal;
  const bool m_sameTerminal;
  EventStream* const m_events;
  bool m_eventsStarted = false;
  unsigned m_graceMs = 0;
  std::string m_image;
  bool m_lineOpen = false;
  bool m_drawn = false;
  std::int64_t m_lastDrawMs = 0;
  ProgressPhase m_lastPhase = ProgressPhase::kIdle;     // of the last line drawn
  ProgressPhase m_countedPhase = ProgressPhase::kIdle;  // of the last count reported
  long m_lastSector = -1;
  long m_lastDone = -1;
  std::string m_printed;  // the transcript printed so far (GBK)
  bool m_holding = false;
  std::vector<std::pair<std::string, std::string>> m_heldBoxes;  // caption, text
};

// How far the running exchange has come, for whoever watches it: a headless
// run's terminal and the history record. The Start handler and the
// procedures report through the calls below; each costs a few assignments
// (and a call to the sink when one is installed) and changes nothing on the
// line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cstring.h"
#include "platform/wintypes.h"

enum class ProgressPhase {
  kIdle,       // no exchange has begun
  kProbing,    // the port is being opened and probed
  kPreparing,  // a procedure runs, nothing counted yet
  kErasing,    // code download: erasing flash sectors
  kSending,    // bytes counted down to the handheld
  kReceiving,  // bytes counted down from the handheld
  kEnded,      // the exchange has ended
};

struct ProgressState {
  ProgressPhase phase = ProgressPhase::kIdle;
  bool probed = false;       // the probe has been answered (or not) and judged
  char mode = 0;             // the first byte of the probe's answer
  long sector = 0;           // sectors erased so far
  long sectors = 0;          // sectors to erase
  long totalBytes = -1;      // the first count shown: the counter's own total; -1 before it
  long doneBytes = 0;        // totalBytes less the count shown last
  long blockBytes = 0;       // the total is whole blocks of this size; 0 when not known
  std::int64_t startMs = 0;  // when the exchange began
  std::int64_t phaseMs = 0;  // when the current phase began
  std::int64_t countMs = 0;  // when the first count was shown
  std::int64_t nowMs = 0;    // when this state was reported
  std::string boxText;       // a message box that ended the exchange (GBK); empty when none
};

// Watches the exchange. Calls come on the program's one thread, in order.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void OnProgress(const ProgressState& state) = 0;  // after every report
  virtual void OnTranscript(const CString& log) = 0;        // the transcript was shown
};

// Installs the sink (nullptr: none). The sink outlives its installation.
void SetProgressSink(ProgressSink* sink);

// The state as last reported.
const ProgressState& CurrentProgress();

// Milliseconds on a monotonic clock, the one the state's times use.
std::int64_t ProgressNowMs();

// Reports, in the order an exchange makes them.
void ProgressExchangeBegins();                      // Start pressed: port and probe
void ProgressModeChosen(char mode);                 // the probe's answer
void ProgressErasing(long sector, long sectors);    // before erasing sector (0-based)
void ProgressBlocks(long blocks, long blockBytes);  // what the count will be made of
void ProgressRemaining(LONG remaining);             // IDC_REMAIN shows a count
void ProgressMessageBox(const char* text);          // a box ends the exchange
void ProgressTranscriptShown(const CString& log);   // RefreshLog showed the transcript
void ProgressExchangeEnds();

// The procedure a mode character chooses ("code download", "data download",
// "data upload"), or "no answer".
const char* ProcedureName(char mode);

// ---- Showing it ------------------------------------------------------------

// The progress line: phase, a bar when bar is true, percent, count of total,
// rate and time left. Figures that are not known yet show as "--".
std::string FormatProgressLine(const ProgressState& state, bool bar);

// One line after a counted transfer: bytes (and blocks), time, average rate;
// empty when nothing was counted.
std::string FormatProgressSummary(const ProgressState& state);

// Where the exchange stood, for a run that was interrupted: "while sending
// 40960 of 81920 bytes" and the like.
std::string DescribeProgress(const ProgressState& state);

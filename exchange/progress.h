// How far the running exchange has come and what it has come to
// (result.h), for whoever watches it. The Start handler and the procedures
// report through the calls below; each costs a few assignments and a call
// to every sink, and changes nothing on the line. The sinks are the one
// installed (a headless run's console, which writes the --events stream
// too) and those added beside it (the window's progress bar and its text),
// told in that order; the history record reads the result when the
// exchange ends (history.h). The texts made of the state are in
// progress_text.h.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/result.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

enum class ProgressPhase {
  kIdle,       // no exchange has begun
  kProbing,    // the port is being opened and probed
  kPreparing,  // a procedure runs, nothing counted yet
  kErasing,    // code download: erasing flash sectors
  kSending,    // bytes counted down to the handheld
  kReceiving,  // bytes counted down from the handheld
  kStoring,    // data upload: every byte arrived, the file is being stored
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
  std::int64_t endMs = 0;    // when the exchange ended or was interrupted; 0 before
  std::int64_t nowMs = 0;    // when this state was reported
  ExchangeResult result;     // what the exchange has come to so far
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
// A further sink that watches besides the installed one (a window's
// progress bar); each is told after the installed one, in the order added.
void AddProgressSink(ProgressSink* sink);
void RemoveProgressSink(ProgressSink* sink);

// The state as last reported.
const ProgressState& CurrentProgress();

// Milliseconds on a monotonic clock, the one the state's times use.
std::int64_t ProgressNowMs();

// How long the exchange took: from its beginning to its end (the first of
// its ending and its interruption), or to the last report while it runs.
// Every view that tells an exchange's time (the summary, the end event, the
// record) takes it from here, so that they agree to the millisecond.
std::int64_t ExchangeMs(const ProgressState& state);
double ExchangeSeconds(const ProgressState& state);

// The local time now, formatted by strftime's format.
std::string LocalTimeText(const char* format);

// Reports, in the order an exchange makes them.
// Start pressed: the port as named, the device it stands for and the label
// of the cradle it leads to, "" for none (UTF-8).
void ProgressExchangeBegins(const std::string& port, const std::string& device,
                            const std::string& cradle = std::string());
// The run id the exchange's record will carry (history.h), right after it began.
void ProgressRunId(const std::string& runId);
void ProgressModeChosen(char mode);               // the probe's answer
void ProgressFile(const CString& file);           // the image path or data file name (GBK)
// The image as read for the download: its SHA-256 (hex) and size in bytes.
void ProgressImage(const std::string& sha256, long long bytes);
void ProgressErasing(long sector, long sectors);  // before erasing sector (0-based)
// The count begins: total bytes of the exchange, made of whole blocks of
// blockBytes when that is not 0.
void ProgressCounting(long total, long blockBytes);
void ProgressRemaining(LONG remaining);            // IDC_REMAIN shows a count
void ProgressStoring();                            // an upload stores its file
void ProgressTranscriptShown(const CString& log);  // RefreshLog showed the transcript
void ProgressExchangeEnds();

// The outcome, where it is decided. The line forms take the transcript line
// as the procedure appends it (GBK, with its line ends) and return it, so
// that a procedure records and writes its outcome in one statement:
//   log = saved + ExchangeFailed("ack", "通讯超时(s)\r\n");
// Once the exchange has been interrupted, the step that then fails for want
// of a line is not an outcome of its own: the result stays interrupted and
// the line forms return "" (the stop line tells where it stopped).
const char* ExchangeSucceeded(const char* line);
CString ExchangeFailed(const char* step, const CString& line);
// A step failed and a message box tells it (GBK).
void ExchangeFailedByBox(const char* step, const CString& text);
void ExchangePortFailed(const char* step, const CString& boxText);
void ExchangeNoAnswer(const char* line);
// The device went away; line tells the operator so. The failed step, if
// any, stays in the result; step names it when no step had failed (the
// probe).
void ExchangeDeviceLost(const CString& line, const char* step = nullptr);
// The line the transcript shows under the outcome line (GBK, with its line
// end): the port, device or folder tried and the likely cause. Returned
// as given.
CString ExchangeHint(const CString& line);
// A signal ended the exchange; text (UTF-8) says where it stood, hint
// (UTF-8) what the handheld needs now.
void ExchangeInterrupted(int signo, const std::string& text, const std::string& hint);

// The result of the exchange in progress or last ended.
const ExchangeResult& CurrentResult();

// True while bytes are counted: sending or receiving.
bool IsCounting(const ProgressState& state);
// How far the exchange has come, in parts of whole (sectors erased while
// erasing, bytes while counting, all of it while storing; all of it too
// when there was nothing to erase or move); -1 in the phases that have no
// measure.
long ProgressParts(const ProgressState& state, long whole);
// The same in percent.
int ProgressPercent(const ProgressState& state);
// Bytes per second over the counted part; negative while nothing has been
// counted long enough to tell.
double ProgressRate(const ProgressState& state);
// Bytes per second over the whole exchange (ExchangeMs), as the summary
// tells it; negative when nothing was counted.
double ExchangeRate(const ProgressState& state);
// Milliseconds the phase is expected to take still, from its pace so far;
// -1 while that is not known.
std::int64_t ProgressMsLeft(const ProgressState& state);
// The sector being erased as the operator counts it, from 1, never past the
// last.
long ShownSector(const ProgressState& state);
// The whole blocks the total is made of; 0 when it is not known to be
// whole blocks. And the block being moved, from 1, never past the last (0
// without blocks).
long ProgressBlocks(const ProgressState& state);
long ProgressBlock(const ProgressState& state);

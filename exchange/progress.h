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
  kStoring,    // data upload: every byte arrived, the file is being stored
  kEnded,      // the exchange has ended
};

// How an exchange ended.
enum class ExchangeOutcome {
  kNone,         // not ended, or never begun
  kSucceeded,    // the procedure's success line
  kFailed,       // a step failed; its line or box says which
  kNoAnswer,     // the probe found no handheld
  kPortFailed,   // the port could not be opened or set up
  kDeviceLost,   // the device went away during the exchange
  kInterrupted,  // a signal ended the exchange
};

// The outcome as scripts read it: "succeeded", "failed", "no-answer",
// "port-failed", "device-lost", "interrupted" ("none" for kNone).
const char* OutcomeName(ExchangeOutcome outcome);

// What one press of Start came to. Each part is set where it is decided:
// the port when Start is pressed, the procedure when the probe is judged,
// the file and the counts by the procedure, the outcome where the exchange
// ends. The transcript, the boxes, the exit status, the history and the
// event stream all show this value; none of them is read back. Texts are
// UTF-8.
struct ExchangeResult {
  ExchangeOutcome outcome = ExchangeOutcome::kNone;
  char mode = 0;         // the probe's mode character; 0 before it was judged
  std::string step;      // the step that failed ("erase", "ack", ...); empty otherwise
  std::string port;      // the port as named
  std::string device;    // the device it stood for when the exchange began
  std::string file;      // the image path or the data file's name; empty when none
  long bytesDone = 0;    // bytes moved: the counter's total less what it showed last
  long bytesTotal = -1;  // bytes of the exchange; -1 when none were to move
  std::string text;      // the outcome line (without its line end) or the box's text
  bool box = false;      // text was shown in a message box
  int signal = 0;        // the signal of an interrupted exchange
  std::string hint;      // the line under the outcome line: what was tried, what to do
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

// The local time now, formatted by strftime's format.
std::string LocalTimeText(const char* format);

// Reports, in the order an exchange makes them.
// Start pressed: the port as named and the device it stands for (UTF-8).
void ProgressExchangeBegins(const std::string& port, const std::string& device);
void ProgressModeChosen(char mode);               // the probe's answer
void ProgressFile(const CString& file);           // the image path or data file name (GBK)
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
// any, stays in the result.
void ExchangeDeviceLost(const CString& line);
// The line the transcript shows under the outcome line (GBK, with its line
// end): the port, device or folder tried and the likely cause. Returned
// as given.
CString ExchangeHint(const CString& line);
// A signal ended the exchange; text (UTF-8) says where it stood.
void ExchangeInterrupted(int signo, const std::string& text);

// The result of the exchange in progress or last ended.
const ExchangeResult& CurrentResult();

// The procedure a mode character chooses ("code download", "data download",
// "data upload"), or "no answer".
const char* ProcedureName(char mode);

// The same in the program's language (GBK): "代码下载", "数据下载",
// "数据上传", or "" for no answer.
const char* ProcedureNameShown(char mode);

// ---- Showing it ------------------------------------------------------------

// The progress line: phase, a bar when bar is true, percent, count of total,
// rate and time left. Figures that are not known yet show as "--".
std::string FormatProgressLine(const ProgressState& state, bool bar);

// How far the exchange has come, in percent (sectors while erasing, bytes
// while counting); -1 in the phases that have no measure.
int ProgressPercent(const ProgressState& state);
// Milliseconds the phase is expected to take still, from its pace so far;
// -1 while that is not known.
std::int64_t ProgressMsLeft(const ProgressState& state);

// The window's progress text (GBK, as the program writes its texts; the
// window shows it in its language): the phase, its percent, the count and
// the time left; "" when no exchange runs.
std::string FormatProgressStatus(const ProgressState& state);

// One line after a counted transfer: bytes (and blocks), time, average rate;
// empty when nothing was counted.
std::string FormatProgressSummary(const ProgressState& state);

// Where the exchange stood, for a run that was interrupted: "during the
// code download, with 40960 of 81920 bytes sent" and the like.
std::string DescribeProgress(const ProgressState& state);

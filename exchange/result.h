// What one exchange came to, as one value: its outcome, procedure, port and
// device, file, counts and the text shown. The procedures set each part
// where they decide it (progress.h); the transcript, the boxes, the exit
// status, the history and the events are views of it, and a parent reads a
// station's back from its end event by the outcome's name.
#pragma once

#include <string>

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
// And back: the outcome a name stands for; kNone for a name that is none.
ExchangeOutcome OutcomeFromName(const std::string& name);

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
  std::string cradle;    // the cradle label of the port ("usb-1.2.3"); "" when the port is no cradle
  std::string file;      // the image path or the data file's name; empty when none
  long bytesDone = 0;    // bytes moved: the counter's total less what it showed last
  long bytesTotal = -1;  // bytes of the exchange; -1 when none were to move
  std::string text;      // the outcome line (without its line end) or the box's text
  bool box = false;      // text was shown in a message box
  int signal = 0;        // the signal of an interrupted exchange
  std::string hint;      // the line under the outcome line: what was tried, what to do
  std::string imageSha256;    // lowercase hex SHA-256 of the image the exchange used; "" when none
  long long imageBytes = -1;  // the image's size in bytes; -1 when none
  std::string runId;          // UUID of the exchange's record (run_record.h); "" when none
};

// The step of a firmware download refused because its image no longer is
// the one chosen (its SHA-256 differs from the one pinned): nothing is sent
// after the probe's answer, and the exit status is that of an image that
// cannot be read (exit_status.h).
extern const char kImageChangedStep[];

// Whether c is a mode character that chooses a procedure ('$', '#', '%').
bool IsProcedureMode(char c);

// The procedure a mode character chooses ("code download", "data download",
// "data upload"), or "no answer".
const char* ProcedureName(char mode);
// And back: the mode character of a procedure's name; 0 for any other.
char ProcedureMode(const std::string& name);

// The same in the program's language (GBK): "代码下载", "数据下载",
// "数据上传", or "" for no answer.
const char* ProcedureNameShown(char mode);

// The port as the operator knows it: the name alone when the device is the
// name itself or not known, otherwise "COM1 (/dev/ttyS0)".
std::string PortAndDeviceText(const std::string& port, const std::string& device);

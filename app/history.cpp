/*
 * Turns each exchange into one tab-separated line and hands it to HistoryAppend. An ExchangeRecord
 * keeps a copy of the transcript from its construction, and the text added since then supplies the
 * outcome and, for data procedures, the file name. Byte count, mode and start time come from the
 * shared progress state. The line is written by the destructor, or earlier through
 * RecordInterrupted, which finds the live record in g_active; m_bDone then keeps the destructor
 * from writing a second one.
 */
#include "app/history.h"

#include <time.h>

#include <cstdio>
#include <vector>

#include "app/progress.h"
#include "app/zorvanDlg.h"
#include "platform/codepage.h"
#include "platform/history_log.h"
#include "platform/serial.h"

namespace {

constexpr double kMsPerSecond = 1000.0;

ExchangeRecord* g_active = nullptr;
bool g_warned = false;

std::string LocalTime() {
  const time_t now = ::time(nullptr);
  tm local;
  ::localtime_r(&now, &local);
  // The formatted text takes 25 characters with a four-digit year and a numeric zone, well within
  // the buffer.
  char buf[40];
  ::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &local);
  return buf;
}

// Keeps a record on one line with a fixed number of columns: an empty text still fills its column,
// as "-".
std::string Field(const std::string& text) {
  std::string out = text.empty() ? "-" : text;
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

bool IsProgressLine(const std::string& line) {
  for (const char* progress : kProgressLines) {
    // ExchangeLines strips the line ends that the table's entries carry, so one is put back to
    // compare.
    if (line + "\r\n" == progress) return true;
  }
  return false;
}

// The lines this exchange added to the transcript (GBK, without their line
// ends), leaving out the separator and empty lines.
std::vector<std::string> ExchangeLines(const CString& before, const CString& after) {
  std::vector<std::string> lines;
  const std::string& log = after.str();
  // If the transcript no longer starts with the earlier copy, its new part cannot be told apart,
  // so no lines are returned.
  if (log.compare(0, before.str().size(), before.str()) != 0) return lines;
  const std::string separator(kSeparatorLine, std::string(kSeparatorLine).size() - 2);
  size_t pos = before.str().size();
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    if (!line.empty() && line != separator) lines.push_back(line);
    // For a last line without a line end this steps past the end of the log, which ends the loop.
    pos = end + 2;
  }
  return lines;
}

}  // namespace

std::string HistoryRecordLine(const std::string& time, const std::string& port,
                              const std::string& device, const std::string& procedure,
                              const std::string& file, long bytes, double seconds,
                              const std::string& outcome) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%ld\t%.2f", bytes, seconds);
  return Field(time) + "\t" + Field(port) + "\t" + Field(device) + "\t" + Field(procedure) + "\t" +
         Field(file) + "\t" + numbers + "\t" + Field(outcome);
}

ExchangeRecord::ExchangeRecord(const CTransferDlg& dlg, const CString& port)
    : m_dlg(dlg),
      m_strPort(port),
      m_device(ResolvePortName(port)),
      m_strLogBefore(dlg.m_strLog) {
  ProgressExchangeBegins();
  g_active = this;
}

ExchangeRecord::~ExchangeRecord() {
  ProgressExchangeEnds();
  // A record begun later may have taken the slot; it must stay registered.
  if (g_active == this) g_active = nullptr;
  if (m_bDone) return;
  const ProgressState& state = CurrentProgress();
  // A message box's text takes precedence over the transcript.
  std::string outcome = state.boxText;
  if (outcome.empty()) {
    const std::vector<std::string> lines = ExchangeLines(m_strLogBefore, m_dlg.m_strLog);
    if (!lines.empty()) outcome = lines.back();
  }
  Append(GbkToUtf8(outcome));
}

void ExchangeRecord::RecordInterrupted(const std::string& outcome) {
  if (g_active == nullptr) return;
  g_active->Append(outcome);
}

void ExchangeRecord::Append(const std::string& outcome) {
  // Set before writing, so a failed write is not tried again by the destructor.
  m_bDone = true;
  const ProgressState& state = CurrentProgress();
  const char mode = state.mode;
  std::string file;
  if (mode == '$') {
    file = m_dlg.m_strFile.str();
  } else if (mode == '#' || mode == '%') {
    // The data procedures write the file's name on a line of its own, just
    // before their progress line and the outcome that replaces it.
    std::vector<std::string> lines = ExchangeLines(m_strLogBefore, m_dlg.m_strLog);
    if (!lines.empty() && IsProgressLine(lines.back())) lines.push_back(std::string());
    if (lines.size() >= 2) file = lines[lines.size() - 2];
  }
  const char* procedure = state.probed ? ProcedureName(mode) : "-";
  // The total stays -1 until a first count is shown, and 0 bytes are recorded then.
  const long bytes = state.totalBytes < 0 ? 0 : state.doneBytes;
  const double seconds = static_cast<double>(ProgressNowMs() - state.startMs) / kMsPerSecond;
  const std::string line =
      HistoryRecordLine(LocalTime(), GbkToUtf8(m_strPort.str()), m_device,
                        procedure, GbkToUtf8(file), bytes, seconds, outcome);
  std::string error;
  // Every record is still attempted after a failure; only the message is limited to once per run.
  if (!HistoryAppend(line, &error) && !g_warned) {
    g_warned = true;
    std::fprintf(stderr, "zorvan: the history cannot be written (%s); going on without it\n",
                 error.c_str());
  }
}

#include "exchange/history.h"

#include <cstdio>

#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/history_log.h"
#include "platform/serial.h"

namespace {

constexpr double kMsPerSecond = 1000.0;

ExchangeRecord* g_active = nullptr;
bool g_skipUnanswered = false;
bool g_warned = false;

std::string Field(const std::string& text) {
  std::string out = text.empty() ? "-" : text;
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

std::string HistoryRecordLine(const std::string& time, const std::string& port,
                              const std::string& device, const std::string& procedure,
                              const std::string& file, long bytes, double seconds,
                              const std::string& outcome, const std::string& imageSha256,
                              long long imageBytes) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%ld\t%.2f", bytes, seconds);
  const std::string size = imageBytes < 0 ? "-" : std::to_string(imageBytes);
  return Field(time) + "\t" + Field(port) + "\t" + Field(device) + "\t" + Field(procedure) + "\t" +
         Field(file) + "\t" + numbers + "\t" + Field(imageSha256) + "\t" + size + "\t" +
         Field(outcome);
}

ExchangeRecord::ExchangeRecord(const CString& port) {
  // A network port's device is its URL, also when a COMn stands for it.
  const std::string url = PortUrl(port);
  ProgressExchangeBegins(GbkToUtf8(port.str()), url.empty() ? ResolvePortName(port) : url);
  g_active = this;
}

ExchangeRecord::~ExchangeRecord() {
  ProgressExchangeEnds();
  if (g_active == this) g_active = nullptr;
  if (!m_bDone) Append();
}

void ExchangeRecord::RecordInterrupted() {
  if (g_active == nullptr) return;
  g_active->Append();
}

bool ExchangeRecord::InProgress() { return g_active != nullptr; }

void ExchangeRecord::SkipUnansweredProbes(bool skip) { g_skipUnanswered = skip; }

void ExchangeRecord::Append() {
  m_bDone = true;
  const ProgressState& state = CurrentProgress();
  const ExchangeResult& result = CurrentResult();
  const bool chosen = result.mode == '$' || result.mode == '#' || result.mode == '%';
  if (g_skipUnanswered && !chosen) return;
  const char* procedure = state.probed ? ProcedureName(result.mode) : "-";
  const double seconds = static_cast<double>(ProgressNowMs() - state.startMs) / kMsPerSecond;
  const std::string line = HistoryRecordLine(
      LocalTimeText("%Y-%m-%d %H:%M:%S %z"), result.port, result.device, procedure, result.file,
      result.bytesDone, seconds, result.text, result.imageSha256, result.imageBytes);
  std::string error;
  if (!HistoryAppend(line, &error) && !g_warned) {
    g_warned = true;
    std::fprintf(stderr, "zorvan: the history cannot be written (%s); going on without it\n",
                 error.c_str());
  }
}

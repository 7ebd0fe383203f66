#include "exchange/progress.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/language.h"

namespace {

// Width of the bar inside its brackets, in characters.
constexpr int kBarWidth = 20;
// Width of the phase's name on a terminal ("receiving"), in characters.
constexpr size_t kLabelWidth = 9;
constexpr long kBytesPerKiB = 1024;
constexpr std::int64_t kMsPerSecond = 1000;

ProgressState g_state;
ProgressSink* g_sink = nullptr;
std::vector<ProgressSink*> g_moreSinks;

void Changed() {
  g_state.nowMs = ProgressNowMs();
  g_state.result.bytesTotal = g_state.totalBytes;
  g_state.result.bytesDone = g_state.totalBytes < 0 ? 0 : g_state.doneBytes;
  if (g_sink) g_sink->OnProgress(g_state);
  for (ProgressSink* sink : g_moreSinks) sink->OnProgress(g_state);
}

void EnterPhase(ProgressPhase phase) {
  if (g_state.phase == phase) return;
  g_state.phase = phase;
  g_state.phaseMs = ProgressNowMs();
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buf[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Clock(std::int64_t ms) {
  const std::int64_t s = (ms + kMsPerSecond / 2) / kMsPerSecond;
  if (s >= 3600) {
    return Printf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  }
  return Printf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

std::string Rate(double bytesPerSecond) {
  if (bytesPerSecond < kBytesPerKiB) return Printf("%.0f B/s", bytesPerSecond);
  return Printf("%.1f KiB/s", bytesPerSecond / kBytesPerKiB);
}

std::string Bar(long done, long total) {
  // A count outside 0..total (which no procedure makes) still draws a bar.
  const long filled =
      total > 0 ? std::clamp(done * kBarWidth / total, 0L, long{kBarWidth}) : long{kBarWidth};
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

int Percent(long done, long total) {
  return total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 100;
}

// Bytes per second over the counted part, or a negative value while
// nothing has been counted long enough to tell.
double CountRate(const ProgressState& s) {
  const std::int64_t ms = s.nowMs - s.countMs;
  if (s.totalBytes < 0 || ms <= 0 || s.doneBytes <= 0) return -1;
  return static_cast<double>(s.doneBytes) * kMsPerSecond / static_cast<double>(ms);
}

bool WholeBlocks(const ProgressState& s) {
  return s.blockBytes > 0 && s.totalBytes > 0 && s.totalBytes % s.blockBytes == 0;
}

// " (5 blocks of 16 KiB)" when the total is known to be whole blocks.
std::string Blocks(const ProgressState& s) {
  if (!WholeBlocks(s)) return "";
  const long blocks = s.totalBytes / s.blockBytes;
  const std::string size = s.blockBytes % kBytesPerKiB == 0
                               ? Printf("%ld KiB", s.blockBytes / kBytesPerKiB)
                               : Printf("%ld bytes", s.blockBytes);
  return Printf(" (%ld block%s of %s)", blocks, blocks == 1 ? "" : "s", size.c_str());
}

// The phase's name; on a terminal padded so that the bars line up.
std::string Label(const char* phase, bool pad) {
  std::string label = phase;
  if (pad) label.resize(kLabelWidth, ' ');
  return label;
}

bool Counting(const ProgressState& s) {
  return s.phase == ProgressPhase::kSending || s.phase == ProgressPhase::kReceiving;
}

}  // namespace

void SetProgressSink(ProgressSink* sink) { g_sink = sink; }

void AddProgressSink(ProgressSink* sink) {
  if (sink != nullptr) g_moreSinks.push_back(sink);
}

void RemoveProgressSink(ProgressSink* sink) {
  g_moreSinks.erase(std::remove(g_moreSinks.begin(), g_moreSinks.end(), sink), g_moreSinks.end());
}

const ProgressState& CurrentProgress() { return g_state; }

std::string LocalTimeText(const char* format) {
  const time_t now = ::time(nullptr);
  tm local;
  ::localtime_r(&now, &local);
  char buf[64];
  ::strftime(buf, sizeof buf, format, &local);
  return buf;
}

std::int64_t ProgressNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ProgressExchangeBegins(const std::string& port, const std::string& device) {
  g_state = ProgressState();
  g_state.startMs = ProgressNowMs();
  g_state.result.port = port;
  g_state.result.device = device;
  EnterPhase(ProgressPhase::kProbing);
  Changed();
}

void ProgressModeChosen(char mode) {
  g_state.probed = true;
  g_state.mode = mode;
  g_state.result.mode = mode;
  EnterPhase(ProgressPhase::kPreparing);
  Changed();
}

void ProgressFile(const CString& file) { g_state.result.file = GbkToUtf8(file.str()); }

void ProgressErasing(long sector, long sectors) {
  EnterPhase(ProgressPhase::kErasing);
  g_state.sector = sector;
  g_state.sectors = sectors;
  Changed();
}

void ProgressCounting(long total, long blockBytes) {
  g_state.totalBytes = total;
  g_state.doneBytes = 0;
  g_state.blockBytes = blockBytes;
  g_state.countMs = ProgressNowMs();
  EnterPhase(g_state.mode == '%' ? ProgressPhase::kReceiving : ProgressPhase::kSending);
  Changed();
}

void ProgressRemaining(LONG remaining) {
  // A count shown before its total was announced (which no procedure does)
  // takes the first count as its total.
  if (g_state.totalBytes < 0) ProgressCounting(remaining, 0);
  g_state.doneBytes = g_state.totalBytes - remaining;
  Changed();
}

void ProgressStoring() {
  EnterPhase(ProgressPhase::kStoring);
  Changed();
}

void ProgressTranscriptShown(const CString& log) {
  if (g_sink) g_sink->OnTranscript(log);
  for (ProgressSink* sink : g_moreSinks) sink->OnTranscript(log);
}

void ProgressExchangeEnds() {
  EnterPhase(ProgressPhase::kEnded);
  Changed();
}

namespace {

// The line as the operator reads it: without the line ends around it.
std::string LineText(const CString& line) {
  std::string text = line.str();
  while (!text.empty() && (text[0] == '\r' || text[0] == '\n')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return GbkToUtf8(text);
}

bool Interrupted() { return g_state.result.outcome == ExchangeOutcome::kInterrupted; }

void Decided(ExchangeOutcome outcome, const char* step, const std::string& text, bool box) {
  // An interrupted exchange keeps that outcome, whatever its ending steps
  // then find.
  if (Interrupted() && outcome != ExchangeOutcome::kInterrupted) return;
  ExchangeResult& r = g_state.result;
  r.outcome = outcome;
  if (step != nullptr) r.step = step;
  // As the operator saw it: the history and the events keep it so.
  r.text = ShownText(text);
  r.box = box;
}

}  // namespace

const char* ExchangeSucceeded(const char* line) {
  if (Interrupted()) return "";
  Decided(ExchangeOutcome::kSucceeded, nullptr, LineText(line), false);
  return line;
}

CString ExchangeFailed(const char* step, const CString& line) {
  if (Interrupted()) return CString();
  Decided(ExchangeOutcome::kFailed, step, LineText(line), false);
  return line;
}

void ExchangeFailedByBox(const char* step, const CString& text) {
  Decided(ExchangeOutcome::kFailed, step, GbkToUtf8(text.str()), true);
}

void ExchangePortFailed(const char* step, const CString& boxText) {
  Decided(ExchangeOutcome::kPortFailed, step, GbkToUtf8(boxText.str()), true);
}

void ExchangeNoAnswer(const char* line) {
  Decided(ExchangeOutcome::kNoAnswer, "probe", LineText(line), false);
}

void ExchangeDeviceLost(const CString& line) {
  Decided(ExchangeOutcome::kDeviceLost, nullptr, LineText(line), false);
}

CString ExchangeHint(const CString& line) {
  if (!Interrupted()) g_state.result.hint = ShownText(LineText(line));
  return line;
}

void ExchangeInterrupted(int signo, const std::string& text) {
  Decided(ExchangeOutcome::kInterrupted, nullptr, text, false);
  g_state.result.signal = signo;
}

// Every change of the counts is reported through Changed(), which keeps the
// result's bytes with them.
const ExchangeResult& CurrentResult() { return g_state.result; }

const char* OutcomeName(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kNone:
      return "none";
    case ExchangeOutcome::kSucceeded:
      return "succeeded";
    case ExchangeOutcome::kFailed:
      return "failed";
    case ExchangeOutcome::kNoAnswer:
      return "no-answer";
    case ExchangeOutcome::kPortFailed:
      return "port-failed";
    case ExchangeOutcome::kDeviceLost:
      return "device-lost";
    case ExchangeOutcome::kInterrupted:
      return "interrupted";
  }
  return "none";
}

const char* ProcedureName(char mode) {
  switch (mode) {
    case '$':
      return "code download";
    case '#':
      return "data download";
    case '%':
      return "data upload";
    default:
      return "no answer";
  }
}

int ProgressPercent(const ProgressState& s) {
  if (s.phase == ProgressPhase::kErasing) return Percent(s.sector, s.sectors);
  if (Counting(s)) return Percent(s.doneBytes, s.totalBytes);
  if (s.phase == ProgressPhase::kStoring) return 100;
  return -1;
}

std::int64_t ProgressMsLeft(const ProgressState& s) {
  if (s.phase == ProgressPhase::kErasing) {
    const std::int64_t elapsed = s.nowMs - s.phaseMs;
    return s.sector > 0 ? elapsed * (s.sectors - s.sector) / s.sector : -1;
  }
  if (!Counting(s)) return -1;
  const double rate = CountRate(s);
  if (rate <= 0) return -1;
  const long left = s.totalBytes - s.doneBytes;
  return static_cast<std::int64_t>(static_cast<double>(left) * kMsPerSecond / rate);
}

const char* ProcedureNameShown(char mode) {
  switch (mode) {
    case '$':
      return "代码下载";
    case '#':
      return "数据下载";
    case '%':
      return "数据上传";
    default:
      return "";
  }
}

namespace {

std::string ClockOrDashes(std::int64_t ms) { return ms >= 0 ? Clock(ms) : "--:--"; }

}  // namespace

std::string FormatProgressStatus(const ProgressState& s) {
  const std::string gap = "  ";
  const std::string left = gap + "剩余时间 " + ClockOrDashes(ProgressMsLeft(s));
  switch (s.phase) {
    case ProgressPhase::kIdle:
    case ProgressPhase::kEnded:
      return "";
    case ProgressPhase::kProbing:
      return "正在探测手持机...";
    case ProgressPhase::kPreparing:
      return std::string(ProcedureNameShown(s.mode)) + ": 准备中";
    case ProgressPhase::kErasing: {
      const long shown = s.sector < s.sectors ? s.sector + 1 : s.sectors;
      return Printf("擦除闪存 第 %ld/%ld 扇区", shown, s.sectors) + gap +
             Printf("%d%%", ProgressPercent(s)) + left;
    }
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return std::string(s.phase == ProgressPhase::kSending ? "发送" : "接收") + gap +
             Printf("%d%%", ProgressPercent(s)) + gap +
             Printf("%ld/%ld 字节", s.doneBytes, s.totalBytes) + left;
    case ProgressPhase::kStoring:
      return "正在保存文件...";
  }
  return "";
}

std::string FormatProgressLine(const ProgressState& s, bool bar) {
  const std::string gap = "  ";
  if (s.phase == ProgressPhase::kErasing) {
    const long shown = s.sector < s.sectors ? s.sector + 1 : s.sectors;
    std::string line = Label("erasing", bar) + gap + Printf("sector %ld of %ld", shown, s.sectors);
    if (bar) line += gap + Bar(s.sector, s.sectors);
    line += gap + Printf("%3d%%", ProgressPercent(s));
    line += gap + ClockOrDashes(ProgressMsLeft(s)) + " left";
    return line;
  }
  if (!Counting(s)) return s.phase == ProgressPhase::kProbing ? "probing" : "waiting";

  std::string line = Label(s.phase == ProgressPhase::kSending ? "sending" : "receiving", bar);
  if (bar) line += gap + Bar(s.doneBytes, s.totalBytes);
  line += gap + Printf("%3d%%", Percent(s.doneBytes, s.totalBytes));
  line += gap + Printf("%ld/%ld B", s.doneBytes, s.totalBytes);
  if (WholeBlocks(s)) {
    const long blocks = s.totalBytes / s.blockBytes;
    const long block = std::min(s.doneBytes / s.blockBytes + 1, blocks);
    line += gap + Printf("block %ld/%ld", block, blocks);
  }
  const double rate = CountRate(s);
  line +=
      gap + (rate > 0 ? Rate(rate) : "-- B/s") + gap + ClockOrDashes(ProgressMsLeft(s)) + " left";
  return line;
}

std::string FormatProgressSummary(const ProgressState& s) {
  if (s.totalBytes < 0) return "";
  const std::int64_t ms = s.nowMs - s.countMs;
  const char* verb = s.mode == '%' ? "received" : "sent";
  std::string line = Printf("%s %ld of %ld bytes%s in %.1f s", verb, s.doneBytes, s.totalBytes,
                            Blocks(s).c_str(), static_cast<double>(ms) / kMsPerSecond);
  const double rate = CountRate(s);
  if (rate > 0) line += ", " + Rate(rate) + " on average";
  return line;
}

std::string DescribeProgress(const ProgressState& s) {
  switch (s.phase) {
    case ProgressPhase::kIdle:
      return "before the exchange began";
    case ProgressPhase::kProbing:
      return "while opening the port and probing the handheld";
    case ProgressPhase::kPreparing:
      return Printf("during the %s, before any data moved", ProcedureName(s.mode));
    case ProgressPhase::kErasing:
      return Printf("during the code download, while erasing sector %ld of %ld",
                    s.sector < s.sectors ? s.sector + 1 : s.sectors, s.sectors);
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return Printf("during the %s, with %ld of %ld bytes %s", ProcedureName(s.mode), s.doneBytes,
                    s.totalBytes, s.phase == ProgressPhase::kSending ? "sent" : "received");
    case ProgressPhase::kStoring:
      return Printf("during the %s, while storing the file", ProcedureName(s.mode));
    case ProgressPhase::kEnded:
      break;
  }
  return "after the exchange ended";
}

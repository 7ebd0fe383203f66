/*
 * Holds the state of the current exchange in one global and reports it to the sinks when it
 * changes. An exchange runs from ProgressExchangeBegins through the chosen mode, erasing or
 * counting, and storing to ProgressExchangeEnds; these steps update g_state, enter a phase and
 * call Changed. The outcome functions meet in Decided, where an interruption outranks whatever is
 * found after it. The calculations at the end use only the ProgressState they are given, so they
 * also work on a state kept elsewhere.
 */
#include "exchange/progress.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/codepage.h"
#include "platform/language.h"

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr long kPercent = 100;

ProgressState g_state;
ProgressSink* g_sink = nullptr;
std::vector<ProgressSink*> g_moreSinks;

void Changed() {
  // The time and the result's bytes are brought up to date before any sink runs, so that all of
  // them see matching figures.
  g_state.nowMs = ProgressNowMs();
  g_state.result.bytesTotal = g_state.totalBytes;
  // A negative total means that none was announced, and the bytes then count as 0.
  g_state.result.bytesDone = g_state.totalBytes < 0 ? 0 : g_state.doneBytes;
  if (g_sink) g_sink->OnProgress(g_state);
  for (ProgressSink* sink : g_moreSinks) sink->OnProgress(g_state);
}

// The exchange's one end instant: the first of its interruption and its
// ending.
void MarkEnd() {
  if (g_state.endMs == 0) g_state.endMs = ProgressNowMs();
}

void EnterPhase(ProgressPhase phase) {
  // Entering the current phase again keeps phaseMs. ProgressErasing comes here for each sector,
  // and the time left is reckoned from the start of the whole phase.
  if (g_state.phase == phase) return;
  g_state.phase = phase;
  g_state.phaseMs = ProgressNowMs();
}

// done of total in parts of whole, never past it; all of it when there is
// nothing to do. Counts read back from a station's events may be anything:
// the product is taken wide enough for any of them.
long Parts(long done, long total, long whole) {
  if (total <= 0) return whole;
  const long clamped = std::min(std::max(done, 0L), total);
  // The cast drops the fraction: 999 of 1000 in 100 parts gives 99. A done of 1200 was clamped to
  // 1000 and gives 100.
  return static_cast<long>(static_cast<long double>(clamped) * whole / total);
}

// The bytes counted over ms; -1 when nothing was counted or no time passed.
double BytesPerSecond(const ProgressState& s, std::int64_t ms) {
  if (s.totalBytes < 0 || ms <= 0 || s.doneBytes <= 0) return -1;
  return static_cast<double>(s.doneBytes) * kMsPerSecond / static_cast<double>(ms);
}

}  // namespace

bool IsCounting(const ProgressState& s) {
  return s.phase == ProgressPhase::kSending || s.phase == ProgressPhase::kReceiving;
}

void SetProgressSink(ProgressSink* sink) { g_sink = sink; }

void AddProgressSink(ProgressSink* sink) {
  // Only the pointer is kept, so a sink must be removed before it is destroyed. A sink must not
  // add or remove sinks from its own callback, because the vector is being walked at that moment.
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
  // A steady clock, so that setting the system time does not distort durations; only differences
  // between its values mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ProgressExchangeBegins(const std::string& port, const std::string& device,
                            const std::string& cradle) {
  // Starting from a fresh state also clears an earlier interruption, which would otherwise block
  // every later outcome.
  g_state = ProgressState();
  g_state.startMs = ProgressNowMs();
  g_state.result.port = port;
  g_state.result.device = device;
  g_state.result.cradle = cradle;
  EnterPhase(ProgressPhase::kProbing);
  Changed();
}

// Sends no report of its own; the sinks see the id with the next change.
void ProgressRunId(const std::string& runId) { g_state.result.runId = runId; }

void ProgressModeChosen(char mode) {
  g_state.probed = true;
  g_state.mode = mode;
  g_state.result.mode = mode;
  EnterPhase(ProgressPhase::kPreparing);
  Changed();
}

void ProgressFile(const CString& file) { g_state.result.file = GbkToUtf8(file.str()); }

void ProgressImage(const std::string& sha256, long long bytes) {
  g_state.result.imageSha256 = sha256;
  g_state.result.imageBytes = bytes;
}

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
  // Starts the clock for ProgressRate, so that probing and erasing do not lower the rate.
  g_state.countMs = ProgressNowMs();
  // The mode must have been chosen by now, as it alone decides the direction.
  EnterPhase(g_state.mode == '%' ? ProgressPhase::kReceiving : ProgressPhase::kSending);
  Changed();
}

void ProgressRemaining(LONG remaining) {
  // A count shown before its total was announced (which no procedure does)
  // takes the first count as its total.
  if (g_state.totalBytes < 0) ProgressCounting(remaining, 0);
  // Callers count down: with a total of 1000 and 400 remaining, 600 are done.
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
  // Does nothing after an interruption, whose earlier instant stays the end.
  MarkEnd();
  EnterPhase(ProgressPhase::kEnded);
  Changed();
}

namespace {

// The line as the operator reads it: without the line ends around it.
std::string LineText(const CString& line) {
  // Stripping can precede the conversion because CR and LF are never part of a two-byte GBK
  // character.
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
  // A null step leaves the recorded one as it is.
  if (step != nullptr) r.step = step;
  // As the operator saw it: the history and the events keep it so.
  r.text = ShownText(text);
  r.box = box;
}

}  // namespace

const char* ExchangeSucceeded(const char* line) {
  // The empty text returned here and in ExchangeFailed gives the caller no outcome line to show
  // once the exchange is interrupted.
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

void ExchangeDeviceLost(const CString& line, const char* step) {
  Decided(ExchangeOutcome::kDeviceLost, step, LineText(line), false);
}

CString ExchangeHint(const CString& line) {
  if (!Interrupted()) g_state.result.hint = ShownText(LineText(line));
  return line;
}

void ExchangeInterrupted(int signo, const std::string& text, const std::string& hint) {
  // An interruption passes the check in Decided and replaces even an outcome already reached.
  Decided(ExchangeOutcome::kInterrupted, nullptr, text, false);
  // Fixes the end now, so that closing steps after the interruption do not lengthen the duration.
  MarkEnd();
  g_state.result.signal = signo;
  // Set directly, because ExchangeHint ignores hints once the exchange is interrupted.
  g_state.result.hint = ShownText(hint);
}

// Every change of the counts is reported through Changed(), which keeps the
// result's bytes with them.
const ExchangeResult& CurrentResult() { return g_state.result; }

long ProgressParts(const ProgressState& s, long whole) {
  // sector is the number of sectors finished: 3 of 8 in 100 parts gives 37. Phases with no
  // measurable share give -1.
  if (s.phase == ProgressPhase::kErasing) return Parts(s.sector, s.sectors, whole);
  if (IsCounting(s)) return Parts(s.doneBytes, s.totalBytes, whole);
  if (s.phase == ProgressPhase::kStoring) return whole;
  return -1;
}

int ProgressPercent(const ProgressState& s) { return static_cast<int>(ProgressParts(s, kPercent)); }

double ProgressRate(const ProgressState& s) { return BytesPerSecond(s, s.nowMs - s.countMs); }

std::int64_t ExchangeMs(const ProgressState& s) {
  if (s.startMs == 0) return 0;  // no exchange began
  return (s.endMs != 0 ? s.endMs : s.nowMs) - s.startMs;
}

double ExchangeSeconds(const ProgressState& s) {
  return static_cast<double>(ExchangeMs(s)) / kMsPerSecond;
}

// Averages over the whole exchange, probing and erasing included, whereas ProgressRate starts with
// the count.
double ExchangeRate(const ProgressState& s) { return BytesPerSecond(s, ExchangeMs(s)); }

std::int64_t ProgressMsLeft(const ProgressState& s) {
  if (s.phase == ProgressPhase::kErasing) {
    const std::int64_t elapsed = s.nowMs - s.phaseMs;
    // Assumes that the remaining sectors take as long as the finished ones: 2 of 8 in 4000 ms
    // leave 4000 * 6 / 2 = 12000 ms. Before the first is finished there is nothing to reckon from,
    // nor a divisor.
    return s.sector > 0 ? elapsed * (s.sectors - s.sector) / s.sector : -1;
  }
  if (!IsCounting(s)) return -1;
  const double rate = ProgressRate(s);
  if (rate <= 0) return -1;
  const long left = s.totalBytes - s.doneBytes;
  // With 250 of 1000 bytes done in 500 ms the rate is 500 a second, and the remaining 750 take
  // 1500 ms.
  return static_cast<std::int64_t>(static_cast<double>(left) * kMsPerSecond / rate);
}

// Shows the sector being worked on, counted from one: 0 finished of 8 shows 1, and 8 finished
// stays at 8.
long ShownSector(const ProgressState& s) { return s.sector < s.sectors ? s.sector + 1 : s.sectors; }

long ProgressBlocks(const ProgressState& s) {
  // Blocks are told only if they divide the total evenly: 1024 bytes in blocks of 128 make 8,
  // while 1000 bytes give 0, meaning no blocks to show.
  const bool whole = s.blockBytes > 0 && s.totalBytes > 0 && s.totalBytes % s.blockBytes == 0;
  return whole ? s.totalBytes / s.blockBytes : 0;
}

long ProgressBlock(const ProgressState& s) {
  const long blocks = ProgressBlocks(s);
  // The block in progress, counted from one: with 8 blocks of 128, 256 bytes done give 3. At 1024
  // the sum would be 9, so it is capped at 8.
  return blocks > 0 ? std::min(s.doneBytes / s.blockBytes + 1, blocks) : 0;
}

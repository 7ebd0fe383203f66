#include "sim/handheld.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sim/clock.h"
#include "sim/probe.h"

namespace sim {

namespace {

// Longest wait for bytes before the loop looks at its clocks again.
constexpr std::int64_t kMaxWaitUs = 100000;
// Pause between looks at the master while no PC holds the port (the master
// reports a hang-up at once then).
constexpr std::int64_t kDisconnectedPollUs = 1000;
// An exchange in which the PC sends nothing for this long has ended.
constexpr std::int64_t kQuietLimitUs = 30000000;
// With --once: how long the handheld waits for the PC to close the port
// after the exchange, so that its last answer is read before the line goes.
constexpr std::int64_t kLingerUs = 10000000;
constexpr std::size_t kReadChunkBytes = 4096;
// After --hangup cut an answer off, the line stays this long once the part
// is written, so that the PC can take it: a hang-up throws away what the
// PC has not read yet.
constexpr std::int64_t kPartSettleUs = 20000;
constexpr std::int64_t kMicrosPerSecond = 1000000;
// Scheduling priority asked for where allowed: the PC reads the probe's
// answer 20 ms after its write, which a busy machine can otherwise eat up.
constexpr int kAnswerNice = -10;
constexpr long kNanosPerMicro = 1000;
constexpr std::int64_t kMicrosPerMilli = 1000;

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal mask in force outside the waits: stop signals blocked, so that
// they are taken only inside ppoll and never lost between checks.
sigset_t g_wait_mask;

void InstallSignals() {
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigset_t block;
  sigemptyset(&block);
  for (int s : kStopSignals) {
    ::sigaction(s, &sa, nullptr);
    sigaddset(&block, s);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::sigprocmask(SIG_BLOCK, &block, &g_wait_mask);
  for (int s : kStopSignals) sigdelset(&g_wait_mask, s);
}

timespec ToTimespec(std::int64_t us) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(us / kMicrosPerSecond);
  ts.tv_nsec = static_cast<long>(us % kMicrosPerSecond) * kNanosPerMicro;
  return ts;
}

}  // namespace

Handheld::Handheld(const Options& options)
    : options_(options),
      tx_(options.line_rate, options.adapter_latency_ms),
      adapter_(options.adapter_latency_ms != kNoAdapter) {}

int Handheld::Run() {
  InstallSignals();
  if (!SetUp()) return kExitSetupFailed;
  Loop();
  Shutdown();
  if (setup_failed_) return kExitSetupFailed;
  if (options_.once && exchanges_ == 0) return kExitNotAsExpected;
  return mismatches_ == 0 ? kExitAsExpected : kExitNotAsExpected;
}

bool Handheld::SetUp() {
  // Without the privilege the handheld simply runs at normal priority.
  ::setpriority(PRIO_PROCESS, 0, kAnswerNice);
  if (!options_.log.empty() && !log_.Open(options_.log)) {
    std::fprintf(stderr, "handheld-sim: cannot write the log %s\n", options_.log.c_str());
    return false;
  }
  std::string error;
  if (!options_.flash_init.empty() && !flash_.Load(options_.flash_init, &error)) {
    std::fprintf(stderr, "handheld-sim: --flash-init: %s\n", error.c_str());
    return false;
  }
  return SetUpLine();
}

bool Handheld::SetUpLine() {
  std::string error;
  std::string note;
  if (!line_.Open(options_.device, &note, &error) ||
      (!options_.link.empty() && !line_.Link(options_.link, &error))) {
    std::fprintf(stderr, "handheld-sim: %s\n", error.c_str());
    line_.Close();
    return false;
  }
  connected_ = false;
  ++line_generation_;
  std::string text = "line " + line_.slave_path();
  if (!options_.link.empty()) text += " linked at " + options_.link;
  log_.Event(NowMicros(), text);
  std::printf("handheld-sim: %s\n", text.c_str());
  std::fflush(stdout);
  log_.Event(NowMicros(), std::string("device left as ") +
                              (options_.device == DeviceState::kDirty ? "dirty" : "new") + ": " +
                              line_.Describe() + (note.empty() ? "" : " (" + note + ")"));
  return true;
}

void Handheld::Loop() {
  while (!g_stop && line_.is_open()) {
    DeliverHeld(false);
    if (!line_.is_open()) return;
    if (HangUpIfDue()) continue;
    const std::int64_t now = NowMicros();
    if (finished_ && tx_.empty() && (!connected_ || now - finished_at_us_ >= kLingerUs)) return;
    if (session_ && !session_->ended() && now - last_activity_us_ >= kQuietLimitUs) {
      session_->OnQuiet();
      FinishExchange();
      continue;
    }
    std::int64_t timeout_us = kMaxWaitUs;
    const std::int64_t due_us = tx_.MicrosUntilDue(now);
    if (due_us >= 0 && !tx_.blocked()) timeout_us = std::min(timeout_us, due_us);
    const std::int64_t held_us = inbound_.MicrosUntilDue(now);
    if (held_us >= 0) timeout_us = std::min(timeout_us, held_us);
    if (hangup_at_us_ > 0)
      timeout_us = std::min(timeout_us, std::max<std::int64_t>(0, hangup_at_us_ - now));
    pollfd pfd = {line_.master(), static_cast<short>(POLLIN | (tx_.blocked() ? POLLOUT : 0)), 0};
    const timespec ts = ToTimespec(timeout_us);
    if (::ppoll(&pfd, 1, &ts, &g_wait_mask) < 0) continue;  // a signal: look at g_stop
    if (pfd.revents & POLLIN) {
      ReadAvailable();
    } else if (pfd.revents & (POLLHUP | POLLERR)) {
      // What the PC wrote before it closed the port reaches the handheld
      // first; the hang-up shows again on the next look.
      if (connected_ && inbound_.empty()) OnHangup();
      const timespec pause = ToTimespec(kDisconnectedPollUs);
      ::ppoll(nullptr, 0, &pause, &g_wait_mask);
      continue;
    } else {
      connected_ = true;
    }
    if (line_.is_open() &&
        tx_.Pump(line_.master(), NowMicros(), log_) == Transmitter::PumpResult::kLineGone) {
      OnHangup();
    }
  }
}

void Handheld::ReadAvailable() {
  std::uint8_t buffer[kReadChunkBytes];
  // A dropped line may be replaced by a new one while reading; stop there.
  const int master = line_.master();
  const int generation = line_generation_;
  while (line_.is_open() && line_generation_ == generation) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      const std::int64_t now = NowMicros();
      connected_ = true;
      last_activity_us_ = now;
      log_.Received(now, buffer, static_cast<std::size_t>(n));
      if (adapter_) {
        inbound_.Push(buffer, static_cast<std::size_t>(n), now);
      } else {
        OnChunk(buffer, static_cast<std::size_t>(n), now);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // EIO: the PC has closed the port and everything it sent has been read.
    // Bytes the adapter still holds go first; the loop sees the hang-up
    // again once they are delivered.
    if (inbound_.empty()) OnHangup();
    return;
  }
}

void Handheld::DeliverHeld(bool all) {
  Bytes piece;
  // Delivering may drop the line, which forgets what is held.
  while (line_.is_open() && inbound_.PopDue(all ? INT64_MAX : NowMicros(), &piece)) {
    OnChunk(piece.data(), piece.size(), NowMicros());
  }
}

bool Handheld::Away(std::int64_t now) {
  if (away_until_us_ == 0) return false;
  if (now < away_until_us_) return true;
  away_until_us_ = 0;
  log_.Event(now, "back in the cradle");
  return false;
}

void Handheld::OnChunk(const std::uint8_t* data, std::size_t n, std::int64_t now) {
  // Out of the cradle, nothing reaches the handheld.
  if (Away(now)) {
    log_.Event(now, "away: " + std::to_string(n) + " bytes lost");
    return;
  }
  if (!IsProbe(data, n)) {
    if (session_ && !session_->ended()) FeedSession(data, n);
    return;
  }
  // The PC writes nothing else as a lone CR: a probe during an exchange
  // means that the PC has given that exchange up and starts over.
  if (session_ && !session_->ended()) {
    session_->End(Outcome::kStopped, "the PC probed anew");
    FinishExchange();
  }
  if (!finished_) StartExchange(now);
}

void Handheld::FeedSession(const std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n && !session_->ended(); ++i) {
    if (!session_->Feed(data[i])) break;
    ++exchange_bytes_;
    if (exchange_bytes_ == options_.drop_after) {
      DropLine();
      return;
    }
  }
  if (HangUpIfDue()) return;
  if (session_->ended()) FinishExchange();
}

void Handheld::StartExchange(std::int64_t now) {
  ++exchanges_;
  exchange_bytes_ = 0;
  session_ = std::make_unique<Session>(exchanges_, SessionContext{options_, flash_, log_, tx_});
  session_->Note(std::string("probe; mode ") + options_.mode);
  session_->Note("line at probe: " + line_.Describe());
  if (session_->HangsUp(Step::kProbe, 0, false)) {
    HangUpIfDue();
    return;
  }
  const ProbeAnswer answer = AnswerProbe(options_);
  if (answer.fails) session_->ExpectProbeFailure(answer.what);
  tx_.Queue(answer.bytes, now, now + answer.delay_us);
  if (options_.drop_after == 0) DropLine();
}

void Handheld::FinishExchange() {
  const Session& s = *session_;
  const bool ok = s.as_expected();
  if (!ok) ++mismatches_;
  Report("exchange " + std::to_string(s.number()) + " (" + options_.mode +
         "): " + OutcomeName(s.outcome()) +
         (ok ? ", as expected" : ", expected " + OutcomeSetName(s.expected())) + " (" + s.reason() +
         ")");
  SaveFlash();
  if (options_.away_ms > 0) {
    away_until_us_ = NowMicros() + options_.away_ms * kMicrosPerMilli;
    log_.Event(NowMicros(),
               "taken out of the cradle for " + std::to_string(options_.away_ms) + " ms");
  }
  if (options_.once) {
    finished_ = true;
    finished_at_us_ = NowMicros();
  }
}

void Handheld::OnHangup() {
  connected_ = false;
  // Nobody listens on the line any more.
  tx_.Clear();
  inbound_.Clear();
  if (session_ && !session_->ended()) {
    session_->OnHangup();
    FinishExchange();
  }
}

bool Handheld::HangUpIfDue() {
  if (!session_ || !session_->hangup_due() || session_->ended()) {
    // No hang-up due, or the exchange ended otherwise (the PC closed the
    // port first).
    hangup_at_us_ = 0;
    return false;
  }
  if (!tx_.empty()) return false;
  if (session_->hangup_after_part()) {
    const std::int64_t now = NowMicros();
    if (hangup_at_us_ == 0) hangup_at_us_ = now + kPartSettleUs;
    if (now < hangup_at_us_) return false;
  }
  DropLine();
  return true;
}

void Handheld::DropLine() {
  hangup_at_us_ = 0;
  session_->Drop();
  FinishExchange();
  tx_.Clear();
  inbound_.Clear();
  line_.Close();
  connected_ = false;
  log_.Event(NowMicros(), "line dropped");
  if (!options_.once && !SetUpLine()) setup_failed_ = true;
}

void Handheld::Shutdown() {
  if (g_stop && line_.is_open()) {
    // Take what the PC sent (or its hang-up) before judging an exchange
    // that is still open.
    ReadAvailable();
    DeliverHeld(true);
    pollfd pfd = {line_.master(), POLLIN, 0};
    if (line_.is_open() && ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLHUP) &&
        !(pfd.revents & POLLIN)) {
      OnHangup();
    }
  }
  if (session_ && !session_->ended()) {
    session_->Interrupt();
    FinishExchange();
  }
  line_.Close();
}

void Handheld::SaveFlash() {
  if (options_.flash.empty()) return;
  std::string error;
  if (!flash_.Save(options_.flash, &error)) Report("cannot save the flash: " + error);
}

void Handheld::Report(const std::string& text) {
  log_.Event(NowMicros(), text);
  std::fprintf(stderr, "handheld-sim: %s\n", text.c_str());
}

}  // namespace sim

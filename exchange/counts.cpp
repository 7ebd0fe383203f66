/*
 * Sorts exchange outcomes into three counters and derives a text and a success rate from them.
 */
#include "exchange/counts.h"

namespace {

constexpr int kPercent = 100;

}  // namespace

void ExchangeCounts::Count(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kNone:
      return;
    case ExchangeOutcome::kSucceeded:
      ++done;
      return;
    case ExchangeOutcome::kInterrupted:
      ++interrupted;
      return;
    // Every way to end without success other than an interruption shares one counter.
    case ExchangeOutcome::kFailed:
    case ExchangeOutcome::kNoAnswer:
    case ExchangeOutcome::kPortFailed:
    case ExchangeOutcome::kDeviceLost:
      ++failed;
      return;
  }
}

ExchangeCounts& ExchangeCounts::operator+=(const ExchangeCounts& more) {
  done += more.done;
  failed += more.failed;
  interrupted += more.interrupted;
  return *this;
}

std::string CountsText(const ExchangeCounts& counts) {
  std::string text =
      std::to_string(counts.done) + " done, " + std::to_string(counts.failed) + " failed";
  if (counts.interrupted > 0) text += ", " + std::to_string(counts.interrupted) + " interrupted";
  return text;
}

int SucceededPercent(const ExchangeCounts& counts) {
  const int total = counts.Total();
  // Multiplying first keeps the fraction until the division cuts it: 2 of 3 gives 200 / 3 = 66,
  // and 199 of 200 gives 99. Without the test an empty count would divide by zero.
  return total > 0 ? counts.done * kPercent / total : -1;
}

/*
 * Turns a ProgressState into words for the progress line, the window's text, the closing summary
 * and the place where an exchange stopped. Nothing is kept between calls: each function reads the
 * state it is given and picks its words by phase. Percent, sector, block, rate and time left come
 * from the functions of progress.h, so the views cannot differ in how they work these out. The
 * progress line and the summary pass their English words through ShownText, while
 * FormatProgressStatus and StoppedPlace return texts in the program's own language and
 * DescribeProgress returns plain English.
 */
#include "exchange/progress_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "exchange/text_columns.h"
#include "platform/language.h"

namespace {

// Width of the bar inside its brackets, in characters.
constexpr long kBarWidth = 20;
// Width of the phase's name on a terminal ("receiving"), in characters.
constexpr size_t kLabelWidth = 9;
constexpr long kBytesPerKiB = 1024;
constexpr std::int64_t kMsPerSecond = 1000;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 159 characters is cut off, so this suits numbers and short names but not paths or
// messages. The attribute on the declaration lets the compiler check the arguments against the
// format.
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
  // Rounding to the nearest second comes before the split into minutes, so a clock never reads
  // "0:60": 59500 ms becomes 60 s and shows as "1:00", while 59499 ms shows as "0:59".
  const std::int64_t s = (ms + kMsPerSecond / 2) / kMsPerSecond;
  if (s >= 3600) {
    return Printf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  }
  return Printf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

// ProgressMsLeft gives -1 while the time is unknown, and Clock is never handed a negative value.
std::string ClockOrDashes(std::int64_t ms) { return ms >= 0 ? Clock(ms) : "--:--"; }

// The unit changes at 1024 bytes per second: 1000 shows as "1000 B/s", 1536 as "1.5 KiB/s".
std::string Rate(double bytesPerSecond) {
  if (bytesPerSecond < kBytesPerKiB) return Printf("%.0f B/s", bytesPerSecond);
  return Printf("%.1f KiB/s", bytesPerSecond / kBytesPerKiB);
}

std::string Bar(const ProgressState& s) {
  // A count outside 0..total (which no procedure makes) still draws a bar.
  const long filled = std::clamp(ProgressParts(s, kBarWidth), 0L, kBarWidth);
  // Both lengths must lie in 0..kBarWidth, because a negative one would turn into a huge unsigned
  // count and make the string constructor throw. With 40960 of 81920 bytes done, 10 of the 20
  // places are filled.
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

// " (5 blocks of 16 KiB)" when the total is known to be whole blocks.
std::string Blocks(const ProgressState& s) {
  const long blocks = ProgressBlocks(s);
  if (blocks == 0) return "";
  // A size that is not a multiple of 1024 is given in bytes, so that no rounded figure is shown:
  // 16384 reads "16 KiB", 1536 reads "1536 bytes".
  const std::string size = s.blockBytes % kBytesPerKiB == 0
                               ? Printf("%ld KiB", s.blockBytes / kBytesPerKiB)
                               : Printf("%ld bytes", s.blockBytes);
  return Printf(" (%ld block%s of %s)", blocks, blocks == 1 ? "" : "s", size.c_str());
}

// The phase's name as shown; on a terminal padded so that the bars line up.
std::string Label(const char* phase, bool pad) {
  // Padding follows ShownText because the width that counts is that of the word the terminal
  // shows.
  const std::string label = ShownText(phase);
  return pad ? PaddedToColumns(label, kLabelWidth) : label;
}

// The time left as shown: "0:42 left".
std::string Left(const ProgressState& s) {
  return ShownText(ClockOrDashes(ProgressMsLeft(s)) + " left");
}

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
    case ProgressPhase::kErasing:
      return Printf("擦除闪存 第 %ld/%ld 扇区", ShownSector(s), s.sectors) + gap +
             Printf("%d%%", ProgressPercent(s)) + left;
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return std::string(s.phase == ProgressPhase::kSending ? "发送" : "接收") + gap +
             Printf("%d%%", ProgressPercent(s)) + gap +
             Printf("%ld/%ld 字节", s.doneBytes, s.totalBytes) + left;
    case ProgressPhase::kStoring:
      return "正在保存文件...";
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a new phase is not handled here.
  return "";
}

std::string FormatProgressLine(const ProgressState& s, bool bar) {
  const std::string gap = "  ";
  if (s.phase == ProgressPhase::kErasing) {
    std::string line = Label("erasing", bar) + gap +
                       ShownText(Printf("sector %ld of %ld", ShownSector(s), s.sectors));
    if (bar) line += gap + Bar(s);
    // The percent takes three places from 0 to 100, so what follows it does not shift as the
    // figure grows.
    line += gap + Printf("%3d%%", ProgressPercent(s));
    line += gap + Left(s);
    return line;
  }
  // Only erasing, sending and receiving have figures to show; the other phases end here with a
  // single word, neither padded nor followed by a bar.
  if (!IsCounting(s)) return ShownText(s.phase == ProgressPhase::kProbing ? "probing" : "waiting");

  std::string line = Label(s.phase == ProgressPhase::kSending ? "sending" : "receiving", bar);
  if (bar) line += gap + Bar(s);
  line += gap + Printf("%3d%%", ProgressPercent(s));
  line += gap + Printf("%ld/%ld B", s.doneBytes, s.totalBytes);
  if (ProgressBlocks(s) > 0) {
    line += gap + ShownText(Printf("block %ld/%ld", ProgressBlock(s), ProgressBlocks(s)));
  }
  // The rate is negative until enough has been counted, and a rate of zero gets the dashes too.
  const double rate = ProgressRate(s);
  line += gap + (rate > 0 ? Rate(rate) : "-- B/s") + gap + Left(s);
  return line;
}

std::string FormatProgressSummary(const ProgressState& s) {
  // A total of -1 means that no count was ever shown. A total of 0 passes and is reported as 0 of
  // 0 bytes.
  if (s.totalBytes < 0) return "";
  // The exchange's own time, the one its end event and record tell.
  const char* verb = s.mode == '%' ? "received" : "sent";
  std::string line = Printf("%s %ld of %ld bytes%s in %.1f s", verb, s.doneBytes, s.totalBytes,
                            Blocks(s).c_str(), ExchangeSeconds(s));
  // This average is over the whole exchange, probing and erasing included, so it can be lower than
  // the rate the progress line showed: 81920 bytes in 10 s give "8.0 KiB/s".
  const double rate = ExchangeRate(s);
  if (rate > 0) line += ", " + Rate(rate) + " on average";
  return ShownText(line);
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
      return Printf("during the code download, while erasing sector %ld of %ld", ShownSector(s),
                    s.sectors);
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return Printf("during the %s, with %ld of %ld bytes %s", ProcedureName(s.mode), s.doneBytes,
                    s.totalBytes, s.phase == ProgressPhase::kSending ? "sent" : "received");
    case ProgressPhase::kStoring:
      return Printf("during the %s, while storing the file", ProcedureName(s.mode));
    // Leaves the switch for the closing sentence, which also serves a value outside the enum.
    case ProgressPhase::kEnded:
      break;
  }
  return "after the exchange ended";
}

std::string StoppedPlace(const ProgressState& s) {
  const std::string procedure = ProcedureNameShown(s.mode);
  switch (s.phase) {
    case ProgressPhase::kIdle:
    case ProgressPhase::kProbing:
      // Before the probe is judged there is no procedure to name, so these phases do without it.
      return "探测手持机时";
    case ProgressPhase::kPreparing:
      return procedure + ", 尚未传送数据";
    case ProgressPhase::kErasing:
      return procedure + ", 擦除第 " + std::to_string(ShownSector(s)) + "/" +
             std::to_string(s.sectors) + " 扇区时";
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return procedure + (s.phase == ProgressPhase::kSending ? ", 已发送 " : ", 已接收 ") +
             std::to_string(s.doneBytes) + "/" + std::to_string(s.totalBytes) + " 字节";
    case ProgressPhase::kStoring:
      return procedure + ", 保存文件时";
    case ProgressPhase::kEnded:
      break;
  }
  return procedure;
}

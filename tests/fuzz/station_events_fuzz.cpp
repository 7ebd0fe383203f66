// A station's event lines as its parent (the command line's stations, the
// station board) reads them back: each line taken, and the state it builds
// shown as the parent shows it (progress line, status, summary).
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/progress.h"
#include "exchange/progress_text.h"
#include "exchange/station_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  StationTrack track;
  std::int64_t now = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const StationTrack::Json event = track.Take(text.substr(at, end - at), now += 250);
    if (!event.is_null()) {
      EventText(event, "text");
      EventCount(event, "bytes");
    }
    const ProgressState& state = track.state();
    FormatProgressLine(state, true);
    FormatProgressStatus(state);
    FormatProgressSummary(state);
    DescribeProgress(state);
    ProgressPercent(state);
    ProgressMsLeft(state);
    ProgressBlock(state);
    ShownSector(state);
    at = end + 1;
  }
  return 0;
}

// The old history's text as the run database takes it in when it is made,
// however an older program, an editor or a full disk left the file: every
// line that is not empty becomes one record, whose times are in the
// records' form ("2026-05-04T09:12:30.125+02:00") and never run backwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/history_import.h"

namespace {

// "dddd-dd-ddTdd:dd:dd.ddd+dd:dd" (or "-dd:dd").
bool IsRecordTime(const std::string& text) {
  static const char kForm[] = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
  if (text.size() != sizeof kForm - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char want = kForm[i];
    const char c = text[i];
    if (want == 'd' ? (c < '0' || c > '9') : want == '+' ? (c != '+' && c != '-') : c != want) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const std::vector<RunRecord> records = RecordsOfHistory(text, "line-pc-1", "operator");
  // One record for each line with something on it (a CR before its end is
  // no part of it).
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - at;
    if (length > 0 && text[end - 1] == '\r') --length;
    if (length > 0) ++lines;
    at = end + 1;
  }
  if (records.size() != lines) std::abort();
  for (const RunRecord& r : records) {
    if (!IsRecordTime(r.startedAt) || !IsRecordTime(r.endedAt) || r.startedMs > r.endedMs ||
        r.seconds < 0 || r.host != "line-pc-1" || r.user != "operator") {
      std::abort();
    }
  }
  return 0;
}

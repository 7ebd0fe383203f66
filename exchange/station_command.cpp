#include "exchange/station_command.h"

#include <algorithm>

#include "platform/language.h"

std::vector<std::string> StationArguments(const std::string& port, const StationOptions& options) {
  std::vector<std::string> args = {
      "--start", "--events", "--quiet", "--lang", LanguageName(ProgramLanguage()), "--port", port};
  const auto pass = [&args](const char* name, const std::optional<std::string>& value) {
    if (value) args.insert(args.end(), {name, *value});
  };
  if (options.file) {
    pass("--file", options.file);
    pass("--map", options.map);
    pass("--image-sha256", options.imageSha256);
  } else {
    args.push_back("--no-file");
  }
  pass("--data-dir", options.dataDir);
  pass("--grace", options.grace);
  if (options.serve) args.push_back("--serve");
  pass("--probe-interval", options.probeInterval);
  pass("--record-to", options.recordTo);
  return args;
}

int NextRestartPauseMs(int lastPauseMs, std::int64_t ranMs) {
  if (lastPauseMs <= 0 || ranMs >= kMostRestartMs) return kFirstRestartMs;
  return std::min(2 * lastPauseMs, kMostRestartMs);
}

#include "cli/history_view.h"

#include <cstdio>
#include <string>

#include "exchange/exit_status.h"
#include "platform/history_log.h"

int PrintHistory() {
  std::string text;
  std::string error;
  if (!HistoryRead(&text, &error)) {
    std::fprintf(stderr, "zorvan: %s\n", error.c_str());
    return kExitFailure;
  }
  if (text.empty()) {
    std::fprintf(stderr, "zorvan: no exchanges recorded yet in %s\n", HistoryLogPath().c_str());
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitSuccess;
}

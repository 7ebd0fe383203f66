// The command line of handheld-sim. Usage() describes every option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bytes.h"
#include "sim/fault_table.h"
#include "sim/outcome.h"
#include "sim/pty_line.h"
#include "sim/usb_adapter.h"

namespace sim {

enum class UploadMode { kOverwrite, kAppend };

struct Options {
  std::string link;                        // where the slave's path is linked; empty: not linked
  DeviceState device = DeviceState::kNew;  // how the PC's side of a new pty is left
  char mode = '#';                         // procedure the handheld runs: '$', '#' or '%'
  bool silent = false;                     // no answer to the probe
  int probe_delay_ms = 0;                  // answer the probe this late
  bool has_probe_answer = false;
  Bytes probe_answer;                          // answer the probe with these bytes
  bool once = false;                           // exit after one exchange
  std::int64_t away_ms = 0;                    // after each exchange, away this long
  std::string folder = ".";                    // data files of the handheld
  Bytes name = ToBytes("data.txt");            // the file name the handheld sends
  std::string source;                          // uploaded file instead of folder/name
  std::int64_t max_length = 16 * 1024 * 1024;  // longest data download accepted, bytes
  UploadMode upload_mode = UploadMode::kOverwrite;
  std::string flash;             // flash image written after each exchange
  std::string flash_init;        // initial flash contents
  std::string log;               // byte log
  bool line_rate = false;        // pace what the handheld sends at 115200 bit/s
  std::int64_t drop_after = -1;  // drop the line after this many bytes of an exchange
  OutcomeSet expect = 0;         // overrides the expected outcome when not 0
  FaultPlan faults;
  // Latency timer of the USB serial adapter played between the handheld and
  // the PC, ms, or kNoAdapter (see usb_adapter.h).
  std::int64_t adapter_latency_ms = kNoAdapter;
};

enum class ParseResult { kRun, kHelp, kError };

// Parses argv into options; on kError, error says why.
ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The text of --help.
std::string Usage();

}  // namespace sim

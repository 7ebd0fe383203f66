// The probe: while idle the handheld waits for the PC's single carriage
// return and answers with its mode character, which starts an exchange.
// Options can make the answer silent, late or foreign; the PC then must give
// up, which is what the handheld expects of that exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/bytes.h"
#include "sim/options.h"

namespace sim {

// True when one read brought exactly the probe: the single byte CR. The PC
// purges, writes the CR alone and waits, so nothing else comes with it; a CR
// inside other data (a block, fill) is not a probe, and no other write of
// the PC is a lone CR.
bool IsProbe(const std::uint8_t* data, std::size_t n);

struct ProbeAnswer {
  Bytes bytes;                // nothing when silent
  std::int64_t delay_us = 0;  // how long after the probe it goes out
  bool fails = false;         // the PC will not take it as a mode character
  std::string what;           // why it fails
};

ProbeAnswer AnswerProbe(const Options& options);

}  // namespace sim

// Whole-file reads and writes for the simulator's folder, flash and log.
#pragma once

#include <cstddef>
#include <string>

#include "sim/bytes.h"

namespace sim {

// Reads path into out; fails (with a reason) when it cannot be read or is
// longer than limit bytes.
bool ReadWholeFile(const std::string& path, std::size_t limit, Bytes* out, std::string* error);

// Writes bytes to a temporary file beside path and renames it into place,
// so that a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const Bytes& bytes, std::string* error);

// True when name can be used as a file name inside a folder: not empty, not
// "." or "..", no '/', no '\\' and no zero byte.
bool IsPlainFileName(const Bytes& name);

}  // namespace sim

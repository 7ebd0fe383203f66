// What a run checks before any port is opened, so that no handheld is woken
// for an exchange that cannot go on: the image named with --file and its
// symbol map open for reading as the download will open them. Each check
// that fails says why on standard error.
#pragma once

#include <optional>
#include <string>

// The image at path (UTF-8) opens for reading.
bool ImageReadable(const std::string& path);

// The symbol map of the image at image (UTF-8): map when given, else the
// path by the rule for a typed path; opens for reading. On failure the
// reason goes with the way to make one.
bool MapReadable(const std::string& image, const std::optional<std::string>& map);

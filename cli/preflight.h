// What a run checks before any port is opened, so that no handheld is woken
// for an exchange that cannot go on: the image named with --file and its
// symbol map open for reading as the download will open them. Each check
// that fails says why on standard error. The image is read whole: its
// SHA-256 and size are what the run's downloads must prove.
#pragma once

#include <optional>
#include <string>

struct CommandLine;

// The firmware image a run was given (--file), as it was when the run
// began.
struct ChosenImage {
  std::string path;      // UTF-8, as given
  std::string sha256;    // of the file as read now (lowercase hex)
  long long bytes = -1;  // its size
  std::string pin;       // the SHA-256 every download must find: --image-sha256, else sha256
};

// The image at path (UTF-8) reads whole; its SHA-256 and size into *image.
bool ImageReadable(const std::string& path, ChosenImage* image);

// The symbol map of the image at image (UTF-8): map when given, else the
// path by the rule for a typed path; opens for reading. On failure the
// reason goes with the way to make one.
bool MapReadable(const std::string& image, const std::optional<std::string>& map);

// The checks above for line's --file, if any: false when one failed;
// otherwise *image is the image chosen (nullopt without --file).
bool CheckImage(const CommandLine& line, std::optional<ChosenImage>* image);

// "zorvan: Image: PATH, N bytes, SHA-256 HEX" on standard error, and a
// warning when the image is not the one --image-sha256 names.
void PrintChosenImage(const ChosenImage& image);

#include "cli/preflight.h"

#include <cstdio>

#include "app/mappath.h"
#include "cli/command_line.h"
#include "cli/shown_line.h"
#include "platform/codepage.h"
#include "platform/digest.h"
#include "platform/file.h"

bool ImageReadable(const std::string& path, ChosenImage* image) {
  std::string error;
  image->path = path;
  if (Sha256File(CString(Utf8ToGbk(path)), &image->sha256, &image->bytes, &error)) return true;
  PrintShownf(stderr, "zorvan: cannot read the image '%s': %s", path.c_str(), error.c_str());
  return false;
}

bool MapReadable(const std::string& image, const std::optional<std::string>& map) {
  const CString path =
      map ? CString(Utf8ToGbk(*map)) : EditingMapPath(CString(Utf8ToGbk(image)), CString());
  if (path.IsEmpty()) return true;  // no name part: the image check speaks for it
  CFile file;
  if (file.Open(path, CFile::modeRead | CFile::typeBinary)) return true;
  PrintShownf(stderr,
              "zorvan: cannot read the symbol map '%s': %s\n"
              "zorvan: the entry address is read from it; make it from the program the image "
              "was built from: %s",
              GbkToUtf8(path.str()).c_str(), file.LastError().c_str(),
              GbkToUtf8(MapMakingCommand(path).str()).c_str());
  return false;
}

bool CheckImage(const CommandLine& line, std::optional<ChosenImage>* image) {
  image->reset();
  if (!line.file) return true;
  ChosenImage chosen;
  if (!ImageReadable(*line.file, &chosen) || !MapReadable(*line.file, line.map)) return false;
  chosen.pin = line.imageSha256 ? *line.imageSha256 : chosen.sha256;
  *image = chosen;
  return true;
}

void PrintChosenImage(const ChosenImage& image) {
  PrintShownf(stderr, "zorvan: Image: %s, %lld bytes, SHA-256 %s", image.path.c_str(), image.bytes,
              image.sha256.c_str());
  if (image.pin != image.sha256) {
    PrintShownf(stderr,
                "zorvan: the image is not the one chosen (SHA-256 %s): each download of it is "
                "refused",
                image.pin.c_str());
  }
}

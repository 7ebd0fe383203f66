#include "cli/preflight.h"

#include <cstdio>

#include "app/mappath.h"
#include "platform/codepage.h"
#include "platform/file.h"

bool ImageReadable(const std::string& path) {
  CFile image;
  if (image.Open(CString(Utf8ToGbk(path)), CFile::modeRead | CFile::typeBinary)) return true;
  std::fprintf(stderr, "zorvan: cannot read the image '%s': %s\n", path.c_str(),
               image.LastError().c_str());
  return false;
}

bool MapReadable(const std::string& image, const std::optional<std::string>& map) {
  const CString path =
      map ? CString(Utf8ToGbk(*map)) : EditingMapPath(CString(Utf8ToGbk(image)), CString());
  if (path.IsEmpty()) return true;  // no name part: the image check speaks for it
  CFile file;
  if (file.Open(path, CFile::modeRead | CFile::typeBinary)) return true;
  std::fprintf(stderr,
               "zorvan: cannot read the symbol map '%s': %s\n"
               "zorvan: the entry address is read from it; make it from the program the image "
               "was built from: %s\n",
               GbkToUtf8(path.str()).c_str(), file.LastError().c_str(),
               GbkToUtf8(MapMakingCommand(path).str()).c_str());
  return false;
}

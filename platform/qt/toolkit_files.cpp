// The files beside the program that Qt reads when it starts: qt.conf and the
// plugin folders.
#include <cstring>

#include "platform/file.h"
#include "platform/module.h"

namespace {

const char kQtConfName[] = "qt.conf";
// Folders below the program's folder in which Qt looks for plugins.
const char* const kPluginFolders[] = {"platforms",
                                      "platformthemes",
                                      "platforminputcontexts",
                                      "imageformats",
                                      "iconengines",
                                      "styles",
                                      "generic",
                                      "xcbglintegrations",
                                      "egldeviceintegrations",
                                      "wayland-decoration-client",
                                      "wayland-graphics-integration-client",
                                      "wayland-shell-integration",
                                      "accessible",
                                      "tls",
                                      "networkinformation"};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the length bytes at text are name in any case of its ASCII
// letters. A double-byte character never equals a name of plain letters.
bool IsNameAnyCase(const char* text, size_t length, const char* name) {
  if (std::strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiLower(text[i]) != AsciiLower(name[i])) return false;
  }
  return true;
}

}  // namespace

BOOL CFile::IsToolkitFile(LPCSTR lpszName, BOOL bInProgramFolder) {
  if (lpszName == nullptr) return FALSE;
  if (IsNameAnyCase(lpszName, std::strlen(lpszName), kQtConfName)) return TRUE;
  if (!bInProgramFolder) return FALSE;
  // The first component.
  size_t length = 0;
  while (lpszName[length] != '\0' && !IsDirSep(lpszName[length])) ++length;
  for (const char* folder : kPluginFolders) {
    if (IsNameAnyCase(lpszName, length, folder)) return TRUE;
  }
  return FALSE;
}

// The two rules that derive the symbol-map path from the code image path.
// Both split a path at its last directory separator ('/' or '\\', see
// IsDirSep) and look for dots in the name part only; every search steps over
// a GBK double-byte character as one unit, so a trail byte that equals '\\'
// is never taken for a separator.
#pragma once

#include <algorithm>

#include "platform/cstring.h"
#include "platform/module.h"

// Index where the name part of strPath begins: just past its last separator,
// or 0 when it has none.
inline int NamePartStart(const CString& strPath) {
  static_assert(kDirSep == '/', "kDirSep must be one of the separators searched here");
  return std::max(strPath.ReverseFind('/'), strPath.ReverseFind('\\')) + 1;
}

// Browsing rule: the directory part of strPath, then the file name that the
// file dialog reported cut before its first dot (all of it when it has no
// dot), then ".nm". C:\fw\main.old.bin with main.old.bin gives C:\fw\main.nm.
inline CString BrowsingMapPath(const CString& strPath, const CString& strFileName) {
  const int dot = strFileName.Find('.');
  const CString base = dot >= 0 ? strFileName.Left(dot) : strFileName;
  return strPath.Left(NamePartStart(strPath)) + base + ".nm";
}

// Editing rule: what follows the last dot of the name part becomes "nm"; a
// name part without a dot gets ".nm" appended. An empty path, or one whose
// name part is empty (it ends with a separator), leaves strMapFile as it was.
// C:\fw\main.old.bin gives C:\fw\main.old.nm.
inline CString EditingMapPath(const CString& strFile, const CString& strMapFile) {
  if (strFile.IsEmpty()) return strMapFile;
  const int nameStart = NamePartStart(strFile);
  const int dot = strFile.ReverseFind('.');
  if (dot >= nameStart) return strFile.Left(dot + 1) + "nm";
  if (nameStart == strFile.GetLength()) return strMapFile;
  return strFile + ".nm";
}

// The command that makes the symbol map at strMapFile from the program the
// image was built from: "nm main.elf > main.nm" for .../main.nm.
inline CString MapMakingCommand(const CString& strMapFile) {
  const CString name = strMapFile.Mid(NamePartStart(strMapFile));
  const int dot = name.ReverseFind('.');
  const CString stem = dot > 0 ? name.Left(dot) : name;
  return "nm " + stem + ".elf > " + name;
}

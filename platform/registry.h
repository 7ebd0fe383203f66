// The registry calls the program uses, ANSI forms, over a per-user text file
// in REGEDIT4 style: $XDG_CONFIG_HOME/zorvan/registry.reg (~/.config when the
// variable is unset). One section per key, values with their type and exact
// bytes. Every change writes the whole file to a temporary file in the same
// folder, flushes it and renames it into place, so a crash never leaves half
// a file. A save rewrites only the value lines it sets (and adds the section
// and line of a new value): every other line of a hand-edited file, comments,
// blank lines, lines that cannot be parsed, a damaged section header and the
// lines under it, other keys' sections, comes back byte for byte, in place
// and order. What cannot be parsed reads as absent values. A missing file is
// an empty store; anything but a regular file in its place (a FIFO, a device,
// a folder) or a file that cannot be read reads as absent values and is never
// replaced.
//
// Results follow the platform: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for an
// absent value, ERROR_MORE_DATA when the value does not fit the caller's
// area, ERROR_ACCESS_DENIED when the store cannot be written.
#pragma once

#include <string>

#include "wintypes.h"

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegCloseKey(HKEY hKey);

// Headless runs read the stored settings but never write them: with
// read-only set, RegSetValueExA fails with ERROR_ACCESS_DENIED and the file
// is left as it is.
void RegistrySetReadOnly(bool readOnly);
bool RegistryReadOnly();

// The path of the store file.
std::string RegistryFilePath();

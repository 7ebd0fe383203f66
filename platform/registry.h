// The registry calls the program uses, ANSI forms, over a per-user text file
// in REGEDIT4 style: $XDG_CONFIG_HOME/zorvan/registry.reg (~/.config when the
// variable is unset). One section per key, values with their type and exact
// bytes. Every change writes the whole file to a temporary file in the same
// folder, flushes it and renames it into place, so a crash never leaves half
// a file. A missing or damaged file reads as absent values and is never
// removed before a good one replaces it.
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
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegCloseKey(HKEY hKey);

// Headless runs read the stored settings but never write them: with
// read-only set, RegSetValueExA fails with ERROR_ACCESS_DENIED and the file
// is left as it is.
void RegistrySetReadOnly(bool readOnly);

// The path of the store file.
std::string RegistryFilePath();

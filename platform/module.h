// Where the program is, where its per-user files live, and how paths are
// split on this system.
#pragma once

#include <sys/types.h>

#include <string>

#include "wintypes.h"

// The separator this system writes between directories. When a path is
// split, the platform's '\\' counts as a separator too, so that a path typed
// in either form divides the same way (double-byte characters are one unit,
// so a GBK trail byte 0x5C is never a separator).
constexpr char kDirSep = '/';
inline bool IsDirSep(char c) { return c == '/' || c == '\\'; }

// The running executable's whole path as the system spells it (UTF-8 bytes,
// from /proc/self/exe, symbolic links resolved); empty when it cannot be read.
std::string ExecutablePath();

// The running executable's path (from /proc/self/exe) converted to GBK.
// Copies at most nSize - 1 bytes and a terminating zero; returns the length
// copied (0 on failure).
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeDir();

// The program's folder under an XDG base folder: $variable/zorvan, or
// HOME + homeFallback + "/zorvan" when the variable is unset or relative.
std::string XdgProgramDir(const char* variable, const char* homeFallback);

// $XDG_CONFIG_HOME/zorvan, or ~/.config/zorvan when the variable is unset.
std::string ConfigDir();

// Creates the folder at path (absolute) and those above it that are missing,
// each with mode (before the umask). False with errno set when one cannot be
// made; folders that exist already are no failure.
bool MakeFolders(const std::string& path, mode_t mode);

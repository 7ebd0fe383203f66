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
// from /proc/self/exe, symbolic links resolved, without the " (deleted)" the
// kernel adds once the file has been replaced); empty when it cannot be read.
std::string ExecutablePath();

// The running executable's path (from /proc/self/exe) converted to GBK.
// Copies at most nSize - 1 bytes and a terminating zero; returns the length
// copied (0 on failure).
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeDir();

// The name of the user this process runs as (the password database's
// entry, else $USER, else the number), and the system's host name.
std::string UserName();
std::string HostName();

// An XDG base folder: the variable that names it, and where it is below the
// home folder when the variable is unset or not absolute.
struct XdgBase {
  const char* variable;
  const char* homeFallback;
};
constexpr XdgBase kXdgConfig = {"XDG_CONFIG_HOME", "/.config"};
constexpr XdgBase kXdgData = {"XDG_DATA_HOME", "/.local/share"};
constexpr XdgBase kXdgState = {"XDG_STATE_HOME", "/.local/state"};

// The program's folder under an XDG base folder, given the variable's value
// (empty when unset) and the home folder: value/zorvan when the value is
// absolute (the XDG rules ignore a relative one), else home +
// homeFallback + "/zorvan"; trailing separators of both are dropped.
std::string XdgProgramDirOf(const XdgBase& base, const std::string& value, const std::string& home);

// The same for this process's environment and HomeDir().
std::string XdgProgramDir(const XdgBase& base);

// $XDG_CONFIG_HOME/zorvan, or ~/.config/zorvan when the variable is unset.
std::string ConfigDir();

// Mode of the per-user folders the program makes, before the umask: the XDG
// rules ask for 0700.
constexpr mode_t kUserDirMode = 0700;

// Creates the folder at path (absolute) and those above it that are missing,
// each with mode (before the umask). False with errno set when one cannot be
// made; folders that exist already are no failure.
bool MakeFolders(const std::string& path, mode_t mode);

// Reads what is left of the file open on fd into *bytes, whole. False with
// errno set on a read error (*bytes then holds what was read).
bool ReadAll(int fd, std::string* bytes);

// Writes all of bytes to fd, going on after a short write. False with errno
// set when the file takes no more.
bool WriteAll(int fd, const std::string& bytes);

// Renames source over target in one step, so that target is either the old
// file or the new one, never half of either, and makes the rename reach the
// disk with target's folder. False with errno set when the rename fails.
bool RenameOver(const std::string& source, const std::string& target);

// The same for a target that must not exist: false, with nothing moved, when
// it does (errno EEXIST).
bool RenameNew(const std::string& source, const std::string& target);

/*
 * Finds where the program and its per-user folders are, and supplies file steps that finish whole
 * or report failure. ConfigDir goes through XdgProgramDir, which reads the environment, to
 * XdgProgramDirOf, which works on strings alone and so gives the same answer for the same input.
 * GetModuleFileNameA narrows ExecutablePath's UTF-8 result to GBK and a caller's buffer. The
 * folder, read, write and rename helpers leave the reason for a failure in errno, so a caller must
 * look at it before making another call.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "cstring.h"
#include "module.h"

namespace {

// First buffer for readlink, and the largest one tried, in bytes.
constexpr size_t kLinkBufStart = 256;
constexpr size_t kLinkBufMax = 1 << 16;

// The longest prefix of s of at most max bytes that does not cut a GBK
// double-byte character in two.
size_t GbkPrefix(const std::string& s, size_t max) {
  // Steps by whole characters: with max 3, two double-byte characters give 2, since the second
  // would end at byte 4.
  size_t i = 0;
  while (i < s.size() && i + GbkCharLen(s, i) <= max) i += GbkCharLen(s, i);
  return i;
}

// Suffix the kernel gives /proc/self/exe once the program's file has been
// replaced or removed.
const char kDeletedSuffix[] = " (deleted)";

std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ExecutablePath() {
  for (size_t size = kLinkBufStart; size <= kLinkBufMax; size *= 2) {
    std::vector<char> buf(size);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink neither terminates its result nor reports a cut one, so a completely filled buffer
    // may hold a shortened path; it is tried again at twice the size.
    if (static_cast<size_t>(n) >= buf.size()) continue;
    std::string path(buf.data(), static_cast<size_t>(n));
    const size_t suffix = sizeof kDeletedSuffix - 1;
    if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeletedSuffix) == 0) {
      path.resize(path.size() - suffix);
    }
    return path;
  }
  return std::string();
}

std::string HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string UserName() {
  const passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  const char* user = getenv("USER");
  return user && *user ? user : std::to_string(getuid());
}

std::string HostName() {
  // The longest name the system gives, and its terminating zero.
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is kept out of the call and stays zero from the initialiser, so the name is
  // terminated even when it is cut.
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize) {
  if (!lpFilename || nSize == 0) return 0;
  const std::string path = Utf8ToGbk(ExecutablePath());
  const size_t n = GbkPrefix(path, nSize - 1);
  std::memcpy(lpFilename, path.data(), n);
  lpFilename[n] = '\0';
  return static_cast<DWORD>(n);
}

std::string XdgProgramDirOf(const XdgBase& base, const std::string& value,
                            const std::string& home) {
  // Stripping first keeps a doubled separator out: "/cfg//" gives "/cfg/zorvan", and "/" becomes
  // empty and gives "/zorvan".
  if (!value.empty() && value[0] == '/') return WithoutTrailingSeparators(value) + "/zorvan";
  return WithoutTrailingSeparators(home) + base.homeFallback + "/zorvan";
}

std::string XdgProgramDir(const XdgBase& base) {
  const char* value = getenv(base.variable);
  return XdgProgramDirOf(base, value ? value : "", HomeDir());
}

std::string ConfigDir() { return XdgProgramDir(kXdgConfig); }

bool MakeFolders(const std::string& path, mode_t mode) {
  // Starts at 1 to pass over the root's separator: "/a/b" makes "/a" at 2, then "/a/b" at 4,
  // parents before children.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      if (::mkdir(path.substr(0, at).c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool ReadAll(int fd, std::string* bytes) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Appends, so what *bytes held before the call stays in front. An interrupted read falls
      // through all the branches and is simply repeated.
      bytes->append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write that takes nothing sets no errno; one is given here so that the caller has a
      // reason and the loop cannot spin forever.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Makes a rename reach the disk with target's folder.
void SyncFolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  // The slash is kept so that a target directly under the root yields "/" and not an empty name.
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

bool RenameOver(const std::string& source, const std::string& target) {
  if (::rename(source.c_str(), target.c_str()) != 0) return false;
  SyncFolderOf(target);
  return true;
}

bool RenameNew(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Only these two errors mean that the flag or the call is unsupported; others, EEXIST among
    // them, are the real answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link never replaces either.
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    ::unlink(source.c_str());
  }
  SyncFolderOf(target);
  return true;
}

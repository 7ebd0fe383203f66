#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "codepage.h"
#include "file.h"
#include "module.h"

namespace {

// Permissions of a file that Open creates, before the umask.
constexpr mode_t kCreateMode = 0666;

constexpr std::int64_t kLongMax = std::numeric_limits<LONG>::max();

// System paths that TemporaryPathFor handed out, and those of them that Open
// has created and nothing has moved or removed since.
std::set<std::string>& IssuedTemporaryPaths() {
  static std::set<std::string> paths;
  return paths;
}
std::set<std::string>& LiveTemporaryFiles() {
  static std::set<std::string> paths;
  return paths;
}

int AccessFlags(UINT nOpenFlags) {
  if (nOpenFlags & CFile::modeReadWrite) return O_RDWR;
  if (nOpenFlags & CFile::modeWrite) return O_WRONLY;
  return O_RDONLY;
}

// Takes the lock that keeps a file from being shared within this program:
// exclusive for writers, shared for readers, so that a reader and a writer,
// or two writers, of one file exclude each other. A file system that cannot
// lock at all does not keep the file from opening.
bool LockFile(int fd, bool exclusive) {
  while (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

}  // namespace

CFile::~CFile() { Abort(); }

namespace {

// The path with the platform's '\\' separators turned into '/'; the trail
// byte of a double-byte character is part of that character and stays.
std::string WithSystemSeparators(LPCSTR lpszFileName) {
  std::string path = lpszFileName ? lpszFileName : "";
  for (size_t i = 0; i < path.size(); i += GbkCharLen(path, i)) {
    if (IsDirSep(path[i])) path[i] = kDirSep;
  }
  return path;
}

// The file system path when every byte of the GBK path converts: a byte
// sequence that is not GBK would turn into '?' and could name another file,
// so such a path names none (FALSE).
bool ExactSystemPath(LPCSTR lpszFileName, std::string* path) {
  const std::string gbk = WithSystemSeparators(lpszFileName);
  *path = GbkToUtf8(gbk);
  return Utf8ToGbk(*path) == gbk;
}

// Bits that let a file run as a program; a stored data file never has them.
constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH | S_ISUID | S_ISGID;

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind(kDirSep);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with its folder resolved (links, "." and ".."), the last
// component as it stands; empty when the folder does not exist.
std::string ResolvedFolder(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(ParentOf(path).c_str(), buf)) return std::string();
  std::string resolved = buf;
  if (resolved != "/") resolved += kDirSep;
  const size_t slash = path.rfind(kDirSep);
  return resolved + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// What a path that is no regular file holds, as LastError tells it (the
// file module's own reasons, in one place).
const char* NotRegularText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string CFile::SystemPath(LPCSTR lpszFileName) {
  return GbkToUtf8(WithSystemSeparators(lpszFileName));
}

BOOL CFile::IsProgramFile(LPCSTR lpszFileName) {
  const std::string path = SystemPath(lpszFileName);
  const std::string program = ExecutablePath();
  if (program.empty()) return FALSE;
  if (SameInode(path, "/proc/self/exe")) return TRUE;
  return ResolvedFolder(path) == program ? TRUE : FALSE;
}

BOOL CFile::IsProgramFolder(LPCSTR lpszFolder) {
  const std::string program = ExecutablePath();
  if (program.empty()) return FALSE;
  return SameInode(SystemPath(lpszFolder), ParentOf(program)) ? TRUE : FALSE;
}

BOOL CFile::Exists(LPCSTR lpszFileName) {
  struct stat st;
  return ::stat(SystemPath(lpszFileName).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL CFile::RefusesWrite(LPCSTR lpszFileName) {
  const std::string path = SystemPath(lpszFileName);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FALSE;
  return S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0 ? TRUE : FALSE;
}

BOOL CFile::Remove(LPCSTR lpszFileName) {
  const std::string path = SystemPath(lpszFileName);
  LiveTemporaryFiles().erase(path);
  return ::unlink(path.c_str()) == 0 ? TRUE : FALSE;
}

BOOL CFile::Truncate(LPCSTR lpszFileName, LONG nLength) {
  if (nLength < 0) return FALSE;
  return ::truncate(SystemPath(lpszFileName).c_str(), nLength) == 0 ? TRUE : FALSE;
}

namespace {

// The process id of a temporary file's name, ".NAME.PID.tmp" with NAME not
// empty and PID of 1 to 9 digits; 0 for any other name. *target takes NAME.
pid_t TemporaryFileProcess(const std::string& name, std::string* target) {
  const std::string tail = ".tmp";
  if (name.size() < 1 + 1 + 1 + 1 + tail.size() || name[0] != '.' ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  const std::string rest = name.substr(1, name.size() - 1 - tail.size());
  const size_t dot = rest.rfind('.');
  if (dot == std::string::npos || dot == 0) return 0;
  const std::string digits = rest.substr(dot + 1);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  *target = rest.substr(0, dot);
  return static_cast<pid_t>(std::stol(digits));
}

// Deletes the temporary files ".NAME.PID.tmp" in dir (only those of target
// NAME when it is given) whose process is gone: a run killed outright
// (kill -9, a power cut) left them. A process that still runs keeps its
// own, and nothing but a regular file of that form is touched. Returns how
// many it deleted.
int RemoveAbandonedIn(const std::string& dir, const std::string* only) {
  DIR* folder = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    std::string target;
    const pid_t pid = TemporaryFileProcess(name, &target);
    if (pid <= 0 || (only != nullptr && target != *only)) continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + kDirSep + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

// The same beside a target: stem is the folder and the hidden name.
void RemoveAbandonedBeside(const std::string& stem) {
  const size_t slash = stem.rfind(kDirSep);
  const std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash);
  const std::string hidden = slash == std::string::npos ? stem : stem.substr(slash + 1);
  const std::string target = hidden.substr(1);
  RemoveAbandonedIn(dir, &target);
}

}  // namespace

CString CFile::TemporaryPathFor(LPCSTR lpszTarget) {
  const CString target(lpszTarget ? lpszTarget : "");
  const std::string& bytes = target.str();
  int nameStart = 0;
  for (size_t i = 0; i < bytes.size(); i += GbkCharLen(bytes, i)) {
    if (IsDirSep(bytes[i])) nameStart = static_cast<int>(i) + 1;
  }
  CString suffix;
  suffix.Format(".%ld.tmp", static_cast<long>(::getpid()));
  const CString temp = target.Left(nameStart) + "." + target.Mid(nameStart) + suffix;
  IssuedTemporaryPaths().insert(SystemPath(temp));
  RemoveAbandonedBeside(SystemPath(target.Left(nameStart) + "." + target.Mid(nameStart)));
  return temp;
}

int CFile::RemoveAbandonedTemporaryFiles(LPCSTR lpszFolder) {
  std::string dir;
  if (!ExactSystemPath(lpszFolder, &dir)) return 0;
  return RemoveAbandonedIn(dir, nullptr);
}

int CFile::RemoveTemporaryFiles() {
  int removed = 0;
  for (const std::string& path : LiveTemporaryFiles()) {
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  LiveTemporaryFiles().clear();
  return removed;
}

BOOL CFile::Replace(LPCSTR lpszSource, LPCSTR lpszTarget) {
  const std::string source = SystemPath(lpszSource);
  const std::string target = SystemPath(lpszTarget);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    ::chmod(source.c_str(), st.st_mode & 07777 & ~kExecuteBits);
  }
  if (!RenameOver(source, target)) return FALSE;
  LiveTemporaryFiles().erase(source);
  return TRUE;
}

BOOL CFile::PlaceNew(LPCSTR lpszSource, LPCSTR lpszTarget) {
  const std::string source = SystemPath(lpszSource);
  const std::string target = SystemPath(lpszTarget);
  if (!RenameNew(source, target)) return FALSE;
  LiveTemporaryFiles().erase(source);
  return TRUE;
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags) {
  Abort();
  m_errno = 0;
  m_refusedMode = 0;
  if (!lpszFileName || !*lpszFileName) {
    m_errno = ENOENT;
    return FALSE;
  }
  std::string path;
  if (!ExactSystemPath(lpszFileName, &path)) {
    m_errno = EILSEQ;
    return FALSE;
  }
  const int access = AccessFlags(nOpenFlags);
  const bool writing = access != O_RDONLY;
  // Truncation waits until the lock is held: truncating at open() would
  // empty a file that another writer still holds.
  const bool truncate = (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate);
  // Opening without waiting: a FIFO or a device would otherwise hold the
  // program in open() until a peer turns up.
  int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (nOpenFlags & modeCreate) flags |= O_CREAT;

  // Only a regular file is read: whatever else sits at the path is not even
  // opened (opening a device can act on it).
  struct stat st;
  if (!writing && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    m_errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    m_refusedMode = st.st_mode;
    return FALSE;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, kCreateMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    m_errno = errno;
    // A FIFO nobody reads refuses a writer that does not wait (ENXIO).
    if (m_errno == ENXIO && ::stat(path.c_str(), &st) == 0) m_refusedMode = st.st_mode;
    return FALSE;
  }

  // The path may have changed between the look and the open: what was
  // opened decides.
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!writing && !S_ISREG(st.st_mode)) {
    err = ENXIO;
    m_refusedMode = st.st_mode;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    err = errno;
  } else if (!LockFile(fd, writing)) {
    err = EBUSY;
  } else if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::close(fd);
    m_errno = err;
    return FALSE;
  }
  m_fd = fd;
  m_regular = S_ISREG(st.st_mode);
  if ((nOpenFlags & modeCreate) && IssuedTemporaryPaths().count(path)) {
    LiveTemporaryFiles().insert(path);
  }
  return TRUE;
}

BOOL CFile::IsRegular() const { return m_fd >= 0 && m_regular ? TRUE : FALSE; }

BOOL CFile::DropExecute() {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) {
    m_errno = m_fd < 0 ? EBADF : errno;
    return FALSE;
  }
  if ((st.st_mode & kExecuteBits) == 0) return TRUE;
  if (fchmod(m_fd, st.st_mode & 07777 & ~kExecuteBits) != 0) {
    m_errno = errno;
    return FALSE;
  }
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (m_fd < 0) {
    m_errno = EBADF;
    return 0;
  }
  auto* p = static_cast<char*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    const ssize_t n = ::read(m_fd, p + done, nCount - done);
    if (n > 0) {
      done += static_cast<UINT>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      m_errno = errno;
      break;
    }
  }
  return done;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount) {
  if (m_fd < 0) {
    m_errno = EBADF;
    return FALSE;
  }
  const auto* p = static_cast<const char*>(lpBuf);
  UINT done = 0;
  while (done < nCount) {
    const ssize_t n = ::write(m_fd, p + done, nCount - done);
    if (n > 0) {
      done += static_cast<UINT>(n);
    } else if (n == 0) {
      // No progress without an error: the device takes no more (full).
      m_errno = ENOSPC;
      return FALSE;
    } else if (errno != EINTR) {
      m_errno = errno;
      return FALSE;
    }
  }
  return TRUE;
}

LONG CFile::GetLength() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  // The length travels as a 32-bit count: a larger file cannot be described.
  if (st.st_size > kLongMax) return -1;
  return static_cast<LONG>(st.st_size);
}

LONG CFile::SeekToEnd() {
  if (m_fd < 0) {
    m_errno = EBADF;
    return -1;
  }
  const off_t pos = lseek(m_fd, 0, SEEK_END);
  if (pos < 0) {
    m_errno = errno;
    return -1;
  }
  if (pos > kLongMax) {
    m_errno = EOVERFLOW;
    return -1;
  }
  return static_cast<LONG>(pos);
}

BOOL CFile::Flush() {
  if (m_fd < 0) {
    m_errno = EBADF;
    return FALSE;
  }
  if (fsync(m_fd) != 0) {
    m_errno = errno;
    return FALSE;
  }
  return TRUE;
}

BOOL CFile::Close() {
  if (m_fd < 0) return TRUE;
  const int fd = m_fd;
  m_fd = -1;
  // After close() the descriptor is gone whatever it returns (EINTR
  // included), so it is never retried.
  if (::close(fd) != 0) {
    m_errno = errno;
    return FALSE;
  }
  return TRUE;
}

void CFile::Abort() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}

std::string CFile::LastError() const {
  if (m_errno == ENXIO && m_refusedMode != 0) return NotRegularText(m_refusedMode);
  return m_errno ? std::strerror(m_errno) : std::string();
}

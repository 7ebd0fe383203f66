#include "history_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "module.h"

namespace {

// Permissions of the file before the umask: the history names files and
// ports of this user only (its folder is a per-user one, kUserDirMode).
constexpr mode_t kFileMode = 0600;

std::string StateDir() { return XdgProgramDir(kXdgState); }

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Appends the whole file at path to *text; a missing file adds nothing.
bool ReadInto(const std::string& path, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = Reason(path, errno);
    return false;
  }
  const bool read = ReadAll(fd, text);
  if (!read) *error = Reason(path, errno);
  ::close(fd);
  return read;
}

}  // namespace

std::string HistoryLogPath() { return StateDir() + "/history.log"; }

bool HistoryAppend(const std::string& line, std::string* error) {
  const std::string dir = StateDir();
  const std::string path = HistoryLogPath();
  if (!MakeFolders(dir, kUserDirMode)) {
    *error = Reason(dir, errno);
    return false;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) >= kHistoryRotateBytes) {
    // A failed rotation only means the file grows by this one line.
    ::rename(path.c_str(), (path + ".1").c_str());
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = Reason(path, errno);
    return false;
  }
  const std::string record = line + "\n";
  ssize_t n;
  do {
    n = ::write(fd, record.data(), record.size());
  } while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : ENOSPC;
  ::close(fd);
  if (n != static_cast<ssize_t>(record.size())) {
    *error = Reason(path, err);
    return false;
  }
  return true;
}

bool HistoryRead(std::string* text, std::string* error) {
  const std::string path = HistoryLogPath();
  text->clear();
  return ReadInto(path + ".1", text, error) && ReadInto(path, text, error);
}

/*
 * Reads and writes whole files through POSIX calls, reporting failure as false with a text that
 * names the path. Both loops carry on after a partial transfer and after an interrupting signal. A
 * read hands over its content only once it is complete, and a write appears under its final name
 * only through the rename.
 */
#include "sim/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Reads errno, so it must be called before close or unlink, which may change it.
std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t limit, Bytes* out, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason("cannot open", path);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file: " + path;
    ::close(fd);
    return false;
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::size_t>(st.st_size) > limit) {
    *error = path + " is longer than " + std::to_string(limit) + " bytes";
    ::close(fd);
    return false;
  }
  Bytes content(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 before the expected size means that the file became shorter after fstat.
    if (n <= 0) {
      *error = n == 0 ? path + " shrank while read" : Reason("cannot read", path);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  *out = std::move(content);
  return true;
}

bool WriteFileAtomically(const std::string& path, const Bytes& bytes, std::string* error) {
  // The temporary file lies in the same directory because rename cannot cross file systems.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Reason("cannot create", temp);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Reason("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can still report a failed write, so it is checked before the old file is replaced.
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = Reason("cannot store", path);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool IsPlainFileName(const Bytes& name) {
  if (name.empty()) return false;
  const Bytes dot = {'.'};
  const Bytes dotdot = {'.', '.'};
  if (name == dot || name == dotdot) return false;
  return std::none_of(name.begin(), name.end(),
                      [](std::uint8_t b) { return b == '/' || b == '\\' || b == 0; });
}

}  // namespace sim

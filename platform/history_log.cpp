/*
 * Joins the two history files into one text, treating a missing file as empty and any other
 * failure to open or read as an error.
 */
#include "history_log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "module.h"

namespace {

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
  // The reason is built before close, which could overwrite errno.
  if (!read) *error = Reason(path, errno);
  ::close(fd);
  return read;
}

}  // namespace

std::string HistoryLogPath() { return XdgProgramDir(kXdgState) + "/history.log"; }

bool HistoryRead(std::string* text, std::string* error) {
  const std::string path = HistoryLogPath();
  text->clear();
  // The && stops at the first failure, so *error names the file that caused it.
  return ReadInto(path + ".1", text, error) && ReadInto(path, text, error);
}

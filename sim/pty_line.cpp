#include "sim/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sim {

namespace {

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

PtyLine::~PtyLine() { Close(); }

bool PtyLine::Open(std::string* error) {
  Close();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    *error = Reason("posix_openpt");
    return false;
  }
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    *error = Reason("grantpt/unlockpt");
    ::close(master);
    return false;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    *error = Reason("ptsname");
    ::close(master);
    return false;
  }
  // Raw mode is a setting of the pair, not of one open file, so it stays
  // after the slave is closed again.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio;
  if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
    *error = Reason(std::string("open ") + name);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return false;
  }
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  tio.c_cflag |= CLOCAL | CREAD;
  const bool set = ::tcsetattr(slave, TCSANOW, &tio) == 0;
  ::close(slave);
  if (!set) {
    *error = Reason("tcsetattr");
    ::close(master);
    return false;
  }
  master_ = master;
  slave_path_ = name;
  return true;
}

bool PtyLine::Link(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // A new link beside the old one, renamed over it: the path never dangles.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(slave_path_.c_str(), temp.c_str()) != 0) {
    *error = Reason("symlink " + temp);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = Reason("rename to " + path);
    ::unlink(temp.c_str());
    return false;
  }
  link_path_ = path;
  return true;
}

void PtyLine::Close() {
  RemoveLink();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  slave_path_.clear();
}

void PtyLine::RemoveLink() {
  if (link_path_.empty()) return;
  char target[256];
  const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
  // Someone may have linked another device there since; leave theirs alone.
  if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slave_path_) {
    ::unlink(link_path_.c_str());
  }
  link_path_.clear();
}

}  // namespace sim

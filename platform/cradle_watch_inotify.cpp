#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "cradle_watch.h"

namespace {

// What the folder itself is watched for: entries made, removed or renamed
// (udev makes a link under a temporary name and renames it), and the
// folder going away.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// And a folder above it: the next folder down made or renamed into place,
// and this one going away.
constexpr uint32_t kAboveEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Bytes of notifications read at a time: room for many events with names.
constexpr size_t kReadBytes = 16384;

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of the folder below dir on the way to folder ("serial" for /dev
// on the way to /dev/serial/by-path); "" when dir is folder itself.
std::string NextDown(const std::string& dir, const std::string& folder) {
  if (dir == folder || folder.size() <= dir.size()) return std::string();
  const size_t start = dir == "/" ? 1 : dir.size() + 1;
  const size_t end = folder.find('/', start);
  return folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

CradleWatch::CradleWatch() : CradleWatch(CradleDir(), HomeUsbController(SysfsDir())) {}

CradleWatch::CradleWatch(std::string folder, std::string homeController)
    : m_folder(std::move(folder)), m_home(std::move(homeController)) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

CradleWatch::~CradleWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CradleWatch::Start(std::string* error) {
  m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) {
    if (error) *error = std::string("inotify: ") + std::strerror(errno);
    return false;
  }
  Rearm();
  m_present = CradlesIn(m_folder, m_home);
  return true;
}

void CradleWatch::Rearm() {
  // The nearest existing folder on the way; once watched, the next one down
  // may have come meanwhile: then that one, and so on.
  std::string dir = m_folder;
  while (!IsDir(dir) && dir != "/" && dir != ".") dir = Parent(dir);
  for (;;) {
    const uint32_t mask = (dir == m_folder ? kFolderEvents : kAboveEvents) | IN_ONLYDIR;
    const int wd = ::inotify_add_watch(m_fd, dir.c_str(), mask);
    if (m_wd >= 0 && wd != m_wd) ::inotify_rm_watch(m_fd, m_wd);
    m_wd = wd;
    m_watched = dir;
    const std::string next = NextDown(dir, m_folder);
    if (next.empty()) return;
    const std::string down = (dir == "/" ? "" : dir) + "/" + next;
    if (!IsDir(down)) return;
    dir = down;
  }
}

std::vector<CradleChange> CradleWatch::TakeChanges() {
  std::vector<CradleChange> changes;
  if (m_fd < 0) return changes;
  // 1. The notifications pending; whether any could matter.
  bool relevant = false;
  alignas(inotify_event) char buf[kReadBytes];
  for (;;) {
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if ((ev->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        relevant = true;
      } else if (ev->wd == m_wd) {
        // Above the folder only the next folder down matters.
        const std::string name = ev->len > 0 ? std::string(ev->name) : std::string();
        relevant = relevant || m_watched == m_folder || name == NextDown(m_watched, m_folder);
      }
    }
  }
  if (!relevant) return changes;

  // 2. The watch where it belongs now, then the folder read again.
  Rearm();
  std::vector<Cradle> now = CradlesIn(m_folder, m_home);
  const auto has = [](const std::vector<Cradle>& list, const std::string& label) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Cradle& c) { return c.label == label; });
  };
  for (const Cradle& c : m_present) {
    if (!has(now, c.label)) changes.push_back({c, false});
  }
  for (const Cradle& c : now) {
    if (!has(m_present, c.label)) changes.push_back({c, true});
  }
  m_present = std::move(now);
  return changes;
}

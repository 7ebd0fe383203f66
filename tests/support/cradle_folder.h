// A cradle folder for tests: a folder of links named as udev names USB
// serial ports by position (ZORVAN_CRADLE_DIR points at it, and
// ZORVAN_SYSFS_DIR at an empty sysfs, so that no label carries a
// controller), each link to a simulated handheld's pseudo-terminal or to
// anything a test likes. The folder itself is made with its first link, as
// /dev/serial/by-path comes with the first USB serial device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

namespace testenv {

// The entry name udev gives a USB serial port at ports ("1.2.3"), with the
// driver's port number ("" for a CDC-ACM device, which has none); its
// label is "usb-" + ports.
std::string CradleEntry(const std::string& ports, const std::string& port = "0");

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

class CradleFolder {
 public:
  CradleFolder();

  // The temporary root, and the folder below it (root/serial/by-path).
  const std::string& root() const { return m_root; }
  const std::string& dir() const { return m_dir; }

  // A link named name in the folder to target (made with the folder); one
  // there before is replaced.
  void Link(const std::string& name, const std::string& target);

  // A simulated handheld in the cradle of entry (CradleEntry), with args and
  // a --folder of its own; a test failure when it does not come up.
  SimProcess& Handheld(const std::string& entry, std::vector<std::string> args);
  // The handhelds' folders, in the order they were started.
  const std::vector<std::string>& folders() const { return m_folders; }

 private:
  std::string m_root;
  std::string m_dir;
  ScopedEnv m_cradleDir;
  ScopedEnv m_sysfs;
  std::vector<std::string> m_folders;
  std::vector<std::unique_ptr<SimProcess>> m_sims;
};

}  // namespace testenv

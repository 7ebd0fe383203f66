/*
 * Builds a by-path folder of links in a temporary directory and, through two environment variables
 * held for the object's life, steers the program to it.
 */
#include "tests/support/cradle_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/test_env.h"

namespace testenv {

namespace fs = std::filesystem;

std::string CradleEntry(const std::string& ports, const std::string& port) {
  // Ports 1.2 with port 0 give pci-0000:00:14.0-usb-0:1.2:1.0-port0; an empty port leaves the last
  // part off.
  return "pci-0000:00:14.0-usb-0:" + ports + ":1.0" + (port.empty() ? "" : "-port" + port);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  const char* old = ::getenv(name);
  // Copied before setenv, which may invalidate the pointer getenv returned.
  if (old != nullptr) m_old = old;
  m_had = old != nullptr;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (m_had) {
    ::setenv(m_name, m_old.c_str(), 1);
  } else {
    ::unsetenv(m_name);
  }
}

CradleFolder::CradleFolder()
    : m_root(MakeTempDir("cradles")),
      m_dir(m_root + "/serial/by-path"),
      m_cradleDir("ZORVAN_CRADLE_DIR", m_dir),
      m_sysfs("ZORVAN_SYSFS_DIR", MakeTempDir("nosys")) {}

void CradleFolder::Link(const std::string& name, const std::string& target) {
  fs::create_directories(m_dir);
  // Creating a symlink over an existing name would throw; removing a missing one does no harm, and
  // only the link goes, not its target.
  fs::remove(m_dir + "/" + name);
  fs::create_symlink(target, m_dir + "/" + name);
}

SimProcess& CradleFolder::Handheld(const std::string& entry, std::vector<std::string> args) {
  fs::create_directories(m_dir);
  m_sims.push_back(std::make_unique<SimProcess>());
  m_folders.push_back(MakeTempDir("hand"));
  args.insert(args.end(), {"--folder", m_folders.back()});
  EXPECT_TRUE(m_sims.back()->Start(args, m_dir + "/" + entry)) << m_sims.back()->stderr_text();
  return *m_sims.back();
}

}  // namespace testenv

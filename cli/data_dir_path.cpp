#include "cli/data_dir_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/datadir.h"
#include "cli/shown_line.h"
#include "exchange/exit_status.h"

int PrintDataDir() {
  DataDirChoice choice;
  if (PrepareDataDir(&choice) == CString(kNoDataDir)) {
    PrintNamed(stderr, DataDirLine(choice));
    return kExitFailure;
  }
  // A folder that is missing, or that this user cannot read and write, is
  // no folder for data files: say why rather than print it.
  const std::string shown = choice.path.empty() ? "/" : choice.path;
  struct stat st;
  int err = 0;
  if (::stat(shown.c_str(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  } else if (::access(shown.c_str(), R_OK | W_OK | X_OK) != 0) {
    err = errno;
  }
  if (err != 0) {
    PrintNamed(stderr, DataDirLine(choice) + ": " + std::strerror(err));
    return kExitFailure;
  }
  std::puts(shown.c_str());
  return kExitSuccess;
}

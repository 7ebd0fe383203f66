// Where the data files of the '#' and '%' exchanges live (g_strAppDir).
//
// The rule, first match wins:
//   1. the folder given with --data-dir for a headless run;
//   2. the folder in the DATADIR setting (a REG_SZ value beside the dialog's
//      settings; a relative one counts from the home folder);
//   3. the folder that holds the program, when the program runs from a
//      folder of the user's own: one the user can write that is not among
//      the system's programs (/usr, /opt, /bin, /sbin or the root folder);
//   4. otherwise the program is installed, and the per-user folder
//      $XDG_DATA_HOME/zorvan (~/.local/share/zorvan when the variable is
//      unset or not absolute) is used, created at start when missing.
// Data files therefore never land among the system's programs, root's
// included.
//
// g_strAppDir carries the folder in GBK. A folder that GBK cannot name
// exactly (a character outside GBK, or a backslash, which the file layer
// reads as a separator) is never replaced by a look-alike: g_strAppDir then
// holds kNoDataDir, below which nothing opens, so both procedures end with
// their open-failure line.
#pragma once

#include <string>

#include "platform/cstring.h"

// Facts the rule looks at, gathered from the process by CurrentDataDir and
// injected by tests. Paths are as the system spells them (UTF-8 bytes).
struct DataDirFacts {
  std::string commandLine;  // --data-dir, absolute; empty when not given
  std::string setting;      // the DATADIR setting; empty when absent
  std::string programDir;   // the folder holding the running program
  bool programDirWritable = false;
  std::string xdgDataHome;  // $XDG_DATA_HOME; empty when unset
  std::string home;         // the user's home folder
};

enum class DataDirSource { kCommandLine, kSetting, kProgramDir, kUserData };

struct DataDirChoice {
  std::string path;  // no trailing separator; empty for the root folder
  DataDirSource source = DataDirSource::kUserData;
};

// True for a folder among the system's programs: /usr, /opt, /bin, /sbin or
// anything below them, and the root folder itself.
bool IsSystemProgramDir(const std::string& dir);

// The rule above over injected facts.
DataDirChoice ChooseDataDir(const DataDirFacts& facts);

// What g_strAppDir holds when the data folder cannot be named in GBK: a
// device, so that every path below it fails to open, for root too.
extern const char kNoDataDir[];

// The folder as g_strAppDir carries it: its GBK spelling when that names
// exactly this folder, kNoDataDir otherwise.
CString AppDirFor(const std::string& path);

// The headless --data-dir override for this run; a relative path counts
// from the current folder.
void SetDataDirOverride(const std::string& path);

// The rule over this process: its executable, environment, settings and
// override.
DataDirChoice CurrentDataDir();

// This run's data folder for g_strAppDir; the per-user folder is created
// when it is the one chosen and missing, and the temporary files of uploads
// whose run was killed are removed from it (CFile::RemoveAbandonedTemporaryFiles). The choice goes to *chosen when
// given.
CString PrepareDataDir(DataDirChoice* chosen = nullptr);

// One line for people, without a line end: "Data files: <folder> (<why>)",
// with a warning when the folder cannot be used.
std::string DataDirLine(const DataDirChoice& choice);

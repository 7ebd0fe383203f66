/*
 * Gathers what the process knows about its folders, picks the data folder from that, and turns the
 * pick into the GBK string the exchanges use or into one line for people. CurrentDataDir does the
 * reading and ChooseDataDir decides from the gathered facts. Paths stay UTF-8 until AppDirFor
 * converts them; PrepareDataDir and DataDirLine both rely on its answer to tell whether the folder
 * can be used. The override is the one piece of state kept here, so it must be set before the
 * folder is first asked for.
 */
#include "app/datadir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/zorvanDlg.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/registry.h"

const char kNoDataDir[] = "/dev/null";

namespace {

const char kDataDirValue[] = "DATADIR";
// Folders of the system's programs; the data folder is never inside them.
const char* const kSystemRoots[] = {"/usr", "/opt", "/bin", "/sbin"};

// Empty means no override.
std::string g_override;

// The path without trailing separators; the root folder becomes "".
std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  // "/zorvan" gives "", just as a name without a slash does; CurrentDataDir counts both as not
  // writable.
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// The DATADIR setting (GBK bytes up to the first zero) as the system spells
// it; empty when absent or not text.
std::string ReadSetting() {
  const std::string gbk = ReadTextSetting(kDataDirValue);
  // Bytes that are not GBK stay as they are rather than turn into '?', so
  // that they name no look-alike folder: AppDirFor refuses them.
  const std::string utf8 = GbkToUtf8(gbk);
  return Utf8ToGbk(utf8) == gbk ? utf8 : gbk;
}

const char* Reason(DataDirSource source) {
  switch (source) {
    case DataDirSource::kCommandLine:
      return "given with --data-dir";
    case DataDirSource::kSetting:
      return "the DATADIR setting";
    case DataDirSource::kProgramDir:
      return "the folder that holds the program";
    case DataDirSource::kUserData:
      return "the per-user folder of an installed program";
  }
  return "";
}

}  // namespace

bool IsSystemProgramDir(const std::string& dir) {
  const std::string d = WithoutTrailingSeparators(dir);
  // The root folder has been stripped to "" by now.
  if (d.empty()) return true;
  for (const char* root : kSystemRoots) {
    const std::string r(root);
    // The match must end at a separator: "/usr/local" has '/' at index 4 and matches "/usr", while
    // "/usrdata" has 'd' there and does not.
    if (d.compare(0, r.size(), r) == 0 && (d.size() == r.size() || d[r.size()] == '/')) {
      return true;
    }
  }
  return false;
}

DataDirChoice ChooseDataDir(const DataDirFacts& facts) {
  // Tested before stripping, so an override of "/" still wins and yields the empty path.
  if (!facts.commandLine.empty()) {
    return {WithoutTrailingSeparators(facts.commandLine), DataDirSource::kCommandLine};
  }
  if (!facts.setting.empty()) {
    const std::string path =
        IsAbsolute(facts.setting) ? facts.setting : facts.home + "/" + facts.setting;
    return {WithoutTrailingSeparators(path), DataDirSource::kSetting};
  }
  // Write access alone is not enough, since root can write below /usr too.
  if (facts.programDirWritable && !IsSystemProgramDir(facts.programDir)) {
    return {WithoutTrailingSeparators(facts.programDir), DataDirSource::kProgramDir};
  }
  return {XdgProgramDirOf(kXdgData, facts.xdgDataHome, facts.home), DataDirSource::kUserData};
}

CString AppDirFor(const std::string& path) {
  const std::string gbk = Utf8ToGbk(path);
  if (path.find('\\') != std::string::npos || GbkToUtf8(gbk) != path) return CString(kNoDataDir);
  return CString(gbk);
}

void SetDataDirOverride(const std::string& path) {
  if (path.empty() || IsAbsolute(path)) {
    g_override = path;
    return;
  }
  std::error_code ec;
  g_override = std::filesystem::absolute(path, ec).string();
  // On an error absolute() returns an empty path, which would read as no override and let the
  // setting win.
  if (ec) g_override = path;
}

DataDirChoice CurrentDataDir() {
  DataDirFacts facts;
  facts.commandLine = g_override;
  facts.setting = ReadSetting();
  facts.programDir = FolderOf(ExecutablePath());
  facts.programDirWritable =
      !facts.programDir.empty() && ::access(facts.programDir.c_str(), W_OK) == 0;
  const char* xdg = ::getenv(kXdgData.variable);
  // A std::string cannot be assigned a null pointer, which getenv returns for an unset variable.
  facts.xdgDataHome = xdg ? xdg : "";
  facts.home = HomeDir();
  return ChooseDataDir(facts);
}

CString PrepareDataDir(DataDirChoice* chosen) {
  const DataDirChoice choice = CurrentDataDir();
  const CString appDir = AppDirFor(choice.path);
  // A folder the user named is not created; DataDirLine reports it when missing.
  if (choice.source == DataDirSource::kUserData && appDir != CString(kNoDataDir)) {
    MakeFolders(choice.path, kUserDirMode);
  }
  // What a run killed during an upload left behind goes now.
  if (appDir != CString(kNoDataDir)) CFile::RemoveAbandonedTemporaryFiles(appDir);
  // Handed over even when appDir is kNoDataDir, so that the caller can say which folder was
  // refused.
  if (chosen) *chosen = choice;
  return appDir;
}

std::string DataDirLine(const DataDirChoice& choice) {
  const std::string shown = choice.path.empty() ? "/" : choice.path;
  std::string line = "Data files: " + shown + " (" + Reason(choice.source) + ")";
  if (AppDirFor(choice.path) == CString(kNoDataDir)) {
    line +=
        "; this folder cannot be named in the GBK code page, so data files cannot be"
        " read or written: choose another with --data-dir or the DATADIR setting";
  } else if (choice.source != DataDirSource::kUserData) {
    struct stat st;
    if (::stat(shown.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) line += "; it does not exist";
  }
  return line;
}

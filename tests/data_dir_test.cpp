// The data folder: the rule that picks it (a table over injected facts), the
// GBK spelling g_strAppDir carries, and whole runs of the real program: the
// folder named by --help and --data-dir-path, the setting and --data-dir,
// a program folder longer than the platform's path area, and one GBK cannot
// spell, which must never turn into a look-alike folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datadir.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"
#include "zorvan_version.h"

namespace {

namespace fs = std::filesystem;
using testenv::RunProgram;
using testenv::RunZorvan;
using testenv::SimProcess;

// Bound in ms for a simulated handheld to exit once the program's run is over. It serves both the
// fixture's own handheld and the second one that the look-alike test starts.
constexpr int kSimExitBoundMs = 60000;
// The home folder in every set of facts. The expected paths in the table below that start with
// /home/u/.local/share, and the one for a relative setting, are built on it.
const char kHome[] = "/home/u";

// ---- The rule ---------------------------------------------------------------

DataDirFacts Facts(const char* programDir, bool writable, const char* xdg = "",
                   const char* setting = "", const char* commandLine = "") {
  // An empty string stands for a variable, setting or option that is not given, so a table row
  // passes arguments only as far as the last one it needs.
  DataDirFacts f;
  f.programDir = programDir;
  f.programDirWritable = writable;
  f.xdgDataHome = xdg;
  f.home = kHome;
  f.setting = setting;
  f.commandLine = commandLine;
  return f;
}

// One row of the table: the facts, then the folder and the source they must give. The expected
// path carries no trailing slash, and the root folder is therefore the empty string.
struct ChoiceCase {
  const char* what;
  DataDirFacts facts;
  const char* path;
  DataDirSource source;
};

// The order the rows pin down: the command line, then the setting, then the program's own folder
// if it is writable and no system folder, then zorvan below XDG_DATA_HOME, or below ~/.local/share
// when that is unset or relative.
TEST(DataDirRule, PicksTheFolderByWhereTheProgramIsAndWhatOverridesIt) {
  using S = DataDirSource;
  // Rows come in near pairs to catch a rule that is too loose. /opt/x is a system folder even when
  // writable, while /optical/x is not, so a bare prefix test on "/opt" would fail. Likewise
  // "/data/" must give /data/zorvan, without a double slash.
  const ChoiceCase cases[] = {
      {"build tree of the user's own", Facts("/home/u/zorvan/build/app", true),
       "/home/u/zorvan/build/app", S::kProgramDir},
      {"own folder, XDG set", Facts("/work/tools", true, "/home/u/xdg"), "/work/tools",
       S::kProgramDir},
      {"folder below /optical is no system folder", Facts("/optical/x", true), "/optical/x",
       S::kProgramDir},
      {"/usr/bin", Facts("/usr/bin", false, "/home/u/xdg"), "/home/u/xdg/zorvan", S::kUserData},
      {"/usr/bin, XDG unset", Facts("/usr/bin", false), "/home/u/.local/share/zorvan",
       S::kUserData},
      {"/usr/bin, XDG relative (ignored)", Facts("/usr/bin", false, "rel/data"),
       "/home/u/.local/share/zorvan", S::kUserData},
      {"/usr/bin, XDG with a trailing slash", Facts("/usr/bin", false, "/data/"), "/data/zorvan",
       S::kUserData},
      {"root under /usr/local", Facts("/usr/local/bin", true), "/home/u/.local/share/zorvan",
       S::kUserData},
      {"/opt/x, writable", Facts("/opt/x", true), "/home/u/.local/share/zorvan", S::kUserData},
      {"/bin", Facts("/bin", true), "/home/u/.local/share/zorvan", S::kUserData},
      {"/sbin", Facts("/sbin", true), "/home/u/.local/share/zorvan", S::kUserData},
      {"the root folder, writable", Facts("", true), "/home/u/.local/share/zorvan", S::kUserData},
      {"a folder the user cannot write", Facts("/srv/shared/tools", false),
       "/home/u/.local/share/zorvan", S::kUserData},
      {"setting beats the program's own folder", Facts("/work/tools", true, "", "/srv/data/"),
       "/srv/data", S::kSetting},
      {"setting beats the per-user folder", Facts("/usr/bin", false, "/x", "/srv/data"),
       "/srv/data", S::kSetting},
      {"relative setting counts from home", Facts("/usr/bin", false, "", "handheld"),
       "/home/u/handheld", S::kSetting},
      {"--data-dir beats the setting", Facts("/usr/bin", false, "", "/srv/data", "/tmp/run/"),
       "/tmp/run", S::kCommandLine},
      {"--data-dir of the root folder", Facts("/work/tools", true, "", "", "/"), "",
       S::kCommandLine},
  };
  for (const ChoiceCase& c : cases) {
    const DataDirChoice choice = ChooseDataDir(c.facts);
    EXPECT_EQ(choice.path, c.path) << c.what;
    // The cast makes a failure print the source as a number.
    EXPECT_EQ(static_cast<int>(choice.source), static_cast<int>(c.source)) << c.what;
  }
}

TEST(DataDirRule, AppDirIsTheExactGbkSpellingOrTheFolderWhereNothingOpens) {
  struct Case {
    std::string path;  // UTF-8
    std::string appDir;
  };
  // The empty path is the root folder and must stay empty: it is a valid choice, not to be mixed
  // up with kNoDataDir, which marks a folder that cannot be spelled.
  const Case cases[] = {
      {"/home/u/data", "/home/u/data"},
      {"", ""},
      {u8"/home/u/数据", Utf8ToGbk(u8"/home/u/数据")},
      {u8"/home/u/data-\U0001F600", kNoDataDir},  // no such character in GBK
      {"/home/u/a\\b", kNoDataDir},               // the file layer would split it
      {"/home/u/\xff", kNoDataDir},               // bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(AppDirFor(c.path).GetString()), c.appDir) << c.path;
  }
  // The GBK spelling of a Chinese folder is two bytes a character.
  EXPECT_EQ(Utf8ToGbk(u8"/home/u/数据").size(), std::string("/home/u/").size() + 4);
}

// ---- Whole runs -------------------------------------------------------------

std::string FolderOf(const std::string& file) { return fs::path(file).parent_path().string(); }

// A copy of the zorvan program in folder, made executable.
std::string CopyProgram(const std::string& folder) {
  // The program takes the folder it runs from as its own, so a copy placed in a chosen folder lets
  // a test decide what that folder is. The folder is created here, which means callers can write
  // data files into it afterwards.
  fs::create_directories(folder);
  const std::string copy = folder + "/zorvan";
  fs::copy_file(ZORVAN_BINARY, copy, fs::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

// Stores the DATADIR setting for the runs that follow; it stays in force until the fixture removes
// the registry file. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void SetDataDirSetting(const std::string& gbk) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
  // The size counts the ending null, as REG_SZ data should.
  RegSetValueExA(hKey, "DATADIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(gbk.c_str()),
                 static_cast<DWORD>(gbk.size() + 1));
  RegCloseKey(hKey);
}

// Real runs of the program against one simulated handheld. Each test begins without a registry
// file and with a fresh handheld folder, so no DATADIR setting carries over from one test to the
// next.
class DataDirRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    // The error_code form does not throw, so a failed removal does not end the test here.
    fs::remove(RegistryFilePath(), ec);
    m_handheldDir = testenv::MakeTempDir("handheld");
  }
  void TearDown() override {
    std::error_code ec;
    // Removed again so that tests outside this fixture do not run with a DATADIR left by the last
    // test here.
    fs::remove(RegistryFilePath(), ec);
  }

  // Must come before the program's run, which blocks the test until it ends while the handheld
  // answers from its own process. Mode '#' sends a file from the data folder to the handheld and
  // '%' sends one the other way. With --once the handheld leaves after one exchange, which
  // HandheldStatus relies on.
  void StartHandheld(char mode, const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "--mode", std::string(1, mode), "--once", "--folder", m_handheldDir, "--name", name};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }
  int HandheldStatus() {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so fit only
    // void functions. After a timeout the test is already marked failed.
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  std::string m_handheldDir;
  // One handheld per test; a test that needs a second exchange starts a SimProcess of its own.
  SimProcess m_sim;
};

TEST_F(DataDirRunTest, HelpAndDataDirPathNameTheProgramsFolderThenTheSettingThenTheOption) {
  // This holds only while the build folder is writable and not below a system folder; otherwise
  // the rule would pick the per-user folder.
  const std::string programDir = FolderOf(ZORVAN_BINARY);
  const auto help = RunZorvan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find(u8"数据文件夹: " + programDir + u8" (程序所在的文件夹)"), std::string::npos)
      << help.out;
  // The path and a newline are all that standard output holds, so a script can take it as it is.
  EXPECT_EQ(RunZorvan({"--data-dir-path"}).out, programDir + "\n");

  const std::string setting = testenv::MakeTempDir("setting");
  SetDataDirSetting(setting);
  const auto bySetting = RunZorvan({"--data-dir-path"});
  EXPECT_EQ(bySetting.status, 0);
  EXPECT_EQ(bySetting.out, setting + "\n");

  const std::string option = testenv::MakeTempDir("option");
  // The setting made above is still in force, so this also shows that the option beats it. The
  // trailing slash is dropped.
  EXPECT_EQ(RunZorvan({"--data-dir", option + "/", "--data-dir-path"}).out, option + "\n");

  // A folder that cannot be used is not printed as if it could.
  const auto missing = RunZorvan({"--data-dir", option + "/missing", "--data-dir-path"});
  EXPECT_EQ(missing.status, 1);
  // Standard output stays empty on failure; the folder and the system's reason go to standard
  // error.
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find(option + "/missing"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(u8"没有那个文件或目录"), std::string::npos) << missing.err;
}

TEST_F(DataDirRunTest, VersionOfBothPrograms) {
  const auto zorvan = RunZorvan({"--version"});
  EXPECT_EQ(zorvan.status, 0);
  EXPECT_EQ(zorvan.out, std::string("zorvan ") + ZORVAN_VERSION + "\n");
  const auto sim = RunProgram(HANDHELD_SIM_BINARY, {"--version"});
  EXPECT_EQ(sim.status, 0);
  EXPECT_EQ(sim.out, std::string("handheld-sim ") + ZORVAN_VERSION + "\n");
}

TEST_F(DataDirRunTest, UploadLandsInTheFolderGivenWithDataDirWhichStandardErrorNames) {
  const std::string data = testenv::Pattern(3000, 11);
  testenv::WriteFile(m_handheldDir + "/up.bin", data);
  // A competing setting, so that the upload proves the order of precedence in a real exchange and
  // not just in what --data-dir-path prints.
  SetDataDirSetting(testenv::MakeTempDir("ignored-setting"));
  const std::string folder = testenv::MakeTempDir("given");
  StartHandheld('%', "up.bin", {"--upload-mode", "overwrite"});

  const auto r = RunZorvan({"--start", "--port", "COM1", "--data-dir", folder});

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Standard output carries just the file name and the verdict; the line naming the data folder
  // belongs to standard error, checked below.
  EXPECT_EQ(r.out, u8"up.bin\n数据文件上传成功\n");
  EXPECT_EQ(testenv::ReadFile(folder + "/up.bin"), data);
  EXPECT_NE(r.err.find(u8"数据文件夹: " + folder + u8" (由 --data-dir 指定)"), std::string::npos)
      << r.err;
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// The program folder's path is longer than the platform's 260-byte area:
// data files come from exactly that folder.
TEST_F(DataDirRunTest, ProgramFolderLongerThanThePathAreaIsUsedWhole) {
  // Each pass of the loop adds 44 bytes until the path is over 280. A temporary folder of 40
  // bytes, for example, grows to 304 in six passes. Every single name stays short, so only the
  // whole path is long.
  std::string deep = testenv::MakeTempDir("deep");
  while (deep.size() <= MAX_PATH + 20) deep += "/a-rather-long-folder-name-for-a-data-folder";
  const std::string program = CopyProgram(deep);
  ASSERT_GT(program.size(), static_cast<size_t>(MAX_PATH));
  const std::string data = testenv::Pattern(2500, 5);
  testenv::WriteFile(deep + "/down.bin", data);
  // What a cut at 260 bytes would have named instead.
  const std::string cut = program.substr(0, MAX_PATH - 1);
  // The cut keeps 259 bytes, leaving one for the ending null. With the 304-byte example it ends
  // inside the name that spans bytes 217 to 260, so the wrong file goes into the folder made of
  // the first 216 bytes, an ancestor of the real one.
  fs::create_directories(FolderOf(cut));
  testenv::WriteFile(FolderOf(cut) + "/down.bin", "the wrong file");

  EXPECT_EQ(RunProgram(program, {"--data-dir-path"}).out, deep + "\n");

  StartHandheld('#', "down.bin");
  const auto r = RunProgram(program, {"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, u8"down.bin\n数据文件下载成功\n");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  // The contents decide the test: sending the wrong file would also end with the success line.
  EXPECT_EQ(testenv::ReadFile(m_handheldDir + "/down.bin"), data);
}

// The program folder has a character GBK lacks; the folder GBK would spell
// instead ('?' for it) exists beside it with the same file. Neither
// procedure may use it: both end with the open-failure line.
TEST_F(DataDirRunTest, ProgramFolderGbkCannotSpellIsNeverReplacedByALookAlike) {
  const std::string base = testenv::MakeTempDir("unspellable");
  const std::string folder = base + u8"/data-\U0001F600";
  const std::string lookAlike = base + "/data-?";
  // Copied first, because this creates the folder that the real down.bin is written to.
  const std::string program = CopyProgram(folder);
  fs::create_directories(lookAlike);
  testenv::WriteFile(folder + "/down.bin", "real");
  testenv::WriteFile(lookAlike + "/down.bin", "look-alike");
  // The message names kNoDataDir in place of the program's folder, which shows that the open was
  // tried where nothing can open.
  const std::string failed = std::string(u8"打开文件") + kNoDataDir + "/down.bin" + u8"失败!\n";

  const auto path = RunProgram(program, {"--data-dir-path"});
  EXPECT_EQ(path.status, 1);
  EXPECT_NE(path.err.find(u8"无法用 GBK 编码表示"), std::string::npos) << path.err;

  // With --expect stopped the handheld counts an exchange broken off by the program as the right
  // outcome, hence its status 0 below.
  StartHandheld('#', "down.bin", {"--expect", "stopped"});
  const auto down = RunProgram(program, {"--start", "--port", "COM1"});
  EXPECT_EQ(down.status, 1);
  EXPECT_EQ(down.out, failed + u8"数据文件夹 " + kNoDataDir +
                          u8" 不存在或无法使用: 请另选数据文件夹(DATADIR 设置或 --data-dir)。\n");
  EXPECT_NE(down.err.find(u8"无法用 GBK 编码表示"), std::string::npos) << down.err;
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_FALSE(testenv::FileExists(m_handheldDir + "/down.bin"));

  testenv::WriteFile(m_handheldDir + "/up.bin", "from the handheld");
  // A second simulator, since m_sim has already played its one exchange.
  SimProcess upload;
  ASSERT_TRUE(upload.Start({"--mode", "%", "--once", "--folder", m_handheldDir, "--name", "up.bin",
                            "--upload-mode", "overwrite"}))
      << upload.stderr_text();
  const auto up = RunProgram(program, {"--start", "--port", "COM1"});
  EXPECT_EQ(up.status, 1);
  // Refused as soon as the name is known: the handheld hears "Err\r" and
  // keeps its file.
  EXPECT_EQ(up.out, std::string(u8"打开文件") + kNoDataDir + "/up.bin" + u8"失败!\n" +
                        u8"数据文件夹 " + kNoDataDir +
                        u8" 不存在或无法使用: 请另选数据文件夹(DATADIR 设置或 --data-dir)。\n");
  EXPECT_TRUE(upload.WaitExit(kSimExitBoundMs));
  // The upload may appear in neither folder: not in the look-alike, and not in the real one, whose
  // name GBK cannot carry.
  EXPECT_FALSE(testenv::FileExists(lookAlike + "/up.bin"));
  EXPECT_FALSE(testenv::FileExists(folder + "/up.bin"));
}

// A run that opens the data folder removes what an upload killed outright
// left there (its hidden temporary file), whatever the run then does.
TEST(DataDirHeadless, ARunRemovesTheTemporaryFileOfAKilledUpload) {
  const std::string dir = testenv::MakeTempDir("killed");
  // The temporary file's name holds the id of the process that wrote it. An id whose process is
  // gone makes the file a leftover; one still running could be an upload in progress.
  const pid_t gone = testenv::GoneProcessId();
  ASSERT_GT(gone, 0);
  const std::string stale = dir + "/.up.dat." + std::to_string(gone) + ".tmp";
  testenv::WriteFile(stale, "");
  testenv::WriteFile(dir + "/up.dat", "kept");
  // No handheld is started and the result is not checked: the cleanup has to happen even when the
  // run has no exchange.
  RunZorvan({"--start", "--port", "/dev/zorvan-none", "--data-dir", dir});
  EXPECT_FALSE(testenv::FileExists(stale));
  // The finished file shares the name up.dat with the leftover, so the cleanup must go by the full
  // temporary form, leading dot, process id and .tmp included.
  EXPECT_EQ(testenv::ReadFile(dir + "/up.dat"), "kept");
}

}  // namespace

// zorvan run headless: usage, the transcript on standard output, message
// boxes on standard error, exit statuses, and settings that are read but
// never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::RunZorvan;
using testenv::SimProcess;

TEST(Headless, HelpAndBadUsage) {
  const auto help = RunZorvan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--start"), std::string::npos);
  EXPECT_NE(help.out.find("dosdevices"), std::string::npos);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--port", "COM1"}, {"--start", "--port"}}) {
    const auto r = RunZorvan(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
}

// A headless exchange of each kind that succeeds exits 0 with the
// procedure's success line last. Data files live beside the program, so
// this run's names carry the process id and are removed afterwards.
TEST(Headless, EachSuccessfulProcedureExits0) {
  const std::string programDir = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
  const std::string tag = std::to_string(::getpid());
  const std::string dir = testenv::MakeTempDir("headless-success");
  const std::string data = testenv::Pattern(3000, 7);

  struct Case {
    const char* mode;
    const char* lastLine;
  };
  for (const Case& c : {Case{"$", u8"代码下载成功!\n"}, Case{"#", u8"数据文件下载成功\n"},
                        Case{"%", u8"数据文件上传成功\n"}}) {
    SCOPED_TRACE(c.mode);
    const std::string name = "headless-" + tag + ".dat";
    std::vector<std::string> simArgs = {"--mode", c.mode, "--folder", dir, "--name", name};
    std::vector<std::string> args = {"--start", "--port", "COM1"};
    if (std::string(c.mode) == "$") {
      testenv::WriteFile(dir + "/fw.bin", data);
      testenv::WriteFile(dir + "/fw.nm", "0003f0c8 T _start\n");
      args.insert(args.end(), {"--file", dir + "/fw.bin"});
    } else if (std::string(c.mode) == "#") {
      testenv::WriteFile(programDir + "/" + name, data);
    } else {
      testenv::WriteFile(dir + "/" + name, data);
    }

    SimProcess sim;
    ASSERT_TRUE(sim.Start(simArgs)) << sim.stderr_text();
    const auto r = RunZorvan(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string& last = c.lastLine;
    ASSERT_GE(r.out.size(), last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    EXPECT_EQ(sim.Stop(), 0) << sim.stderr_text();

    if (std::string(c.mode) == "$") {
      const sim::Bytes flash = sim.Flash();
      EXPECT_NE(std::string(flash.begin(), flash.end()).find(data), std::string::npos);
    } else if (std::string(c.mode) == "#") {
      EXPECT_EQ(testenv::ReadFile(dir + "/" + name), data);
    } else {
      EXPECT_EQ(testenv::ReadFile(programDir + "/" + name), data);
    }
    std::filesystem::remove(programDir + "/" + name);
  }
}

TEST(Headless, SilentHandheldPrintsExactlyTheNoAnswerLineAndExits1) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, u8"手持机无应答!\n");
}

TEST(Headless, DevicePathIsUsedAsItStands) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const std::string device = std::filesystem::read_symlink(sim.link_path()).string();
  const auto r = RunZorvan({"--start", "--port", device});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, u8"手持机无应答!\n");
  EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D}));
}

TEST(Headless, PortFailureGoesToStandardErrorAndExits1) {
  const auto r = RunZorvan({"--start", "--port", testenv::Root() + "/missing-device"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find(u8"打开串口失败!"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(u8"错误"), std::string::npos);
}

TEST(Headless, ReadsStoredSettingsButNeverWritesThem) {
  std::error_code ec;
  std::filesystem::remove(RegistryFilePath(), ec);
  // COM2 stored as the chosen port, pointing at the simulator.
  SimProcess sim;
  const std::string com2 = testenv::ZorvanConfigDir() + "/dosdevices/com2";
  ASSERT_TRUE(sim.Start({"--silent"}, com2)) << sim.stderr_text();
  {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
    const DWORD port = 1;
    RegSetValueExA(hKey, "PORT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(hKey);
  }
  const std::string before = testenv::ReadFile(RegistryFilePath());
  const auto r = RunZorvan({"--start"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, u8"手持机无应答!\n");
  EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D}));
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
}

}  // namespace

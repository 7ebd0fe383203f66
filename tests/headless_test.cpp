// zorvan run headless: usage, the transcript on standard output, message
// boxes on standard error, exit statuses, and settings that are read but
// never written.
#include <gtest/gtest.h>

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

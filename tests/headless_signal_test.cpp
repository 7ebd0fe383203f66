// zorvan run headless as a command-line tool: a signal in each phase of each
// procedure ends the run at once and cleanly (port released, files on the PC
// untouched, nothing more sent, the transcript so far and where it stopped
// on standard output, 128 + the signal as status); transcript lines reach
// standard output while the run goes on; progress on a pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/digest.h"
#include "platform/serial.h"
#include "tests/support/headless_run.h"
#include "tests/support/port_check.h"
#include "tests/support/pty.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::ExpectPortFree;

namespace fs = std::filesystem;
using testenv::SimProcess;
using testenv::ZorvanChild;

// Bound for the simulated handheld to reach a point of the exchange, in ms.
constexpr int kPhaseBoundMs = 60000;

std::string ProgramDir() { return fs::path(ZORVAN_BINARY).parent_path().string(); }

// What the handheld has received so far, as text.
std::string ReceivedText(const SimProcess& sim) {
  const sim::Bytes bytes = SimProcess::BytesOf(sim.Received());
  return std::string(bytes.begin(), bytes.end());
}

// Waits until what the handheld received satisfies done.
template <typename Done>
bool WaitReceived(const SimProcess& sim, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPhaseBoundMs);
  while (!done(ReceivedText(sim))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// An image of n bytes and its map in a fresh folder; returns its path.
std::string MakeImage(size_t n) {
  const std::string dir = testenv::MakeTempDir("image");
  testenv::WriteFile(dir + "/fw.bin", testenv::Pattern(n, 11));
  testenv::WriteFile(dir + "/fw.nm", "0005000c T _start\n");
  return dir + "/fw.bin";
}

// Hidden temporary files beside the program whose name mentions stem.
std::vector<std::string> TemporaryFilesFor(const std::string& stem) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(ProgramDir())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name.find(stem) != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST(HeadlessSignal, DuringTheProbeNothingMoreIsSent) {
  // The probe's pause is 20 ms: the signal goes as soon as the probe byte
  // arrives. A machine too busy to make it within the pause lets the run
  // end with no answer; that attempt is repeated.
  for (int attempt = 0; attempt < 5; ++attempt) {
    testpty::Pty line;
    ASSERT_TRUE(line.Ok());
    ZorvanChild zorvan;
    ASSERT_TRUE(zorvan.Start({"--start", "--port", line.SlavePath()}));
    ASSERT_EQ(line.ReceiveSome(1), "\r");
    zorvan.Signal(SIGINT);
    const int status = zorvan.Wait();
    if (status == 4) continue;
    EXPECT_EQ(status, 130) << zorvan.err();
    EXPECT_EQ(zorvan.out(),
              u8"zorvan: 已被 SIGINT 中断 (打开串口并探测手持机时)\n"
              "zorvan: " +
                  second_lines::kStoppedProbe + "\n");
    EXPECT_EQ(line.ReceiveAvailable(), "");
    ExpectPortFree(line.SlavePath());
    return;
  }
  FAIL() << "the signal never came within the probe's pause";
}

TEST(HeadlessSignal, DuringTheEraseThePauseEndsAndNothingMoreIsSent) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
  const std::string image = MakeImage(65536);
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1", "--file", image}));
  // The first erase command is out: the program now pauses 1 s.
  ASSERT_TRUE(WaitReceived(sim, [](const std::string& got) { return got == "\re50000\r"; }))
      << ReceivedText(sim);
  zorvan.Signal(SIGTERM);
  EXPECT_EQ(zorvan.Wait(), 143) << zorvan.err();
  EXPECT_EQ(zorvan.out(), u8"zorvan: 已被 SIGTERM 中断 (代码下载, 擦除第 1/2 扇区时)\nzorvan: " +
                              second_lines::kStoppedFirmware + "\n");
  EXPECT_EQ(ReceivedText(sim), "\re50000\r");
  ExpectPortFree(sim.link_path());
}

TEST(HeadlessSignal, WhilePiecesGoOutTheRunStopsAtThePieceItReached) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
  const std::string image = MakeImage(65536);
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1", "--file", image}));
  const std::string head = "\re50000\re60000\rp\rb\r";
  ASSERT_TRUE(
      WaitReceived(sim, [&](const std::string& got) { return got.size() > head.size() + 2000; }));
  zorvan.Signal(SIGHUP);
  EXPECT_EQ(zorvan.Wait(), 129) << zorvan.err();

  const std::string prefix = u8"zorvan: 已被 SIGHUP 中断 (代码下载, 已发送 ";
  ASSERT_EQ(zorvan.out().rfind(image + "\n" + prefix, 0), 0u) << zorvan.out();
  const long shown = std::stol(zorvan.out().substr(image.size() + 1 + prefix.size()));
  EXPECT_NE(zorvan.out().find(u8"/81920 字节)\n"), std::string::npos) << zorvan.out();
  ASSERT_LT(shown, 16384) << "the signal came after the first block";
  // The count shown trails the pieces written by one, and by one more when
  // the signal came in the pause after a piece's write.
  const std::string got = ReceivedText(sim);
  ASSERT_EQ(got.rfind(head, 0), 0u);
  const long sent = static_cast<long>(got.size() - head.size());
  EXPECT_GE(sent, shown + 16);
  EXPECT_LE(sent, shown + 32);
  ExpectPortFree(sim.link_path());
}

TEST(HeadlessSignal, WhileAwaitingAnAcknowledgementTheWaitEnds) {
  const std::string name = "sig-ack-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(ProgramDir() + "/" + name, testenv::Pattern(1000, 3));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", testenv::MakeTempDir("ack"), "--name", name,
                         "--fail", "ack=none"}))
      << sim.stderr_text();
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1"}));
  // The whole block (1000 bytes, check and fill: 1008) has gone out.
  ASSERT_TRUE(WaitReceived(sim, [](const std::string& got) {
    const size_t start = got.rfind("s\r");
    return start != std::string::npos && got.size() - (start + 2) >= 1008;
  }));
  // The last piece's pause (2 ms) and the count after it come before the
  // wait, which lasts seconds: a tenth of a second puts the signal in it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string before = ReceivedText(sim);
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();
  EXPECT_EQ(zorvan.out(), name +
                              u8"\nzorvan: 已被 SIGINT 中断 (数据下载, 已发送 1000/1000 字节)\n"
                              "zorvan: " +
                              second_lines::kStoppedData + "\n");
  EXPECT_EQ(ReceivedText(sim), before);
  ExpectPortFree(sim.link_path());
  fs::remove(ProgramDir() + "/" + name);
}

// Uploads 100000 bytes at line rate under name into the program's folder,
// replacing or extending as uploadMode says, and sends signo once the data
// phase has begun; *status is the run's exit status once it has ended. The
// port is free again afterwards.
void InterruptUpload(const std::string& name, const char* uploadMode, int signo, unsigned seed,
                     ZorvanChild* zorvan, int* status) {
  const std::string folder = testenv::MakeTempDir("upload");
  testenv::WriteFile(folder + "/" + name, testenv::Pattern(100000, seed));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "%", "--folder", folder, "--name", name, "--upload-mode",
                         uploadMode, "--line-rate"}))
      << sim.stderr_text();
  ASSERT_TRUE(zorvan->Start({"--start", "--port", "COM1"}));
  // The data phase has begun (about 9 s at line rate).
  ASSERT_TRUE(zorvan->WaitFor(u8"接收", true))
      << zorvan->out() << zorvan->err() << sim.stderr_text();
  zorvan->Signal(signo);
  *status = zorvan->Wait();
  ExpectPortFree(sim.link_path());
}

TEST(HeadlessSignal, DuringAnUploadTheOldFileStaysAndNoTemporaryFileIsLeft) {
  const std::string name = "sig-up-" + std::to_string(::getpid()) + ".dat";
  const std::string target = ProgramDir() + "/" + name;
  const std::string old = "the file as it was before\n";
  testenv::WriteFile(target, old);
  ZorvanChild zorvan;
  int status = -1;
  InterruptUpload(name, "overwrite", SIGINT, 5, &zorvan, &status);
  EXPECT_EQ(status, 130) << zorvan.err();
  const std::string prefix = name + u8"\nzorvan: 已被 SIGINT 中断 (数据上传, 已接收 ";
  EXPECT_EQ(zorvan.out().rfind(prefix, 0), 0u) << zorvan.out();
  EXPECT_NE(zorvan.out().find(u8"/100000 字节)\n"), std::string::npos) << zorvan.out();
  EXPECT_EQ(testenv::ReadFile(target), old);
  EXPECT_TRUE(TemporaryFilesFor(name).empty());
  fs::remove(target);
}

// An extension of a file the PC does not have yet makes no file until its
// data is complete: an interrupted one leaves none behind, not even an
// empty one.
TEST(HeadlessSignal, AnInterruptedExtensionOfANewFileLeavesNoFile) {
  const std::string name = "sig-new-" + std::to_string(::getpid()) + ".dat";
  const std::string target = ProgramDir() + "/" + name;
  fs::remove(target);
  ZorvanChild zorvan;
  int status = -1;
  InterruptUpload(name, "append", SIGTERM, 6, &zorvan, &status);
  EXPECT_EQ(status, 143) << zorvan.err();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(TemporaryFilesFor(name).empty());
}

TEST(HeadlessLive, TranscriptLinesAppearWhileTheRunGoesOn) {
  const std::string name = "live-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(ProgramDir() + "/" + name, testenv::Pattern(30000, 9));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", testenv::MakeTempDir("live"), "--name", name}))
      << sim.stderr_text();
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1"}));
  // The name line is out while 30 blocks still have to go.
  ASSERT_TRUE(zorvan.WaitFor(name + "\n")) << zorvan.out() << zorvan.err();
  EXPECT_TRUE(zorvan.Running());
  EXPECT_EQ(zorvan.out(), name + "\n");
  EXPECT_EQ(zorvan.Wait(), 0) << zorvan.err();
  // The whole output is the transcript; the progress line never shows.
  EXPECT_EQ(zorvan.out(), name + u8"\n数据文件下载成功\n");
  EXPECT_EQ(zorvan.err().find(u8"正在下载"), std::string::npos);
  fs::remove(ProgramDir() + "/" + name);
}

TEST(HeadlessProgress, OnAPipeLinesComeAtMostOnceASecondAndASummaryEnds) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
  const std::string image = MakeImage(65536);
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1", "--file", image}));
  EXPECT_EQ(zorvan.Wait(), 0) << zorvan.err();
  EXPECT_EQ(zorvan.out(), image + u8"\n代码下载成功!\n");
  // The first line names the data folder, the second the image as it was
  // chosen; progress follows them.
  const std::string& all = zorvan.err();
  ASSERT_EQ(all.rfind(u8"zorvan: 数据文件夹: ", 0), 0u) << all;
  const std::string rest = all.substr(all.find('\n') + 1);
  const std::string bytes = testenv::ReadFile(image);
  EXPECT_EQ(rest.rfind(u8"zorvan: 映像: " + image + u8", 65536 字节, SHA-256 " +
                           Sha256Hex(bytes.data(), bytes.size()) + "\n",
                       0),
            0u)
      << rest;
  const std::string err = rest.substr(rest.find('\n') + 1);
  // 65536 bytes of image are five whole blocks of 16 KiB: 81920 to count.
  EXPECT_EQ(err.rfind(u8"擦除  第 1/2 扇区  ", 0), 0u) << err;
  EXPECT_NE(err.find(u8"发送  "), std::string::npos) << err;
  EXPECT_NE(err.find("/81920 B  "), std::string::npos) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << "no terminal, no redrawing";
  const std::string summary = u8"已发送 81920/81920 字节(5 块, 每块 16 KiB), 用时 ";
  const size_t at = err.find(summary);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find(u8" 秒, 平均 ", at), std::string::npos) << err;
  // Five commit pauses of 1 s and two erase pauses: the run takes over 7 s,
  // yet at most one line a second (and the summary) is written.
  size_t lines = 0;
  for (char c : err.substr(0, at)) lines += c == '\n';
  EXPECT_GE(lines, 3u) << err;
  EXPECT_LE(lines, 20u) << err;
}

TEST(HeadlessProgress, QuietLeavesStandardErrorEmpty) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", testenv::MakeTempDir("quiet"), "--name",
                         "quiet-" + std::to_string(::getpid()) + ".dat"}))
      << sim.stderr_text();
  const std::string name = "quiet-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(ProgramDir() + "/" + name, testenv::Pattern(3000, 1));
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--port", "COM1", "--quiet"}));
  EXPECT_EQ(zorvan.Wait(), 0) << zorvan.err();
  EXPECT_EQ(zorvan.out(), name + u8"\n数据文件下载成功\n");
  EXPECT_EQ(zorvan.err().find("sending"), std::string::npos) << zorvan.err();
  EXPECT_EQ(zorvan.err().find("sent "), std::string::npos) << zorvan.err();
  fs::remove(ProgramDir() + "/" + name);
}

}  // namespace

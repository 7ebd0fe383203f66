// The simulated handheld, driven over its pty the way the PC drives the
// handheld: probe, each procedure's main path, and injected failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "link/crc16.h"
#include "sim/bytes.h"
#include "sim/flash_model.h"
#include "sim/name_exchange.h"
#include "sim/transmitter.h"
#include "sim/usb_adapter.h"
#include "tests/support/packet_oracle.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using sim::Bytes;
using sim::ToBytes;
using testenv::SimProcess;

// Generous bound for anything the test waits for, in ms.
constexpr int kBoundMs = 10000;
constexpr int kPollStepMs = 2;
constexpr std::size_t kDataBlock = 1024;
constexpr std::size_t kPiece = 16;
constexpr std::size_t kCodeBlock = 16384;
constexpr std::uint8_t kCr = 0x0D;

// The ways the line can run: a bare pty, and the USB serial adapter with
// and without the emulated line rate behind it. The bytes are the same
// whichever way; only their times differ.
const std::vector<std::vector<std::string>> kLineVariants = {
    {},
    {"--adapter-latency", "0"},
    {"--adapter-latency", "16", "--line-rate"},
};

bool WaitUntil(const std::function<bool()>& condition, int bound_ms = kBoundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
  }
  return true;
}

// The PC's end of the line: the linked slave, opened raw and non-blocking.
class PcPort {
 public:
  explicit PcPort(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio;
    if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~PcPort() { Close(); }

  bool ok() const { return fd_ >= 0; }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void Write(const Bytes& bytes) {
    std::size_t done = 0;
    WaitUntil([&] {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      return done == bytes.size() || (n < 0 && errno != EAGAIN);
    });
  }

  // Reads until n bytes have come; fewer when the bound passes or the line
  // goes first.
  Bytes Read(std::size_t n) {
    Bytes got;
    WaitUntil([&] {
      std::uint8_t buffer[4096];
      const ssize_t r = ::read(fd_, buffer, std::min(sizeof buffer, n - got.size()));
      if (r > 0) got.insert(got.end(), buffer, buffer + r);
      return got.size() == n || r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR);
    });
    return got;
  }

  // The PC's exchange convention: purge, write, read the answer (here until
  // it is complete instead of after a fixed pause).
  Bytes Ask(const Bytes& request, std::size_t answer_bytes) {
    ::tcflush(fd_, TCIFLUSH);
    Write(request);
    return Read(answer_bytes);
  }
  Bytes Ask(const std::string& request, std::size_t answer_bytes) {
    return Ask(ToBytes(request), answer_bytes);
  }

  // True once the line has gone away (the handheld closed its end).
  bool WaitHangup() {
    return WaitUntil([&] {
      pollfd pfd = {fd_, POLLIN, 0};
      return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLHUP | POLLERR));
    });
  }

 private:
  int fd_ = -1;
};

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 8));
  return out;
}

bool Verifies(const Bytes& unit) { return sim::CheckVerifies(unit.data(), unit.size()); }

// The bytes the PC writes for one download block of up to 1024 data bytes:
// whole 16-byte pieces while data remain (zero fill behind the check), then
// the check bytes that did not fit in a 2-byte write.
Bytes DownloadWire(const Bytes& data) {
  Bytes buffer = sim::WithCheck(data);
  buffer.resize(kDataBlock + kPiece + 2, 0);
  Bytes wire;
  for (std::size_t k = 0; k < data.size() + 2; k += kPiece) {
    const std::size_t n = k < data.size() ? kPiece : 2;
    wire.insert(wire.end(), buffer.begin() + k, buffer.begin() + k + n);
  }
  return wire;
}

Bytes LengthCommand(std::size_t length) {
  char text[16];
  std::snprintf(text, sizeof text, "l%08zu", length);
  return sim::WithCheck(ToBytes(text));
}

// Runs the name exchange; returns the name answer (name and check bytes).
Bytes AskName(PcPort& pc) {
  const Bytes length_text = pc.Ask("nl\r", 2);
  const int length = std::atoi(std::string(length_text.begin(), length_text.end()).c_str());
  return pc.Ask("n\r", static_cast<std::size_t>(length) + 2);
}

// Opens the port and probes; returns the first answer byte (0 if none).
std::uint8_t Probe(PcPort& pc) {
  const Bytes answer = pc.Ask(Bytes{kCr}, 1);
  return answer.empty() ? 0 : answer[0];
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- Probe ---------------------------------------------------------------

struct ProbeCase {
  const char* label;
  std::vector<std::string> args;
  std::string answer;
  std::int64_t min_delay_us;  // the answer leaves no earlier than this
  int exit_status;            // with --once, after the PC closes the port
};

TEST(SimProbe, AnswersAsConfiguredAndJudgesTheExchange) {
  const ProbeCase cases[] = {
      // The PC closes after the mode character: the handheld wanted the
      // procedure, so the exchange did not end as expected.
      {"mode character", {"--mode", "$"}, "$", 0, 1},
      {"late", {"--mode", "#", "--probe-delay-ms", "40"}, "#", 40000, 0},
      {"foreign", {"--mode", "$", "--probe-answer", "4124"}, "A$", 0, 0},
      {"silent", {"--mode", "%", "--silent"}, "", 0, 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.label);
    SimProcess sim;
    std::vector<std::string> args = c.args;
    args.push_back("--once");
    ASSERT_TRUE(sim.Start(args)) << sim.stderr_text();
    PcPort pc(sim.link_path());
    ASSERT_TRUE(pc.ok());
    pc.Write({kCr});
    EXPECT_EQ(Text(pc.Read(c.answer.size())), c.answer);
    pc.Close();
    ASSERT_TRUE(sim.WaitExit());
    EXPECT_EQ(sim.exit_status(), c.exit_status) << sim.stderr_text();
    EXPECT_FALSE(testenv::FileExists(sim.link_path()));

    const auto received = sim.Received();
    const auto sent = sim.Sent();
    ASSERT_EQ(SimProcess::BytesOf(received), Bytes{kCr});
    EXPECT_EQ(Text(SimProcess::BytesOf(sent)), c.answer);
    if (!sent.empty()) {
      EXPECT_GE(sent.front().us - received.front().us, c.min_delay_us);
    }
  }
}

TEST(SimProbe, EachProbeStartsAnExchangeUntilStopped) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "%"}));
  for (int i = 1; i <= 3; ++i) {
    PcPort pc(sim.link_path());
    ASSERT_TRUE(pc.ok());
    EXPECT_EQ(Probe(pc), '%');
    pc.Close();
    const std::string ended = "exchange " + std::to_string(i) + " (%): stopped";
    ASSERT_TRUE(WaitUntil(
        [&] { return testenv::ReadFile(sim.log_path()).find(ended) != std::string::npos; }));
  }
  // Each exchange ended before its procedure did: not as the handheld expects.
  EXPECT_EQ(sim.Stop(), 1);
  EXPECT_FALSE(testenv::FileExists(sim.link_path()));
}

TEST(SimProbe, SurvivesGarbageAndAnswersTheNextProbe) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "$"}));
  // A probe is a read of the lone CR: let the handheld take the garbage
  // before the next write.
  const auto received = [&](std::size_t n) {
    return WaitUntil([&] { return sim.Received().size() == n; });
  };
  {
    PcPort pc(sim.link_path());
    pc.Write(Pattern(5000, 3));  // while idle: ignored
    ASSERT_TRUE(received(5000));
    EXPECT_EQ(Probe(pc), '$');
    pc.Write(Pattern(20000, 9));  // mid-exchange: a fault, not a crash
    pc.Write(ToBytes("b\r"));
    ASSERT_TRUE(received(5000 + 1 + 20000 + 2));
  }
  ASSERT_TRUE(WaitUntil([&] {
    return testenv::ReadFile(sim.log_path()).find("protocol-error") != std::string::npos;
  }));
  PcPort pc(sim.link_path());
  EXPECT_EQ(Probe(pc), '$');
  pc.Close();
  EXPECT_EQ(sim.Stop(), 1);
  EXPECT_NE(sim.stderr_text().find("exchange 1 ($): protocol-error"), std::string::npos);
}

// ---- Data download ("#") -------------------------------------------------

class SimDownload : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> extra) {
    folder_ = testenv::MakeTempDir("handheld");
    std::vector<std::string> args = {"--mode", "#",     "--folder", folder_,
                                     "--name", "f.bin", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim_->Start(args)) << sim_->stderr_text();
    pc_ = std::make_unique<PcPort>(sim_->link_path());
    ASSERT_TRUE(pc_->ok());
    ASSERT_EQ(Probe(*pc_), '#');
  }

  // Name exchange, length command and start command, all accepted.
  void Announce(std::size_t length) {
    EXPECT_EQ(AskName(*pc_), sim::WithCheck(ToBytes("f.bin")));
    EXPECT_EQ(Text(pc_->Ask(LengthCommand(length), 1)), "#");
    EXPECT_EQ(Text(pc_->Ask("s\r", 9)), "Receive:\r");
  }

  // Sends block i of data; returns the acknowledgement byte (0 if none).
  std::uint8_t SendBlock(const Bytes& data, std::size_t i) {
    const std::size_t begin = i * kDataBlock;
    const std::size_t n = std::min(kDataBlock, data.size() - begin);
    const Bytes ack =
        pc_->Ask(DownloadWire(Bytes(data.begin() + begin, data.begin() + begin + n)), 1);
    return ack.empty() ? 0 : ack[0];
  }

  int Finish() {
    pc_->Close();
    EXPECT_TRUE(sim_->WaitExit());
    return sim_->exit_status();
  }

  std::string Stored() const { return folder_ + "/f.bin"; }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<PcPort> pc_;
  std::string folder_;
};

TEST_F(SimDownload, StoresTheFileWhateverTheLastBlockEnding) {
  // Last blocks ending on a piece boundary, with fill in the last piece, with
  // the second check byte in a 2-byte write, and no last block at all.
  for (std::size_t length : {0u, 1u, 1038u, 1039u, 1040u, 2048u}) {
    SCOPED_TRACE(length);
    StartSim({});
    const Bytes data = Pattern(length, static_cast<unsigned>(length));
    Announce(length);
    for (std::size_t i = 0; i * kDataBlock < length; ++i) ASSERT_EQ(SendBlock(data, i), kCr);
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
    EXPECT_EQ(testenv::ReadFile(Stored()), Text(data));
  }
}

TEST_F(SimDownload, LogHoldsEveryByteFromThePc) {
  for (const std::vector<std::string>& line : kLineVariants) {
    SCOPED_TRACE(::testing::PrintToString(line));
    StartSim(line);
    const Bytes data = Pattern(1100, 1);
    Announce(data.size());
    ASSERT_EQ(SendBlock(data, 0), kCr);
    ASSERT_EQ(SendBlock(data, 1), kCr);
    EXPECT_EQ(Finish(), 0);
    Bytes expected = {kCr};
    for (const char* cmd : {"nl\r", "n\r"}) {
      const Bytes b = ToBytes(cmd);
      expected.insert(expected.end(), b.begin(), b.end());
    }
    for (const Bytes& b : {LengthCommand(data.size()), ToBytes("s\r"),
                           DownloadWire(Bytes(data.begin(), data.begin() + 1024)),
                           DownloadWire(Bytes(data.begin() + 1024, data.end()))}) {
      expected.insert(expected.end(), b.begin(), b.end());
    }
    const auto received = sim_->Received();
    EXPECT_EQ(SimProcess::BytesOf(received), expected);
    for (std::size_t i = 1; i < received.size(); ++i) {
      ASSERT_LE(received[i - 1].us, received[i].us);
    }
    // Mode, name length, name, length and start accepted, two blocks acknowledged.
    EXPECT_EQ(Text(SimProcess::BytesOf(sim_->Sent())),
              "#05" + Text(sim::WithCheck(ToBytes("f.bin"))) + "#Receive:\r\r\r");
  }
}

TEST_F(SimDownload, BadNameCheckExpectsErr) {
  // The PC closes the port right after "Err\r": an adapter still holding
  // those bytes hands them over before the handheld sees the port closed.
  for (const std::vector<std::string>& line : kLineVariants) {
    SCOPED_TRACE(::testing::PrintToString(line));
    std::vector<std::string> args = {"--fail", "name"};
    args.insert(args.end(), line.begin(), line.end());
    StartSim(args);
    EXPECT_FALSE(Verifies(AskName(*pc_)));
    pc_->Write(ToBytes("Err\r"));
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
    EXPECT_NE(sim_->stderr_text().find("refused, as expected"), std::string::npos);
  }
}

TEST_F(SimDownload, TooLongFileIsRefused) {
  StartSim({"--max-length", "10"});
  EXPECT_TRUE(Verifies(AskName(*pc_)));
  EXPECT_EQ(Text(pc_->Ask(LengthCommand(11), 10)), "Overlong\r%");
  EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
  EXPECT_FALSE(testenv::FileExists(Stored()));
}

TEST_F(SimDownload, InjectedAckFailureOnTheSecondBlock) {
  StartSim({"--fail", "ack@1=14"});
  // The last block's piece carries zero fill behind its check bytes, which
  // the handheld discards even after a failed acknowledgement.
  const Bytes data = Pattern(1990, 5);
  Announce(data.size());
  EXPECT_EQ(SendBlock(data, 0), kCr);
  EXPECT_EQ(SendBlock(data, 1), 0x0E);
  EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
  EXPECT_FALSE(testenv::FileExists(Stored()));
}

TEST_F(SimDownload, BlockWithBadCheckFromThePcIsAnswered14) {
  StartSim({});
  Announce(100);
  Bytes wire = DownloadWire(Pattern(100, 2));
  wire[50] ^= 0x01;
  EXPECT_EQ(pc_->Ask(wire, 1), Bytes{0x0E});
  EXPECT_EQ(Finish(), 1);
  EXPECT_NE(sim_->stderr_text().find("fails its check"), std::string::npos);
}

TEST_F(SimDownload, DroppedLineHangsUpThePc) {
  for (const std::vector<std::string>& line : kLineVariants) {
    SCOPED_TRACE(::testing::PrintToString(line));
    std::vector<std::string> args = {"--drop-after", "3"};
    args.insert(args.end(), line.begin(), line.end());
    StartSim(args);
    pc_->Write(ToBytes("nl\r"));
    EXPECT_TRUE(pc_->WaitHangup());
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
    EXPECT_FALSE(testenv::FileExists(sim_->link_path()));
  }
}

TEST(SimLine, DroppedLineIsReplacedByANewOne) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--drop-after", "3"}));
  const auto lines_linked = [&] {
    int count = 0;
    for (const sim::LogEntry& e : sim.LogEntries()) {
      count += e.kind == '#' && e.text.find("linked at") != std::string::npos;
    }
    return count;
  };
  {
    PcPort pc(sim.link_path());
    ASSERT_EQ(Probe(pc), '#');
    pc.Write(ToBytes("nl\r"));
    EXPECT_TRUE(pc.WaitHangup());
  }
  ASSERT_TRUE(WaitUntil([&] { return lines_linked() == 2; }));
  PcPort pc(sim.link_path());
  EXPECT_EQ(Probe(pc), '#');
  pc.Close();
  // The second exchange ended when the PC closed the port after the probe.
  EXPECT_EQ(sim.Stop(), 1);
  EXPECT_NE(sim.stderr_text().find("exchange 1 (#): dropped, as expected"), std::string::npos);
}

TEST(SimLine, HandsThePcADeviceAsItComesOrLeftDirty) {
  for (const bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "dirty" : "new");
    SimProcess sim;
    std::vector<std::string> args = {"--mode", "#"};
    if (dirty) args.insert(args.end(), {"--device-left-as", "dirty"});
    ASSERT_TRUE(sim.Start(args)) << sim.stderr_text();
    const int fd = ::open(sim.link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio;
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    // The kernel's defaults for a new terminal stay as they are.
    EXPECT_NE(tio.c_iflag & IXON, 0u);
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
    EXPECT_NE(tio.c_lflag & ECHO, 0u);
    EXPECT_NE(tio.c_oflag & OPOST, 0u);
    if (dirty) {
      EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
      EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
      EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
      EXPECT_EQ(tio.c_iflag & (IXOFF | IXANY | ISTRIP | PARMRK | IGNCR),
                static_cast<tcflag_t>(IXOFF | IXANY | ISTRIP | PARMRK | IGNCR));
      EXPECT_EQ(tio.c_cc[VTIME], 50);
    } else {
      EXPECT_NE(tio.c_iflag & ICRNL, 0u);
      EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    }
    // A PC that makes the line raw gets its answers.
    PcPort pc(sim.link_path());
    EXPECT_EQ(Probe(pc), '#');
    pc.Close();
    EXPECT_EQ(sim.Stop(), 1);
  }
}

// ---- Data upload ("%") ---------------------------------------------------

class SimUpload : public ::testing::Test {
 protected:
  // Starts the handheld with a file of the given content to upload.
  void StartSim(const Bytes& content, std::vector<std::string> extra) {
    const std::string folder = testenv::MakeTempDir("handheld");
    testenv::WriteFile(folder + "/up.txt", Text(content));
    std::vector<std::string> args = {"--mode", "%",      "--folder", folder,
                                     "--name", "up.txt", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim_->Start(args)) << sim_->stderr_text();
    pc_ = std::make_unique<PcPort>(sim_->link_path());
    ASSERT_TRUE(pc_->ok());
    ASSERT_EQ(Probe(*pc_), '%');
  }

  // Mode query, name, length query and its acknowledgement; returns the
  // announced length.
  long Prepare(const std::string& mode_answer) {
    EXPECT_EQ(Text(pc_->Ask("a\r", mode_answer.size())), mode_answer);
    EXPECT_TRUE(Verifies(AskName(*pc_)));
    const Bytes length = pc_->Ask("g\r", 10);
    EXPECT_TRUE(Verifies(length));
    EXPECT_EQ(Text(pc_->Ask("OK_g\r", 1)), "%");
    return std::atol(Text(Bytes(length.begin(), length.begin() + 8)).c_str());
  }

  int Finish() {
    pc_->Close();
    EXPECT_TRUE(sim_->WaitExit());
    return sim_->exit_status();
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<PcPort> pc_;
};

TEST_F(SimUpload, SendsBlocksAndTakesTheFinalAcknowledgement) {
  struct Case {
    std::size_t length;
    std::vector<std::string> line;
  };
  const Case cases[] = {
      {0, {}},
      {1029, {}},
      {2048, {}},
      {1029, {"--adapter-latency", "16"}},
      {2048, {"--adapter-latency", "1", "--line-rate"}},
  };
  for (const Case& c : cases) {
    const std::size_t length = c.length;
    SCOPED_TRACE(length);
    SCOPED_TRACE(::testing::PrintToString(c.line));
    const Bytes content = Pattern(length, 11);
    std::vector<std::string> args = {"--upload-mode", "append"};
    args.insert(args.end(), c.line.begin(), c.line.end());
    StartSim(content, args);
    ASSERT_EQ(Prepare("Superaddition\r%"), static_cast<long>(length));
    pc_->Write(ToBytes("s\r"));
    Bytes received;
    for (std::size_t begin = 0; begin < length; begin += kDataBlock) {
      const std::size_t n = std::min(kDataBlock, length - begin);
      const Bytes block = pc_->Read(n + 2);
      ASSERT_EQ(block.size(), n + 2);
      EXPECT_TRUE(Verifies(block));
      received.insert(received.end(), block.begin(), block.begin() + n);
      if (n == kDataBlock) {
        pc_->Ask("NEXT\r", 0);
      } else {
        pc_->Write({0x4F, 0x4B, 0x0D, 0x00, 0x4E});
      }
    }
    EXPECT_EQ(received, content);
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
  }
}

TEST_F(SimUpload, BadBlockCheckMustBeAnsweredWithErr) {
  struct Case {
    const char* pc_answer;
    int exit_status;
  };
  // A PC that accepts the broken block anyway is caught.
  for (const Case c : {Case{"Err\r", 0}, Case{"NEXT\r", 1}}) {
    SCOPED_TRACE(c.pc_answer);
    StartSim(Pattern(1500, 4), {"--fail", "upload-block@0=crc"});
    ASSERT_EQ(Prepare("Overlay\r%"), 1500);
    EXPECT_FALSE(Verifies(pc_->Ask("s\r", kDataBlock + 2)));
    pc_->Write(ToBytes(c.pc_answer));
    if (c.exit_status != 0) {
      EXPECT_EQ(pc_->Read(476 + 2).size(), 478u);
      pc_->Write({0x4F, 0x4B, 0x0D, 0x00, 0x4E});
    }
    EXPECT_EQ(Finish(), c.exit_status) << sim_->stderr_text();
  }
}

TEST_F(SimUpload, LineRateTakesTenBitTimesPerByte) {
  StartSim(Pattern(1029, 3), {"--line-rate"});
  ASSERT_EQ(Prepare("Overlay\r%"), 1029);
  EXPECT_TRUE(Verifies(pc_->Ask("s\r", kDataBlock + 2)));
  EXPECT_TRUE(Verifies(pc_->Ask("NEXT\r", 5 + 2)));
  pc_->Write({0x4F, 0x4B, 0x0D, 0x00, 0x4E});
  EXPECT_EQ(Finish(), 0) << sim_->stderr_text();

  // The two blocks are the last 1033 bytes sent; a pty would pass them at
  // once, the emulated line no faster than 115200 bit/s with 10 bits a byte.
  constexpr std::size_t kBlockBytes = kDataBlock + 2 + 5 + 2;
  constexpr std::int64_t kByteNanos = 10LL * 1000000000 / 115200;
  const auto sent = sim_->Sent();
  ASSERT_GE(sent.size(), kBlockBytes);
  const std::int64_t span_us = sent.back().us - sent[sent.size() - kBlockBytes].us;
  EXPECT_GE(span_us * 1000, static_cast<std::int64_t>(kBlockBytes - 1) * kByteNanos);
}

// ---- USB serial adapter (--adapter-latency) ----------------------------

// Each answer of the handheld in the log: the writes that carried it and
// the read that carried the end of the PC's request. The PC asks only once
// the previous answer is complete, so the writes between two reads answer
// the first of them.
struct Answer {
  sim::LogEntry request;              // the read
  std::vector<sim::LogEntry> writes;  // in order
  std::size_t size() const {
    std::size_t n = 0;
    for (const sim::LogEntry& w : writes) n += w.bytes.size();
    return n;
  }
};

std::vector<Answer> Answers(const std::vector<sim::LogEntry>& log) {
  std::vector<Answer> out;
  bool read = false;
  for (const sim::LogEntry& e : log) {
    if (e.kind == '<') {
      out.push_back({e, {}});
      read = true;
    } else if (e.kind == '>' && read) {
      out.back().writes.push_back(e);
    }
  }
  out.erase(
      std::remove_if(out.begin(), out.end(), [](const Answer& a) { return a.writes.empty(); }),
      out.end());
  return out;
}

constexpr std::int64_t kFrameUs = 1000;
constexpr std::int64_t kUsPerMs = 1000;
// Payload of the adapter's packet to the PC, bytes.
constexpr std::size_t kPacketBytes = 62;

// The first frame boundary (whole ms of the simulator's clock) after us.
std::int64_t NextFrameUs(std::int64_t us) { return (us / kFrameUs + 1) * kFrameUs; }

struct AdapterCase {
  int latency_ms;
  bool line_rate;
};

std::vector<std::string> AdapterArgs(const AdapterCase& c) {
  std::vector<std::string> args = {"--adapter-latency", std::to_string(c.latency_ms)};
  if (c.line_rate) args.push_back("--line-rate");
  return args;
}

const AdapterCase kAdapterCases[] = {{0, false}, {16, false}, {16, true}, {1, true}};

TEST_F(SimUpload, AdapterHoldsEveryAnswerForItsLatency) {
  for (const AdapterCase& c : kAdapterCases) {
    SCOPED_TRACE(::testing::PrintToString(AdapterArgs(c)));
    StartSim(Pattern(1029, 6), AdapterArgs(c));
    // Seen from the PC: what it writes reaches the handheld on the next
    // frame at the soonest, and the answer leaves the adapter on the first
    // frame after the latency timer ran out; so an answer never comes
    // L + 1 ms after the request was written or sooner.
    struct Request {
      const char* text;
      std::size_t answer_bytes;
    };
    for (const Request& r : {Request{"a\r", 9}, Request{"nl\r", 2}, Request{"n\r", 6 + 2},
                             Request{"g\r", 10}, Request{"OK_g\r", 1}}) {
      SCOPED_TRACE(r.text);
      const auto written = std::chrono::steady_clock::now();
      ASSERT_EQ(pc_->Ask(r.text, r.answer_bytes).size(), r.answer_bytes);
      const auto waited = std::chrono::steady_clock::now() - written;
      EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(waited).count(),
                (c.latency_ms + 1) * kUsPerMs);
    }
    ASSERT_TRUE(Verifies(pc_->Ask("s\r", kDataBlock + 2)));
    ASSERT_TRUE(Verifies(pc_->Ask("NEXT\r", 5 + 2)));
    pc_->Write({0x4F, 0x4B, 0x0D, 0x00, 0x4E});
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();

    // Seen on the simulator's clock: a request read at r reaches the
    // handheld at NextFrame(r) at the soonest; its answer leaves on a later
    // frame, and the answer's last packet, short of 62 bytes, on the first
    // frame after that moment plus L.
    const std::vector<Answer> answers = Answers(sim_->LogEntries());
    ASSERT_EQ(answers.size(), 8u);  // probe, 5 queries, 2 blocks
    for (const Answer& a : answers) {
      SCOPED_TRACE("answer of " + std::to_string(a.size()) + " bytes to the read at " +
                   std::to_string(a.request.us) + " us");
      const std::int64_t delivered_us = NextFrameUs(a.request.us);
      ASSERT_NE(a.size() % kPacketBytes, 0u);
      EXPECT_GE(a.writes.front().us, NextFrameUs(delivered_us));
      EXPECT_GE(a.writes.back().us, NextFrameUs(delivered_us + c.latency_ms * kUsPerMs));
    }
  }
}

TEST_F(SimUpload, AdapterSendsEachFullPacketWithoutWaitingForItsTimer) {
  constexpr int kLatencyMs = 16;
  for (bool line_rate : {false, true}) {
    const AdapterCase c = {kLatencyMs, line_rate};
    SCOPED_TRACE(::testing::PrintToString(AdapterArgs(c)));
    StartSim(Pattern(1029, 7), AdapterArgs(c));
    ASSERT_EQ(Prepare("Overlay\r%"), 1029);
    ASSERT_TRUE(Verifies(pc_->Ask("s\r", kDataBlock + 2)));
    ASSERT_TRUE(Verifies(pc_->Ask("NEXT\r", 5 + 2)));
    pc_->Write({0x4F, 0x4B, 0x0D, 0x00, 0x4E});
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();

    // The writes of the first block, the answer to "s\r".
    const std::vector<Answer> answers = Answers(sim_->LogEntries());
    const auto block = std::find_if(answers.begin(), answers.end(), [](const Answer& a) {
      return a.request.bytes == ToBytes("s\r");
    });
    ASSERT_NE(block, answers.end());
    const std::vector<sim::LogEntry>& writes = block->writes;
    ASSERT_EQ(block->size(), kDataBlock + 2);
    ASSERT_GE(writes.size(), 2u);
    // Whole packets leave as they fill, before the timer of the rest ...
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
      EXPECT_EQ(writes[i].bytes.size() % kPacketBytes, 0u) << "write " << i;
    }
    // ... which waits for its latency timer: L after its first byte left
    // the handheld, no sooner than the frame that delivered "s\r".
    EXPECT_EQ(writes.back().bytes.size(), (kDataBlock + 2) % kPacketBytes);
    EXPECT_GE(writes.back().us,
              NextFrameUs(NextFrameUs(block->request.us) + kLatencyMs * kUsPerMs));
  }
}

// The adapter's timing on the simulator's clock, without a process: the
// transmitter and the inbound hold take the time as an argument.
struct AdapterStep {
  char op;  // 'q': queue n bytes at us; 'p': pump at us, n bytes written in all
  std::int64_t us;
  std::size_t n;
};

struct TransmitterCase {
  const char* label;
  bool line_rate;
  std::int64_t latency_ms;
  std::vector<AdapterStep> steps;
};

TEST(SimAdapter, TransmitterReleasesWhatTheAdapterWouldSend) {
  const TransmitterCase cases[] = {
      {"no adapter: due at once", false, sim::kNoAdapter, {{'q', 500, 5}, {'p', 500, 5}}},
      {"L = 0: the next frame, even from a frame boundary",
       false,
       0,
       {{'q', 1000, 3}, {'p', 1000, 0}, {'p', 1999, 0}, {'p', 2000, 3}}},
      {"timer: L after the first byte, on the next frame",
       false,
       16,
       {{'q', 500, 1}, {'p', 16999, 0}, {'p', 17000, 1}}},
      {"a byte joins a packet that waits for its frame",
       false,
       16,
       {{'q', 500, 1}, {'q', 16800, 1}, {'p', 16999, 0}, {'p', 17000, 2}}},
      {"a byte after the packet left starts the next",
       false,
       16,
       {{'q', 500, 1}, {'p', 17000, 1}, {'q', 17000, 1}, {'p', 33999, 1}, {'p', 34000, 2}}},
      {"full packets leave on the next frame, the rest on its timer",
       false,
       16,
       {{'q', 500, 130}, {'p', 999, 0}, {'p', 1000, 124}, {'p', 16999, 124}, {'p', 17000, 130}}},
      {"line rate: the timer starts when the byte has left the handheld",
       true,
       16,
       {{'q', 950, 1}, {'p', 17999, 0}, {'p', 18000, 1}}},
      {"line rate: a packet leaves on the frame after its 62nd byte",
       true,
       16,
       {{'q', 0, 63}, {'p', 5999, 0}, {'p', 6000, 62}, {'p', 21999, 62}, {'p', 22000, 63}}},
  };
  for (const TransmitterCase& c : cases) {
    SCOPED_TRACE(c.label);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    sim::Transmitter tx(c.line_rate, c.latency_ms);
    sim::ByteLog log;  // not opened: logs nothing
    std::size_t written = 0;
    for (const AdapterStep& step : c.steps) {
      if (step.op == 'q') {
        tx.Queue(Pattern(step.n, 1), step.us, step.us);
        continue;
      }
      ASSERT_EQ(tx.Pump(fds[1], step.us, log), sim::Transmitter::PumpResult::kOk);
      std::uint8_t buffer[4096];
      ssize_t n;
      while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        written += static_cast<std::size_t>(n);
      EXPECT_EQ(written, step.n) << "pumped at " << step.us << " us";
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

TEST(SimAdapter, WhatThePcWritesWaitsForTheNextFrame) {
  sim::InboundHold hold;
  hold.Push(ToBytes("nl\r").data(), 3, 1500);
  hold.Push(ToBytes("n").data(), 1, 2000);
  Bytes piece;
  EXPECT_EQ(hold.MicrosUntilDue(1500), 500);
  EXPECT_FALSE(hold.PopDue(1999, &piece));
  ASSERT_TRUE(hold.PopDue(2000, &piece));
  EXPECT_EQ(Text(piece), "nl\r");
  // A read on a frame boundary waits for the frame after it; pieces stay
  // as they were read.
  EXPECT_FALSE(hold.PopDue(2999, &piece));
  ASSERT_TRUE(hold.PopDue(3000, &piece));
  EXPECT_EQ(Text(piece), "n");
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(hold.MicrosUntilDue(3000), -1);
}

// ---- Code download ("$") -------------------------------------------------

// The image packet of an image (packet_oracle.h), as bytes.
Bytes ImagePacket(const Bytes& image, std::uint32_t entry) {
  const std::string packet = oracle::ImagePacket(std::string(image.begin(), image.end()), entry);
  return Bytes(packet.begin(), packet.end());
}

// Announces and sends code block k of the padded packet in 16-byte pieces;
// returns the answer to its check bytes (none when the line went).
Bytes SendCodeBlock(PcPort& pc, const Bytes& padded, std::size_t k) {
  EXPECT_EQ(Text(pc.Ask("b\r", 6)), "BDTM.\r");
  Bytes block(padded.begin() + k * kCodeBlock, padded.begin() + (k + 1) * kCodeBlock);
  const Bytes checked = sim::WithCheck(block);
  for (std::size_t i = 0; i < kCodeBlock; i += kPiece) {
    pc.Write(Bytes(checked.begin() + i, checked.begin() + i + kPiece));
  }
  pc.Write(Bytes(checked.end() - 2, checked.end()));
  return pc.Read(3);
}

class SimCode : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--mode", "$", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<SimProcess>();
    ASSERT_TRUE(sim_->Start(args)) << sim_->stderr_text();
    pc_ = std::make_unique<PcPort>(sim_->link_path());
    ASSERT_TRUE(pc_->ok());
    ASSERT_EQ(Probe(*pc_), '$');
  }

  Bytes SendBlock(const Bytes& padded, std::size_t k) { return SendCodeBlock(*pc_, padded, k); }

  Bytes Commit(std::size_t k) {
    char cmd[16];
    std::snprintf(cmd, sizeof cmd, "w%x\r", static_cast<unsigned>(0x50000 + k * 0x4000));
    return pc_->Ask(cmd, 4);
  }

  int Finish() {
    pc_->Close();
    EXPECT_TRUE(sim_->WaitExit());
    return sim_->exit_status();
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<PcPort> pc_;
};

const Bytes kCheckPassed = {0x00, 0x00, '>'};

TEST_F(SimCode, TwoBlocksLandInFlashWithTheRestErased) {
  for (const std::vector<std::string>& line : kLineVariants) {
    SCOPED_TRACE(::testing::PrintToString(line));
    StartSim(line);
    Bytes padded = ImagePacket(Pattern(20000, 8), 0x3F0C8);
    padded.resize(2 * kCodeBlock, 0xFF);

    EXPECT_EQ(Text(pc_->Ask("e50000\r", 3)), "80\r");
    EXPECT_EQ(Text(pc_->Ask("p\r", 1)), ">");
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(SendBlock(padded, k), kCheckPassed);
      EXPECT_EQ(Text(Commit(k)), "Ok\r>");
    }
    pc_->Write({0x03, 0x6C, 0x0D, 0x71, 0x0D});
    EXPECT_EQ(Finish(), 0) << sim_->stderr_text();

    const Bytes flash = sim_->Flash();
    ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
    EXPECT_TRUE(std::equal(padded.begin(), padded.end(), flash.begin()));
    EXPECT_TRUE(std::all_of(flash.begin() + padded.size(), flash.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
  }
}

TEST_F(SimCode, BlockForUnerasedFlashIsRefused) {
  const std::string init = testenv::MakeTempDir("flash") + "/init.bin";
  testenv::WriteFile(init, std::string(16, '\0'));
  StartSim({"--flash-init", init});
  Bytes padded = ImagePacket(Pattern(100, 8), 0x1000);
  padded.resize(kCodeBlock, 0xFF);

  EXPECT_EQ(Text(pc_->Ask("p\r", 1)), ">");
  EXPECT_EQ(SendBlock(padded, 0), kCheckPassed);
  EXPECT_NE(Text(Commit(0)), "Ok\r>");
  EXPECT_EQ(Finish(), 1);
  EXPECT_NE(sim_->stderr_text().find("not erased"), std::string::npos);
  const Bytes flash = sim_->Flash();
  ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
  EXPECT_TRUE(
      std::all_of(flash.begin(), flash.begin() + 16, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(
      std::all_of(flash.begin() + 16, flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

TEST_F(SimCode, InjectedBlockCheckFailureStopsCommitting) {
  StartSim({"--fail", "blockcheck@1"});
  Bytes padded = ImagePacket(Pattern(20000, 8), 0x3F0C8);
  padded.resize(2 * kCodeBlock, 0xFF);
  EXPECT_EQ(Text(pc_->Ask("e50000\r", 3)), "80\r");
  EXPECT_EQ(Text(pc_->Ask("p\r", 1)), ">");
  EXPECT_EQ(SendBlock(padded, 0), kCheckPassed);
  EXPECT_EQ(Text(Commit(0)), "Ok\r>");
  EXPECT_NE(SendBlock(padded, 1), kCheckPassed);
  EXPECT_EQ(Finish(), 0) << sim_->stderr_text();
  const Bytes flash = sim_->Flash();
  ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
  EXPECT_TRUE(std::equal(padded.begin(), padded.begin() + kCodeBlock, flash.begin()));
  EXPECT_TRUE(std::all_of(flash.begin() + kCodeBlock, flash.end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
}

// ---- Hang-up (--hangup) ---------------------------------------------------

struct HangupCase {
  const char* hangup;  // the --hangup value
  char mode;
  const char* note;  // how the log names the step
  // The PC's side of an exchange from the probe on, up to the request of the
  // step (the probe alone for "probe").
  std::function<void(PcPort&)> drive;
};

TEST(SimHangup, ClosesTheLineAtTheStepInEachExchangeAndLinksANewOne) {
  const std::string folder = testenv::MakeTempDir("handheld");
  const Bytes upload = Pattern(2500, 4);
  testenv::WriteFile(folder + "/up.txt", Text(upload));
  Bytes padded = ImagePacket(Pattern(20000, 8), 0x3F0C8);
  padded.resize(2 * kCodeBlock, 0xFF);
  const Bytes block1 =
      sim::WithCheck(Bytes(upload.begin() + kDataBlock, upload.begin() + 2 * kDataBlock));
  const Bytes half1(block1.begin(), block1.begin() + static_cast<long>(block1.size() / 2));

  const HangupCase cases[] = {
      {"probe", '#', "probe@0", [](PcPort& pc) { pc.Write({kCr}); }},
      {"name-length", '#', "name-length@0",
       [](PcPort& pc) {
         ASSERT_EQ(Probe(pc), '#');
         pc.Write(ToBytes("nl\r"));
       }},
      {"erase@1", '$', "erase@1",
       [](PcPort& pc) {
         ASSERT_EQ(Probe(pc), '$');
         EXPECT_EQ(Text(pc.Ask("e50000\r", 3)), "80\r");
         pc.Write(ToBytes("e60000\r"));
       }},
      {"pieces@1", '$', "pieces@1",
       [&](PcPort& pc) {
         ASSERT_EQ(Probe(pc), '$');
         EXPECT_EQ(Text(pc.Ask("e50000\r", 3)), "80\r");
         EXPECT_EQ(Text(pc.Ask("p\r", 1)), ">");
         EXPECT_EQ(SendCodeBlock(pc, padded, 0), (Bytes{0x00, 0x00, '>'}));
         EXPECT_EQ(Text(pc.Ask("w50000\r", 4)), "Ok\r>");
         EXPECT_EQ(SendCodeBlock(pc, padded, 1), Bytes{});
       }},
      {"upload-block@1", '%', "upload-block@1",
       [&](PcPort& pc) {
         ASSERT_EQ(Probe(pc), '%');
         EXPECT_EQ(Text(pc.Ask("a\r", 9)), "Overlay\r%");
         EXPECT_TRUE(Verifies(AskName(pc)));
         EXPECT_TRUE(Verifies(pc.Ask("g\r", 10)));
         EXPECT_EQ(Text(pc.Ask("OK_g\r", 1)), "%");
         EXPECT_TRUE(Verifies(pc.Ask("s\r", kDataBlock + 2)));
         // Half of block 1, then the line goes (the PC may take less of it
         // when it reads late).
         const Bytes part = pc.Ask("NEXT\r", half1.size());
         EXPECT_TRUE(std::equal(part.begin(), part.end(), half1.begin())) << part.size();
       }},
  };
  for (const HangupCase& c : cases) {
    SCOPED_TRACE(c.hangup);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", std::string(1, c.mode), "--folder", folder, "--name", "up.txt",
                           "--hangup", c.hangup}))
        << sim.stderr_text();
    // Each exchange hangs up at the step; the second runs on the new line.
    for (int exchange = 1; exchange <= 2; ++exchange) {
      SCOPED_TRACE(exchange);
      PcPort pc(sim.link_path());
      ASSERT_TRUE(pc.ok());
      c.drive(pc);
      EXPECT_TRUE(pc.WaitHangup());
      pc.Close();
      ASSERT_TRUE(WaitUntil([&] {
        int linked = 0;
        for (const sim::LogEntry& e : sim.LogEntries()) {
          linked += e.kind == '#' && e.text.find("linked at") != std::string::npos;
        }
        return linked == exchange + 1;
      }));
    }
    EXPECT_EQ(sim.Stop(), 0) << sim.stderr_text();
    for (const char* ended : {"exchange 1 (", "exchange 2 ("}) {
      EXPECT_NE(sim.stderr_text().find(ended + std::string(1, c.mode) + "): dropped, as expected"),
                std::string::npos)
          << sim.stderr_text();
    }
    const std::string log = testenv::ReadFile(sim.log_path());
    EXPECT_NE(log.find(std::string("exchange 2: hang-up at ") + c.note), std::string::npos);

    // Nothing answers the step's request; an upload block goes out half.
    const Bytes sent = SimProcess::BytesOf(sim.Sent());
    if (std::string(c.hangup) == "probe") {
      EXPECT_EQ(Text(sent), "");
    }
    if (std::string(c.hangup) == "name-length") {
      EXPECT_EQ(Text(sent), "##");
    }
    if (std::string(c.hangup) == "erase@1") {
      EXPECT_EQ(Text(sent), "$80\r$80\r");
    }
    if (std::string(c.hangup) == "upload-block@1") {
      Bytes one = ToBytes("%Overlay\r%06");
      for (const Bytes& b :
           {sim::WithCheck(ToBytes("up.txt")), sim::WithCheck(ToBytes("00002500")), ToBytes("%"),
            sim::WithCheck(Bytes(upload.begin(), upload.begin() + kDataBlock)), half1}) {
        one.insert(one.end(), b.begin(), b.end());
      }
      Bytes both = one;
      both.insert(both.end(), one.begin(), one.end());
      EXPECT_EQ(sent, both);
    }
    if (std::string(c.hangup) == "pieces@1") {
      // Block 0 committed, block 1 never.
      const Bytes flash = sim.Flash();
      ASSERT_EQ(flash.size(), sim::FlashModel::kSize);
      EXPECT_TRUE(std::equal(padded.begin(), padded.begin() + kCodeBlock, flash.begin()));
      EXPECT_TRUE(std::all_of(flash.begin() + kCodeBlock, flash.end(),
                              [](std::uint8_t b) { return b == 0xFF; }));
    }
  }
}

TEST(SimOptions, BadCommandLinesAreRefused) {
  for (const char* bad :
       {"--fail=nosuchstep", "--fail=ack@x", "--fail=prompt@1", "--fail=erase=sideways", "--mode=x",
        "--probe-answer=zz", "--adapter-latency=256", "--adapter-latency=-1", "--fail=probe",
        "--silent-after=pieces@1", "--hangup=nosuchstep", "--hangup=name@1",
        "--device-left-as=raw"}) {
    SCOPED_TRACE(bad);
    SimProcess sim;
    EXPECT_FALSE(sim.Start({bad}));
    EXPECT_EQ(sim.exit_status(), 2);
  }
}

}  // namespace

// The network port against a real serial-to-network server (ser2net) with a
// pseudo-terminal behind it, both as RFC 2217 and as a raw TCP port, and
// against small fake peers on loopback for what ser2net will not do (refuse
// the settings, not answer at all, not accept).
#include "platform/net_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/net_url.h"
#include "platform/output_queue.h"
#include "platform/serial.h"
#include "tests/support/delay_relay.h"
#include "tests/support/pty.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/test_env.h"

using netport::NetError;
using netport::NetPort;
using testenv::Ser2netProcess;
using testenv::SleepMs;

namespace {

// Bound for anything to come or happen over loopback, ms.
constexpr int kBoundMs = testpty::kWaitMs;
// Step between looks at a condition, ms.
constexpr int kStepMs = 1;
// Connect time for the peer that never answers, ms: short, the test waits it out.
constexpr int kShortConnectMs = 300;

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads from the port until n bytes have come, the connection ends or
// kBoundMs pass.
std::string ReadUpTo(NetPort& port, size_t n) {
  std::string got;
  const std::int64_t deadline = NowMs() + kBoundMs;
  char buf[4096];
  while (got.size() < n && NowMs() < deadline) {
    const long r = port.Read(buf, std::min(sizeof buf, n - got.size()));
    if (r < 0) break;
    got.append(buf, static_cast<size_t>(r));
    if (r == 0) SleepMs(kStepMs);
  }
  return got;
}

// Reads until the port reports the end of the connection; false after kBoundMs.
bool ReadsUntilEnd(NetPort& port) {
  const std::int64_t deadline = NowMs() + kBoundMs;
  char buf[256];
  while (NowMs() < deadline) {
    if (port.Read(buf, sizeof buf) < 0) return true;
    SleepMs(kStepMs);
  }
  return false;
}

// Every byte value, long runs of 0xFF (the Telnet escape), CR NUL and CR LF
// (which a Telnet text mode would rewrite) and a long pattern.
std::string EveryByte() {
  std::string data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
  data += std::string(4096, '\xff');
  for (int i = 255; i >= 0; --i) data.push_back(static_cast<char>(i));
  data += std::string("\r\0\r\n\xff\xfa\xff\xf0\xff\xfb", 10);
  data += testenv::Pattern(8192, 19);
  data += std::string(257, '\xff');
  return data;
}

enum class Kind { kRfc2217, kSocket };

std::string UrlOf(const Ser2netProcess& server, Kind kind) {
  return kind == Kind::kRfc2217 ? server.Rfc2217Url() : server.SocketUrl();
}

std::string KindName(const testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kRfc2217 ? "Rfc2217" : "Socket";
}

// ser2net serving a pseudo-terminal on both kinds of port.
class Ser2netLine : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line.Ok());
    ASSERT_TRUE(server.Start(line.SlavePath())) << server.log_text();
  }

  std::string Url() const { return UrlOf(server, GetParam()); }

  testpty::Pty line;
  Ser2netProcess server;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, Ser2netLine, testing::Values(Kind::kRfc2217, Kind::kSocket),
                         KindName);

TEST_P(Ser2netLine, EveryByteValuePassesBothWaysUnchanged) {
  NetPort port;
  ASSERT_TRUE(port.Open(Url())) << port.message();
  const std::string data = EveryByte();

  ASSERT_TRUE(port.Write(data.data(), data.size())) << port.message();
  EXPECT_EQ(line.Receive(data.size()), data);

  ASSERT_TRUE(line.Send(data));
  EXPECT_EQ(ReadUpTo(port, data.size()), data);
  // Nothing more came: option talk and doubled escapes were all taken out.
  char extra[16];
  EXPECT_EQ(port.Read(extra, sizeof extra), 0);
}

TEST_P(Ser2netLine, PurgeDropsWhatHadArrived) {
  NetPort port;
  ASSERT_TRUE(port.Open(Url())) << port.message();
  ASSERT_TRUE(line.Send("stale"));
  const std::int64_t deadline = NowMs() + kBoundMs;
  while (port.Arrived() < 5 && NowMs() < deadline) SleepMs(kStepMs);
  ASSERT_EQ(port.Arrived(), 5u);

  ASSERT_TRUE(port.PurgeReceive()) << port.message();
  char buf[16];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  // As in an exchange: a request after the purge, its answer after that.
  ASSERT_TRUE(port.Write("?", 1));
  ASSERT_EQ(line.Receive(1), "?");
  ASSERT_TRUE(line.Send("fresh"));
  EXPECT_EQ(ReadUpTo(port, 5), "fresh");
}

TEST_P(Ser2netLine, SecondConnectionIsToldInUse) {
  NetPort first;
  ASSERT_TRUE(first.Open(Url())) << first.message();
  NetPort second;
  EXPECT_FALSE(second.Open(Url()));
  EXPECT_EQ(second.error(), NetError::kInUse) << second.message();
  EXPECT_NE(second.message().find("in use"), std::string::npos) << second.message();
  EXPECT_FALSE(second.IsOpen());
  // Once the first lets go, the port is free again.
  first.Close();
  NetPort again;
  const std::int64_t deadline = NowMs() + kBoundMs;
  while (!again.Open(Url()) && again.error() == NetError::kInUse && NowMs() < deadline) {
    SleepMs(10);
  }
  EXPECT_TRUE(again.IsOpen()) << again.message();
}

TEST_P(Ser2netLine, ServerGoneMidStreamIsDropped) {
  NetPort port;
  ASSERT_TRUE(port.Open(Url())) << port.message();
  ASSERT_TRUE(port.Write("ping", 4));
  ASSERT_EQ(line.Receive(4), "ping");
  ASSERT_TRUE(line.Send("pong"));
  ASSERT_EQ(ReadUpTo(port, 4), "pong");

  server.Kill();
  EXPECT_TRUE(ReadsUntilEnd(port));
  EXPECT_EQ(port.error(), NetError::kDropped) << port.message();
  EXPECT_FALSE(port.Write("x", 1));
  EXPECT_EQ(port.error(), NetError::kDropped) << port.message();
}

// A network's latency between the port and the server: the option talk, the
// settings and the busy server's refusal all still work, and bytes take at
// least the relay's delay each way.
class RelayedLine : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Delays, RelayedLine, testing::Values(5, 20),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "ms";
                         });

TEST_P(RelayedLine, OpensCarriesAndRefusesTheSecond) {
  const int delayMs = GetParam();
  testpty::Pty line;
  ASSERT_TRUE(line.Ok());
  Ser2netProcess server;
  ASSERT_TRUE(server.Start(line.SlavePath())) << server.log_text();
  testenv::DelayRelay relay;
  ASSERT_TRUE(relay.Start(server.rfc2217_port(), delayMs));
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(relay.port());

  NetPort port;
  ASSERT_TRUE(port.Open(url)) << port.message();
  std::int64_t sentMs = NowMs();
  ASSERT_TRUE(port.Write("\xff?", 2));
  EXPECT_EQ(line.Receive(2), "\xff?");
  EXPECT_GE(NowMs() - sentMs, delayMs);

  sentMs = NowMs();
  ASSERT_TRUE(line.Send("!\xff"));
  EXPECT_EQ(ReadUpTo(port, 2), "!\xff");
  EXPECT_GE(NowMs() - sentMs, delayMs);

  NetPort second;
  EXPECT_FALSE(second.Open(url));
  EXPECT_EQ(second.error(), NetError::kInUse) << second.message();
}

// The line as the device behind the server has it.
struct LineState {
  speed_t speed;
  bool twoStop, rtscts, xonxoff;
};

LineState DeviceLine(const std::string& path) {
  LineState s{};
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  EXPECT_GE(fd, 0);
  EXPECT_EQ(tcgetattr(fd, &tio), 0);
  if (fd >= 0) close(fd);
  s.speed = cfgetospeed(&tio);
  s.twoStop = tio.c_cflag & CSTOPB;
  s.rtscts = tio.c_cflag & CRTSCTS;
  s.xonxoff = tio.c_iflag & (IXON | IXOFF);
  return s;
}

// The server is set up for 9600 7E2 with both kinds of flow control on:
// an RFC 2217 client sets 115200 8N1 without flow control on the device, a
// raw client carries bytes only and the server's settings stay. A
// pseudo-terminal always keeps 8 data bits without parity, whatever is asked,
// so those two are checked through the server's replies (the fake peers
// below), not here.
TEST(NetPortSettings, Rfc2217SetsTheDeviceAndSocketLeavesIt) {
  testpty::Pty line;
  ASSERT_TRUE(line.Ok());
  Ser2netProcess server;
  const std::string configured = "9600e72,rtscts,xonxoff";
  ASSERT_TRUE(server.Start(line.SlavePath(), configured, configured)) << server.log_text();
  {
    NetPort port;
    ASSERT_TRUE(port.Open(server.Rfc2217Url())) << port.message();
    const LineState s = DeviceLine(line.SlavePath());
    EXPECT_EQ(s.speed, static_cast<speed_t>(B115200));
    EXPECT_FALSE(s.twoStop);
    EXPECT_FALSE(s.rtscts);
    EXPECT_FALSE(s.xonxoff);
  }
  NetPort raw;
  const std::int64_t deadline = NowMs() + kBoundMs;
  while (!raw.Open(server.SocketUrl()) && raw.error() == NetError::kInUse && NowMs() < deadline) {
    SleepMs(10);
  }
  ASSERT_TRUE(raw.IsOpen()) << raw.message();
  const LineState s = DeviceLine(line.SlavePath());
  EXPECT_EQ(s.speed, static_cast<speed_t>(B9600));
  EXPECT_TRUE(s.twoStop);
  EXPECT_TRUE(s.rtscts);
  EXPECT_TRUE(s.xonxoff);
}

// Another line later (as SetCommState would ask), and back.
TEST(NetPortSettings, SetLineChangesTheDeviceAgain) {
  testpty::Pty line;
  ASSERT_TRUE(line.Ok());
  Ser2netProcess server;
  ASSERT_TRUE(server.Start(line.SlavePath())) << server.log_text();
  NetPort port;
  ASSERT_TRUE(port.Open(server.Rfc2217Url())) << port.message();

  netport::LineSettings other;
  other.baud = 9600;
  other.stopBits = netport::StopBits::kTwo;
  other.flow = netport::FlowControl::kHardware;
  ASSERT_TRUE(port.SetLine(other)) << port.message();
  LineState s = DeviceLine(line.SlavePath());
  EXPECT_EQ(s.speed, static_cast<speed_t>(B9600));
  EXPECT_TRUE(s.twoStop);
  EXPECT_TRUE(s.rtscts);
  EXPECT_EQ(port.line().baud, 9600u);

  ASSERT_TRUE(port.SetLine(netport::LineSettings())) << port.message();
  s = DeviceLine(line.SlavePath());
  EXPECT_EQ(s.speed, static_cast<speed_t>(B115200));
  EXPECT_FALSE(s.twoStop);
  EXPECT_FALSE(s.rtscts);
  // Data still passes after the changes, the settings' replies taken out.
  ASSERT_TRUE(port.Write("ok\xff", 3));
  EXPECT_EQ(line.Receive(3), "ok\xff");
}

// A listening socket on loopback, closed with the object.
class Listener {
 public:
  explicit Listener(int backlog) { m_fd = testenv::ListenOnLoopback(backlog, &m_port); }
  ~Listener() { close(m_fd); }
  int fd() const { return m_fd; }
  std::uint16_t port() const { return m_port; }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
};

// A Telnet peer that plays one of the ways a server can answer the COM
// port option, on its own thread, for one connection.
class FakeTelnetServer {
 public:
  enum class Mode {
    kRefuseOption,   // DONT COM-PORT
    kWrongBaud,      // takes the option, answers 9600 to 115200
    kNoParityReply,  // answers every setting but the parity
    kSilent,         // says nothing at all
    kRaw,            // no Telnet: the device's data at once, as a raw port passes it
    kTalkative,      // answers all, then sends data mixed with option talk
    kPurgeInFlight,  // acknowledges purges; on the second: data, the
                     // acknowledgement, data
    kPurgeNoAck,     // never acknowledges a purge; on the step's: data
    kPurgeAckFirst,  // acknowledges only the first purge; on the step's: data
    kPurgeAckOpen,   // acknowledges the open's purges only; on the step's: data
    kLongSubneg,     // on the step's purge, a subnegotiation without end
    kFloodData,      // on the step's purge, data without end
    kFloodOptions,   // on the step's purge, DO for an unknown option without
                     // end, reading nothing
  };

  // The data kTalkative sends, and what is left of it once Telnet is taken
  // out.
  static std::string TalkativeStream() {
    static const char kStream[] =
        "ab\xff\xfa\x2c\x6b\x30\xff\xf0"
        "c\xff\xff"
        "d\xff\xfb\x01"
        "e\xff\xf1"
        "f\xff\xfd\x63"
        "g";
    return std::string(kStream, sizeof kStream - 1);
  }
  static std::string TalkativeData() {
    return "abc\xff"
           "defg";
  }

  explicit FakeTelnetServer(Mode mode) : m_listener(1), m_mode(mode) {
    m_thread = std::thread([this] { Run(); });
  }
  ~FakeTelnetServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_listener.port()); }
  // Everything the client sent; complete once the client has closed.
  std::string Received() {
    if (m_thread.joinable()) m_thread.join();
    return m_received;
  }

 private:
  void Send(int fd, const std::string& bytes) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  void Run() {
    pollfd pl{m_listener.fd(), POLLIN, 0};
    const std::int64_t deadline = NowMs() + kBoundMs;
    while (!m_stop && NowMs() < deadline && poll(&pl, 1, 10) == 0) {
    }
    if (m_stop || !(pl.revents & POLLIN)) return;
    const int fd = accept(m_listener.fd(), nullptr, nullptr);
    if (m_mode == Mode::kRaw) Send(fd, "READY\r\n");
    int replies = 0;
    int state = 0;
    std::string sb;
    while (!m_stop && NowMs() < deadline) {
      pollfd pc{fd, POLLIN, 0};
      if (poll(&pc, 1, 10) <= 0) continue;
      char buf[512];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      m_received.append(buf, static_cast<size_t>(n));
      if (m_mode == Mode::kRaw) continue;  // no Telnet: nothing is answered
      for (ssize_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(buf[i]);
        // 0 data, 1 after IAC, 2 WILL's option, 3 other verbs' option, 4 in
        // SB, 5 IAC in SB.
        switch (state) {
          case 0:
            state = b == 0xff ? 1 : 0;
            break;
          case 1:
            state = b == 0xfb ? 2 : b >= 0xfc ? 3 : b == 0xfa ? 4 : 0;
            sb.clear();
            break;
          case 2:
            if (b == 44 && m_mode != Mode::kSilent) {
              Send(fd, m_mode == Mode::kRefuseOption ? "\xff\xfe\x2c" : "\xff\xfd\x2c");
            }
            state = 0;
            break;
          case 3:
            state = 0;
            break;
          case 4:
            if (b == 0xff)
              state = 5;
            else
              sb.push_back(static_cast<char>(b));
            break;
          case 5:
            if (b == 0xf0 && sb.size() >= 3 && static_cast<unsigned char>(sb[0]) == 44) {
              Reply(fd, sb, &replies);
            }
            state = b == 0xff ? 4 : 0;
            if (b == 0xff) sb.push_back('\xff');
            break;
        }
      }
    }
    close(fd);
  }

  void Reply(int fd, std::string sb, int* replies) {
    const unsigned char code = static_cast<unsigned char>(sb[1]);
    // The open asks for two purges; the third is the step's.
    if (code == 12 && ++m_purges == 3) {
      // After a purge, the device's answer to what came after it; with an
      // acknowledging server, behind bytes it had sent before it purged.
      if (m_mode == Mode::kPurgeInFlight) {
        Send(fd,
             "stale\xff\xfa\x2c\x70\x01\xff\xf0"
             "fresh");
      } else if (m_mode == Mode::kLongSubneg || m_mode == Mode::kFloodData ||
                 m_mode == Mode::kFloodOptions) {
        Flood(fd);
      } else {
        Send(fd, "fresh");
      }
      return;
    }
    const bool acks = m_mode == Mode::kPurgeInFlight || m_mode == Mode::kPurgeAckOpen ||
                      (m_mode == Mode::kPurgeAckFirst && m_purges == 1);
    if (code == 12 && acks) Send(fd, "\xff\xfa\x2c\x70\x01\xff\xf0");
    if (code > 5) return;
    if (m_mode == Mode::kNoParityReply && code == 3) return;
    if (m_mode == Mode::kWrongBaud && code == 1) sb = std::string("\x2c\x01\x00\x00\x25\x80", 6);
    sb[1] = static_cast<char>(code + 100);
    std::string out = "\xff\xfa";
    for (char c : sb) {
      out.push_back(c);
      if (c == '\xff') out.push_back(c);
    }
    Send(fd, out + "\xff\xf0");
    if (++*replies == 5 && m_mode == Mode::kTalkative) {
      // One byte at a time, so that Telnet sequences split across reads.
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      for (char c : TalkativeStream()) Send(fd, std::string(1, c));
    }
  }

  // What a hostile server sends without end, until the client is gone,
  // 64 times the output cap has gone or kBoundMs have passed.
  void Flood(int fd) {
    std::string piece;
    if (m_mode == Mode::kLongSubneg) {
      Send(fd, "\xff\xfa\x2c\x64");  // a signature that never ends
      piece = std::string(4096, 'x');
    } else if (m_mode == Mode::kFloodData) {
      piece = std::string(4096, 'd');
    } else if (m_mode == Mode::kFloodOptions) {
      for (int i = 0; i < 1024; ++i) piece += "\xff\xfd\x63";
    } else {
      return;
    }
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t sent = 0;
    const std::int64_t deadline = NowMs() + kBoundMs;
    while (!m_stop && sent < 64 * OutputQueue::kMaxBytes && NowMs() < deadline) {
      const ssize_t n = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        break;
      } else {
        SleepMs(kStepMs);
      }
    }
    fcntl(fd, F_SETFL, flags);
  }

  Listener m_listener;
  Mode m_mode;
  std::atomic<bool> m_stop{false};
  int m_purges = 0;
  std::string m_received;
  std::thread m_thread;
};

// A port named with the other scheme than its server speaks fails to open,
// saying which scheme the server seems to speak.
TEST(NetPortScheme, EachSchemeAtTheOthersServerSaysWhich) {
  testpty::Pty line;
  ASSERT_TRUE(line.Ok());
  Ser2netProcess server;
  ASSERT_TRUE(server.Start(line.SlavePath())) << server.log_text();
  const std::string rfcPort = "127.0.0.1:" + std::to_string(server.rfc2217_port());
  const std::string rawPort = "127.0.0.1:" + std::to_string(server.socket_port());
  {
    NetPort port;
    EXPECT_FALSE(port.Open("socket://" + rfcPort));
    EXPECT_EQ(port.error(), NetError::kWrongScheme) << port.message();
    EXPECT_NE(port.message().find("rfc2217://" + rfcPort), std::string::npos) << port.message();
  }
  {
    // A raw port says nothing while the device is silent.
    NetPort port;
    EXPECT_FALSE(port.Open("rfc2217://" + rawPort));
    EXPECT_EQ(port.error(), NetError::kSettingsRefused) << port.message();
    EXPECT_NE(port.message().find("socket://" + rawPort), std::string::npos) << port.message();
  }
  // One that passes the device's data and no Telnet is told apart.
  FakeTelnetServer raw(FakeTelnetServer::Mode::kRaw);
  NetPort port;
  EXPECT_FALSE(port.Open(raw.Url()));
  EXPECT_EQ(port.error(), NetError::kWrongScheme) << port.message();
  EXPECT_NE(port.message().find("seems to be a raw TCP port, socket://127.0.0.1:"),
            std::string::npos)
      << port.message();
}

struct RefusalCase {
  const char* name;
  FakeTelnetServer::Mode mode;
  const char* says;  // in the message
};

TEST(NetPortOpen, ServerThatDoesNotTakeTheSettingsFailsTheOpen) {
  const RefusalCase cases[] = {
      {"option refused", FakeTelnetServer::Mode::kRefuseOption, "refused COM port control"},
      {"other baud rate", FakeTelnetServer::Mode::kWrongBaud,
       "baud rate to 9600 instead of 115200"},
      {"parity not confirmed", FakeTelnetServer::Mode::kNoParityReply,
       "did not confirm the parity"},
      {"no Telnet at all", FakeTelnetServer::Mode::kSilent, "did not answer the COM port option"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTelnetServer server(c.mode);
    NetPort port;
    EXPECT_FALSE(port.Open(server.Url()));
    EXPECT_EQ(port.error(), NetError::kSettingsRefused) << port.message();
    EXPECT_NE(port.message().find(c.says), std::string::npos) << port.message();
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(NetPortOpen, OptionTalkInTheDataIsAnsweredAndNeverRead) {
  FakeTelnetServer server(FakeTelnetServer::Mode::kTalkative);
  NetPort port;
  ASSERT_TRUE(port.Open(server.Url())) << port.message();
  EXPECT_EQ(ReadUpTo(port, FakeTelnetServer::TalkativeData().size()),
            FakeTelnetServer::TalkativeData());
  ASSERT_TRUE(port.Write("x\xffy", 3));
  port.Close();
  const std::string sent = server.Received();
  EXPECT_NE(sent.find("\xff\xfe\x01"), std::string::npos) << "echo declined";
  EXPECT_NE(sent.find("\xff\xfc\x63"), std::string::npos) << "unknown option refused";
  EXPECT_NE(sent.find("x\xff\xffy"), std::string::npos) << "0xFF doubled";
}

// A server that acknowledges purges: what it sent before its
// acknowledgement is dropped. One that does not, or not every one: nothing
// after the purge is lost, and it is taken as one that never does.
TEST(NetPortPurge, WhatTheServerSentBeforePurgingIsDropped) {
  using Mode = FakeTelnetServer::Mode;
  const struct {
    const char* name;
    Mode mode;
    bool trustedAtOpen;  // purges taken as acknowledged after the open
  } cases[] = {
      {"acknowledged", Mode::kPurgeInFlight, true},
      {"never acknowledged", Mode::kPurgeNoAck, false},
      {"only the first acknowledged", Mode::kPurgeAckFirst, false},
      {"the open's acknowledged, the step's not", Mode::kPurgeAckOpen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTelnetServer server(c.mode);
    NetPort port;
    ASSERT_TRUE(port.Open(server.Url())) << port.message();
    EXPECT_EQ(port.acknowledgesPurges(), c.trustedAtOpen);
    ASSERT_TRUE(port.PurgeReceive()) << port.message();
    EXPECT_EQ(ReadUpTo(port, 5), "fresh");
    // A purge that went unacknowledged makes the server one that never does.
    EXPECT_EQ(port.acknowledgesPurges(), c.mode == Mode::kPurgeInFlight);
  }
}

// Every buffer the server fills has its cap: past it the connection is
// dropped as a device gone away, with the cap in the message, and nothing
// more of it is kept or queued.
TEST(NetPortLimits, AServerPastACapIsDropped) {
  using Mode = FakeTelnetServer::Mode;
  const struct {
    const char* name;
    Mode mode;
    const char* says;
  } cases[] = {
      {"subnegotiation without end", Mode::kLongSubneg, "subnegotiation longer than 4096 bytes"},
      {"data nobody reads", Mode::kFloodData, "1048576 bytes of data arrived unread"},
      {"option talk, reading nothing", Mode::kFloodOptions, "wait unsent past 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTelnetServer server(c.mode);
    NetPort port;
    ASSERT_TRUE(port.Open(server.Url())) << port.message();
    ASSERT_TRUE(port.PurgeReceive()) << port.message();
    // Nothing is read: what comes piles up until a cap is passed.
    char byte;
    const std::int64_t deadline = NowMs() + kBoundMs;
    while (port.Read(&byte, 0) == 0 && NowMs() < deadline) SleepMs(kStepMs);
    EXPECT_EQ(port.Read(&byte, 1), -1);
    EXPECT_EQ(port.error(), NetError::kOverLimit) << port.message();
    EXPECT_NE(port.message().find(c.says), std::string::npos) << port.message();
    EXPECT_FALSE(port.Write("x", 1));
    EXPECT_FALSE(port.PurgeReceive());
    EXPECT_EQ(port.error(), NetError::kOverLimit);
  }
}

TEST(NetPortOpen, EachFailureToConnectSaysWhy) {
  // Nothing listens on a port that was just free.
  const std::uint16_t free = testenv::FreeLoopbackPort();
  // A listener whose queue is full drops further connection requests
  // unanswered.
  Listener full(0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(full.port());
  int fillers[2];
  for (int& f : fillers) {
    f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }

  struct Case {
    std::string url;
    NetError error;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:" + std::to_string(free), NetError::kRefused},
      {"socket://127.0.0.1:" + std::to_string(free), NetError::kRefused},
      {"socket://localhost:" + std::to_string(free), NetError::kRefused},
      {"socket://[::1]:" + std::to_string(free), NetError::kRefused},
      {"rfc2217://no-such-host.invalid:4001", NetError::kHostNotFound},
      {"socket://127.0.0.1:" + std::to_string(full.port()), NetError::kConnectTimeout},
      {"rfc2217://127.0.0.1", NetError::kBadUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    NetPort port;
    EXPECT_FALSE(port.Open(c.url, kShortConnectMs));
    EXPECT_EQ(port.error(), c.error) << port.message();
    EXPECT_FALSE(port.message().empty());
  }
  for (int f : fillers) close(f);
}

// Through the serial calls, a network port's failure to open is classified
// as a local port's would be, from the network's error (no errno stands for
// it): the open-failure box and the port list read the classification.
TEST(NetPortSerialCalls, AFailedOpenIsClassifiedAsALocalPortsWouldBe) {
  testpty::Pty line;
  ASSERT_TRUE(line.Ok());
  Ser2netProcess server;
  ASSERT_TRUE(server.Start(line.SlavePath())) << server.log_text();
  const HANDLE held = CreateFileA(server.Rfc2217Url().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << SerialLastError();

  const std::string refused = "socket://127.0.0.1:" + std::to_string(testenv::FreeLoopbackPort());
  struct Case {
    std::string name;
    SerialFault fault;
    int err;  // SerialLastErrno
    const char* says;
  };
  const Case cases[] = {
      {"socket://no-such-host.invalid:4001", SerialFault::kMissing, 0, "not found"},
      {server.Rfc2217Url(), SerialFault::kBusy, 0, "in use"},
      {refused, SerialFault::kOther, ECONNREFUSED, "connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFileA(c.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(ClassifyOpenFailure(c.name.c_str(), SerialLastErrno()), c.fault);
    EXPECT_EQ(SerialLastErrno(), c.err);
    EXPECT_NE(SerialLastError().find(c.says), std::string::npos) << SerialLastError();
  }
  EXPECT_TRUE(CloseHandle(held));
}

TEST(NetPortUrl, ParsesTheTwoFormsStrictly) {
  struct Case {
    const char* text;
    bool ok;
    netport::Scheme scheme;
    const char* host;
    std::uint16_t port;
  };
  using netport::Scheme;
  const Case cases[] = {
      {"rfc2217://cradle-3:4001", true, Scheme::kRfc2217, "cradle-3", 4001},
      {"RFC2217://10.0.0.7:1", true, Scheme::kRfc2217, "10.0.0.7", 1},
      {"socket://box.example:65535", true, Scheme::kSocket, "box.example", 65535},
      {"socket://[::1]:4001", true, Scheme::kSocket, "::1", 4001},
      {"rfc2217://[fe80::1:2]:23", true, Scheme::kRfc2217, "fe80::1:2", 23},
      {"rfc2217://host:0", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:65536", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:40a", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:+40", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://:4001", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:4001/", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://host:4001?timeout=1", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://user@host:4001", false, Scheme::kRfc2217, "", 0},
      {"rfc2217://::1:4001", false, Scheme::kRfc2217, "", 0},
      {"socket://[::1]4001", false, Scheme::kSocket, "", 0},
      {"socket://[host]:4001", false, Scheme::kSocket, "", 0},
      {"socket://[::1:4001", false, Scheme::kSocket, "", 0},
      {"tcp://host:4001", false, Scheme::kSocket, "", 0},
      {"/dev/ttyUSB0", false, Scheme::kSocket, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    netport::Url url;
    std::string why;
    EXPECT_EQ(netport::ParseUrl(c.text, &url, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(url.scheme, c.scheme);
      EXPECT_EQ(url.host, c.host);
      EXPECT_EQ(url.port, c.port);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  EXPECT_TRUE(netport::LooksLikeUrl("Socket://anything"));
  EXPECT_TRUE(netport::LooksLikeUrl("rfc2217://"));
  EXPECT_FALSE(netport::LooksLikeUrl("COM1"));
  EXPECT_FALSE(netport::LooksLikeUrl("/dev/rfc2217://x"));
}

}  // namespace

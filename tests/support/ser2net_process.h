// Runs the real ser2net (Debian's package) for a test: one device served on
// two loopback ports at once, an RFC 2217 accepter and a raw TCP one, both
// on free ports, from a generated configuration.
//
//   testpty::Pty line;
//   Ser2netProcess server;
//   ASSERT_TRUE(server.Start(line.SlavePath()));
//   port.Open(server.Rfc2217Url());      // or server.SocketUrl()
//
// ser2net opens the device when a client connects and takes one client per
// port (its default); the two ports share the device, so a client on one
// keeps the other out. Stop (or the destructor) sends SIGTERM and waits;
// Kill ends it at once, as a server that crashes or loses power would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

class Ser2netProcess {
 public:
  // Bound for the server to come up (listen) and to end once told, ms.
  static constexpr int kStartBoundMs = 10000;
  static constexpr int kStopBoundMs = 10000;

  Ser2netProcess() = default;
  ~Ser2netProcess();
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  // Serves device, setting it to rfc2217Line for a client of the RFC 2217
  // port and to socketLine for one of the raw port (ser2net's form:
  // speed, parity letter, data bits, stop bits, then options such as
  // "rtscts"). options are lines of the connections' options section
  // (ser2net.yaml(5)), e.g. "chardelay: false". False (see log_text()) when
  // ser2net ended or did not listen within kStartBoundMs.
  bool Start(const std::string& device, const std::string& rfc2217Line = "9600e72,rtscts",
             const std::string& socketLine = "115200n81",
             const std::vector<std::string>& options = {});
  // SIGTERM, then waits; the exit status (128 + signal when killed, -1 when
  // not started).
  int Stop();
  // SIGKILL, then waits.
  void Kill();

  bool running() const { return pid_ > 0; }
  std::uint16_t rfc2217_port() const { return rfc2217_port_; }
  std::uint16_t socket_port() const { return socket_port_; }
  std::string Rfc2217Url() const;
  std::string SocketUrl() const;
  const std::string& config_text() const { return config_; }
  // What ser2net wrote on standard output and error.
  std::string log_text() const;

 private:
  bool Listening() const;

  pid_t pid_ = -1;
  std::uint16_t rfc2217_port_ = 0;
  std::uint16_t socket_port_ = 0;
  std::string config_;
  std::string log_path_;
};

// A TCP port on 127.0.0.1 that nothing listens on when this returns.
std::uint16_t FreeLoopbackPort();

// A socket listening on a free TCP port of 127.0.0.1 with backlog, *port
// set to that port; -1 when it could not be made.
int ListenOnLoopback(int backlog, std::uint16_t* port);

}  // namespace testenv

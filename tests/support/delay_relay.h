// A relay on loopback that holds every byte for a fixed time in each
// direction, so that tests can put a network's latency between the program
// and a server: bytes read at time t are written on at t + delay, in order,
// with the gaps between them kept (a latency, not a slower line).
//
//   DelayRelay relay;
//   ASSERT_TRUE(relay.Start(server.rfc2217_port(), 20));
//   port.Open("rfc2217://127.0.0.1:" + std::to_string(relay.port()));
//
// Each connection made to the relay gets its own connection to the target;
// when one side closes, the other is closed once what was on its way has
// been delivered. The relay runs on a thread of its own until Stop (or the
// destructor); it ends by itself after kLifetimeMs in any case.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace testenv {

class DelayRelay {
 public:
  // Longest a relay runs, ms: a bound so that a test that forgets it does
  // not leave it running.
  static constexpr int kLifetimeMs = 600000;

  DelayRelay() = default;
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  // Listens on a free loopback port and relays to 127.0.0.1:targetPort,
  // holding bytes delayMs each way. False when the port cannot be set up.
  bool Start(std::uint16_t targetPort, int delayMs);
  void Stop();
  std::uint16_t port() const { return m_port; }

 private:
  void Run();

  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::uint16_t m_target = 0;
  int m_delayMs = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace testenv

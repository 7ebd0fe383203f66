// A TCP connection to a serial device server, over POSIX sockets: the
// transport under a network port (net_port.h), bytes only.
//
// Promises:
// - Connect tries each address of the host within one connect time (the
//   name lookup before it is the system resolver's, not bounded by it) and
//   sets TCP_NODELAY: every Flush leaves at once, no Nagle delay.
// - Nothing blocks: Flush sends what the socket takes now and keeps the
//   rest queued (output_queue.h), in order; Receive takes what has arrived.
// - The end of the connection (closed by the server, or broken) is noted
//   once it shows; what came before it has been handed on by then.
// - Connect's and Wait's waits are safe points for interrupts
//   (interrupt.h).
#pragma once

#include <cstddef>
#include <functional>

#include "net_error.h"
#include "net_url.h"
#include "output_queue.h"

namespace netport {

class TcpConnection {
 public:
  // Most one receive takes, bytes, and most receives one Receive makes: a
  // bound on the work a call does while the server keeps sending.
  static constexpr std::size_t kChunkBytes = 4096;
  static constexpr int kMaxChunksPerReceive = 64;

  TcpConnection() = default;
  ~TcpConnection() { Close(); }
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Connects to url's host and port; false with *failure set (a host not
  // found, refused, no answer within timeoutMs, a local failure).
  bool Connect(const Url& url, int timeoutMs, NetFailure* failure);
  bool IsOpen() const { return m_fd >= 0; }

  // Output not sent yet.
  OutputQueue& queue() { return m_out; }
  // Sends queued output while the socket takes it; false when the
  // connection broke (ended() then, the queue emptied).
  bool Flush();

  // Takes in what has arrived, handing each piece to take in order, until
  // nothing more is there, kMaxChunksPerReceive pieces have come or the
  // connection has ended.
  void Receive(const std::function<void(const unsigned char*, std::size_t)>& take);

  // Waits up to timeoutMs for bytes to arrive (or, with output queued, for
  // room to send it); false with *err set when the wait itself failed. An
  // interrupted wait returns early.
  bool Wait(int timeoutMs, int* err);

  // The server closed the connection or it broke; endErrno() is the errno
  // of a break, 0 for a close.
  bool ended() const { return m_ended; }
  int endErrno() const { return m_endErrno; }

  // Sends what is queued, takes in what is unread (unread bytes at close
  // would make the kernel reset the connection and perhaps drop the last
  // write), says we are done and closes. Safe to call when not open.
  void Close();

 private:
  int m_fd = -1;
  OutputQueue m_out;
  bool m_ended = false;
  int m_endErrno = 0;
};

}  // namespace netport

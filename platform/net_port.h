// A serial port reached over the network: a serial device server (or a Linux
// box running a serial-to-network proxy) that puts a handheld's cradle on a
// TCP port, named by URL (net_url.h): rfc2217:// speaks Telnet with the COM
// Port Control option, socket:// is a raw TCP stream. Three parts under
// it, each usable alone: the TCP connection (net_tcp.h), the Telnet codec
// (telnet_codec.h) and the COM port options over it (rfc2217_options.h).
//
// Promises the serial calls rely on (the same as for a local port):
// - Open connects within a connect time (the name lookup before it is the
//   system resolver's, not bounded by it), with TCP_NODELAY (no Nagle
//   delay: every Write leaves at once as its own segment). On an rfc2217
//   port it then purges the server's receive buffer, sets the line to
//   115200 8N1 with no flow control and checks every reply of the server: a
//   setting it does not acknowledge with the value asked, within the reply
//   time, fails the open (SetLine does the same for another line). A
//   socket port is open once connected and a short settle time has passed
//   without the server closing it (a busy server refuses a raw connection
//   by closing it at once).
// - Read returns at once with what has arrived, possibly nothing; Write
//   never waits on the network: what the socket does not take now is kept
//   (up to OutputQueue::kMaxBytes, output_queue.h, beyond which a Write
//   fails and sends none of its bytes) and goes first, in order, at the
//   next call.
// - On an rfc2217 port, 0xFF in the data is doubled on the way out and
//   undoubled on the way in, and Telnet option talk (negotiation, the
//   server's notices and replies) is answered here and never reaches the
//   caller.
// - PurgeReceive throws away what has arrived here; on an rfc2217 port it
//   also asks the server to purge its receive buffer. When the server
//   acknowledged both purges of the open, data that comes before a purge's
//   acknowledgement (sent before the server purged) is thrown away too;
//   it is held meanwhile, and when no acknowledgement comes within
//   kPurgeReplyMs it is read after all and the server is taken as one that
//   never acknowledges (nothing is held after later purges).
// - A connection that the server closes or that breaks fails the next Read
//   or Write once the data that came before the break has been read.
// - Everything the server sends is held within a cap (caps in docs/limits.md):
//   data arrived and not read yet (kMaxUnreadBytes), a Telnet
//   subnegotiation (TelnetCodec::kMaxSubnegotiationBytes) and our Telnet
//   answers it has not taken (OutputQueue::kMaxBytes). A server that
//   passes one is dropped (kOverLimit, a device gone away to the serial
//   calls): the next Read, Write or purge fails at once, with the cap in
//   the message.
// - The URL's scheme is checked against what the server speaks: a socket
//   port whose server opens with Telnet option talk, and an rfc2217 port
//   whose server sends data but no Telnet, fail the open (kWrongScheme)
//   with the scheme the server seems to speak.
// - No threads, timers or signals: all the work happens inside the calls.
//   Open's waits are safe points for interrupts (interrupt.h).
// Every failure keeps its error (net_error.h) and a message that says why,
// for the box's last line and standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net_error.h"
#include "net_tcp.h"
#include "net_url.h"
#include "rfc2217_options.h"
#include "telnet_codec.h"

namespace netport {

class NetPort : private TelnetListener {
 public:
  // Time for the TCP connection to be made, ms.
  static constexpr int kConnectTimeoutMs = 5000;
  // Time for the server to answer the option talk and each line setting, ms.
  static constexpr int kReplyTimeoutMs = 3000;
  // Time a socket port waits after connecting for a busy server to close
  // the connection, ms.
  static constexpr int kSettleMs = 100;
  // Time after a purge during which data before the server's acknowledgement
  // is thrown away; a server that has not acknowledged by then is taken not
  // to, ms.
  static constexpr int kPurgeReplyMs = 1000;
  // Most data kept arrived and not read yet, in bytes: 1 MiB is about 90 s
  // of a 115200 bit/s line (11 520 bytes/s), far more than a handheld sends
  // between two reads of the program.
  static constexpr std::size_t kMaxUnreadBytes = 1u << 20;

  NetPort() = default;
  ~NetPort() override;
  NetPort(const NetPort&) = delete;
  NetPort& operator=(const NetPort&) = delete;

  // Connects to url and sets the line up (see above); false with error()
  // and message() set. A port that is open is closed first.
  bool Open(const std::string& url, int connectTimeoutMs = kConnectTimeoutMs);
  // Closes the connection (what was written has been handed to the socket
  // and still goes). Safe to call when not open.
  void Close();
  bool IsOpen() const { return m_tcp.IsOpen(); }

  // Sets the line on the server's device and checks every reply, as Open
  // does with the default LineSettings (115200 8N1, no flow control); false
  // (kSettingsRefused) when the server does not take them. On a socket port
  // the server's own settings apply: nothing is sent and the call succeeds.
  bool SetLine(const LineSettings& line);
  // The line last set (the default on a socket port).
  const LineSettings& line() const { return m_line; }

  // Up to n bytes of what has arrived, at once; -1 when the connection has
  // ended and nothing that came before remains.
  long Read(void* buffer, std::size_t n);
  // Hands n bytes to the network without waiting; false when the
  // connection has ended (nothing more is sent then) or the queue is full.
  bool Write(const void* buffer, std::size_t n);
  // Throws away what has arrived (see above); false when the connection
  // has ended.
  bool PurgeReceive();
  // Takes in what the network holds now and returns how many data bytes
  // are waiting to be read, without reading them.
  std::size_t Arrived();

  // Whether data before a purge's acknowledgement is thrown away: the server
  // acknowledged the open's purges and has missed none since.
  bool acknowledgesPurges() const { return m_purgeReplied; }

  NetError error() const { return m_failure.error; }
  // errno of the system call that failed, 0 when none did.
  int sysErrno() const { return m_failure.sysErrno; }
  // What failed and why, for the operator.
  const std::string& message() const { return m_failure.message; }
  // The same without the "HOST:PORT: " it begins with, for a text that
  // names the port already.
  std::string Reason() const;
  const Url& url() const { return m_url; }

 private:
  // The codec's output (telnet_codec.h).
  void OnData(const char* bytes, std::size_t n) override;
  void OnSend(const char* bytes, std::size_t n) override;
  void OnOption(unsigned char verb, unsigned char option) override;
  void OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n) override;

  bool Telnet() const { return m_url.scheme == Scheme::kRfc2217; }
  bool Fail(NetError error, int err, const std::string& message);
  bool Negotiate();
  bool Settle();
  bool WaitFor(bool (NetPort::*done)() const, int timeoutMs);
  void Pump();
  void Take(const unsigned char* bytes, std::size_t n);
  bool Flush();
  bool ComPortDone() const;
  bool SettingsDone() const;
  bool ClosedByServer() const { return m_tcp.ended(); }
  bool DroppedNow();
  // Drops the connection for a server that passed a cap (why names it).
  void OverLimit(const std::string& why);
  bool Broken() const { return m_broken; }
  bool FailBroken() { return Fail(m_brokenFailure.error, 0, m_brokenFailure.message); }
  void KeepData(std::string* into, const char* bytes, std::size_t n);
  void EndPurgeWait(bool acknowledged);

  Url m_url;
  LineSettings m_line;
  TcpConnection m_tcp;
  TelnetCodec m_telnet{this};
  ComPortOptions m_comPort;
  std::string m_in;  // data bytes arrived, not yet read
  std::size_t m_inPos = 0;
  std::string m_seen;               // the first bytes of data since open, for
                                    // a busy server's words
  std::int64_t m_purgeUntilNs = 0;  // holding data until the purge reply
  std::string m_held;               // data arrived while waiting for it
  int m_purgeAcks = 0;              // purges acknowledged since open
  bool m_purgeReplied = false;      // whether the server acknowledges purges
  bool m_opening = false;           // Open is setting the line up
  bool m_telnetSeen = false;        // the server has said something in Telnet
  bool m_broken = false;            // dropped for passing a cap
  NetFailure m_brokenFailure;       // why
  NetFailure m_failure;
};

}  // namespace netport

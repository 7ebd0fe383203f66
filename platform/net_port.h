// A serial port reached over the network: a serial device server (or a Linux
// box running a serial-to-network proxy) that puts a handheld's cradle on a
// TCP port. Two kinds of port, named by URL:
//   rfc2217://HOST:PORT   Telnet with the COM Port Control option (RFC 2217):
//                         the line settings travel to the server's device;
//   socket://HOST:PORT    a raw TCP stream: bytes only, the server's own
//                         settings for its device apply.
// HOST is a name, an IPv4 address or an IPv6 address in brackets
// ([::1]); PORT is a number from 1 to 65535. Nothing else is accepted (no
// path, no options, no user), so a typing error fails to open instead of
// reaching some other port.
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
//   (up to 1 MiB, beyond which a Write fails) and goes first, in order, at
//   the next call.
// - On an rfc2217 port, 0xFF in the data is doubled on the way out and
//   undoubled on the way in, and Telnet option talk (negotiation, the
//   server's notices and replies) is answered here and never reaches the
//   caller.
// - PurgeReceive throws away what has arrived here; on an rfc2217 port it
//   also asks the server to purge its receive buffer, and when the server
//   acknowledged the purge at open, data that comes before its
//   acknowledgement (sent before the server purged) is thrown away too.
// - A connection that the server closes or that breaks fails the next Read
//   or Write once the data that came before the break has been read.
// - No threads, timers or signals: all the work happens inside the calls.
//   Open's waits are safe points for interrupts (interrupt.h).
// Every failure keeps a classification (NetError) and a message that says
// why, for the box's last line and standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netport {

enum class Scheme { kRfc2217, kSocket };

struct Url {
  Scheme scheme = Scheme::kSocket;
  std::string host;  // without brackets
  std::uint16_t port = 0;
};

// True when name starts like a network port's URL (rfc2217:// or
// socket://, any letter case), well formed or not: such a name is never a
// device.
bool LooksLikeUrl(const char* name);

// Parses a port URL strictly; false (with the reason in *why) for anything
// but the two forms above.
bool ParseUrl(const std::string& text, Url* url, std::string* why);

// A serial line as RFC 2217 carries it; the enumerations hold the option's
// own values.
enum class Parity : std::uint8_t { kNone = 1, kOdd = 2, kEven = 3, kMark = 4, kSpace = 5 };
enum class StopBits : std::uint8_t { kOne = 1, kTwo = 2, kOneAndHalf = 3 };
enum class FlowControl : std::uint8_t { kNone = 1, kXonXoff = 2, kHardware = 3 };

struct LineSettings {
  std::uint32_t baud = 115200;
  std::uint8_t dataBits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  StopBits stopBits = StopBits::kOne;
  FlowControl flow = FlowControl::kNone;
};

// Why a network port failed.
enum class NetError {
  kNone,
  kBadUrl,           // the name is not one of the two URL forms
  kHostNotFound,     // the host name does not resolve
  kRefused,          // nothing listens on that port (connection refused)
  kConnectTimeout,   // no answer within the connect time
  kSettingsRefused,  // the server did not take the line settings
  kInUse,            // the server serves one connection per port and has one
  kDropped,          // the connection was closed or broke
  kSystem,           // a local failure (no socket, no memory), see errno
};

// A short name for the classification ("host not found", ...).
const char* NetErrorName(NetError error);

class NetPort {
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

  NetPort() = default;
  ~NetPort();
  NetPort(const NetPort&) = delete;
  NetPort& operator=(const NetPort&) = delete;

  // Connects to url and sets the line up (see above); false with error()
  // and message() set. A port that is open is closed first.
  bool Open(const std::string& url, int connectTimeoutMs = kConnectTimeoutMs);
  // Closes the connection (what was written has been handed to the socket
  // and still goes). Safe to call when not open.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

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
  // connection has ended (nothing more is sent then).
  bool Write(const void* buffer, std::size_t n);
  // Throws away what has arrived (see above); false when the connection
  // has ended.
  bool PurgeReceive();
  // Takes in what the network holds now and returns how many data bytes
  // are waiting to be read, without reading them.
  std::size_t Arrived();

  NetError error() const { return m_error; }
  // errno of the system call that failed, 0 when none did.
  int sysErrno() const { return m_errno; }
  // What failed and why, for the operator.
  const std::string& message() const { return m_message; }
  // The same without the "HOST:PORT: " it begins with, for a text that
  // names the port already.
  std::string Reason() const;
  const Url& url() const { return m_url; }

 private:
  bool Fail(NetError error, int err, const std::string& message);
  bool Connect(int timeoutMs);
  bool Negotiate();
  bool Settle();
  bool WaitFor(bool (NetPort::*done)() const, int timeoutMs);
  bool Pump();
  void Take(const unsigned char* bytes, std::size_t n);
  void Answer(unsigned char verb, unsigned char option);
  void OnSubnegotiation();
  bool Flush();
  void Queue(const unsigned char* bytes, std::size_t n);
  bool ComPortDone() const;
  bool SettingsDone() const;
  bool ClosedByServer() const { return m_eof; }
  bool DroppedNow();
  void SendComPort(unsigned char code, const unsigned char* value, std::size_t n);

  Url m_url;
  LineSettings m_line;
  int m_fd = -1;
  bool m_eof = false;  // the server closed or the connection broke
  int m_eofErrno = 0;
  std::string m_in;  // data bytes arrived, not yet read
  std::size_t m_inPos = 0;
  std::string m_out;                // bytes the socket has not taken yet
  std::string m_seen;               // the first bytes of data since open, for
                                    // a busy server's words
  std::int64_t m_purgeUntilNs = 0;  // discarding data until the purge reply
  bool m_purgeReplied = false;      // whether the server acknowledges purges

  // Telnet receive state.
  int m_state = 0;
  unsigned char m_verb = 0;
  std::string m_sb;
  bool m_willComPort = false;  // we said WILL COM-PORT
  int m_comPortAnswer = 0;     // 1 DO COM-PORT, -1 DONT, 0 none yet
  bool m_willBinary = false, m_doBinary = false;
  bool m_willSga = false, m_doSga = false;
  bool m_dontEcho = false;
  // Replies to the line settings: -1 none yet, else the value.
  std::int64_t m_reply[6] = {-1, -1, -1, -1, -1, -1};

  NetError m_error = NetError::kNone;
  int m_errno = 0;
  std::string m_message;
};

}  // namespace netport

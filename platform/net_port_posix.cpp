// The network serial port over POSIX sockets: a small Telnet client with the
// COM Port Control option, or a raw TCP stream.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "interrupt.h"
#include "net_port.h"

namespace netport {
namespace {

// Telnet commands and options.
constexpr unsigned char kSe = 240;
constexpr unsigned char kSb = 250;
constexpr unsigned char kWill = 251;
constexpr unsigned char kWont = 252;
constexpr unsigned char kDo = 253;
constexpr unsigned char kDont = 254;
constexpr unsigned char kIac = 255;
constexpr unsigned char kOptBinary = 0;
constexpr unsigned char kOptEcho = 1;
constexpr unsigned char kOptSga = 3;
constexpr unsigned char kOptComPort = 44;

// COM Port Control commands (client to server; the server's reply is the
// same code plus kServerOffset).
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kPurgeData = 12;
// A reply to kSetBaudRate (1) therefore arrives as code 101, and OnSubnegotiation takes the offset
// off again.
constexpr unsigned char kServerOffset = 100;
// Purge the server's receive buffer.
constexpr unsigned char kPurgeReceive = 1;

// Receive states.
enum { kData, kCommand, kOption, kSubData, kSubCommand };

// How much one call reads from the socket at most, bytes: a bound on the
// work a Read does when the server keeps sending.
constexpr std::size_t kChunk = 4096;
// Together with kChunk this allows 64 * 4096 = 262144 bytes per Pump; what is left stays in the
// socket for the next call.
constexpr int kMaxChunksPerPump = 64;
// Most output kept while the network does not take it, bytes: a write
// beyond is refused, not dropped unseen.
constexpr std::size_t kMaxQueuedBytes = 1u << 20;
// The first data bytes kept to recognise a busy server's refusal, bytes.
constexpr std::size_t kSeenMax = 256;

// The monotonic clock keeps deadlines right when the wall clock is changed. Results are compared
// with m_purgeUntilNs, where 0 is reserved for "no purge under way".
std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* SettingName(int code) {
  switch (code) {
    case kSetBaudRate:
      return "baud rate";
    case kSetDataSize:
      return "data bits";
    case kSetParity:
      return "parity";
    case kSetStopSize:
      return "stop bits";
    case kSetControl:
      return "flow control";
  }
  return "setting";
}

std::string HostPort(const Url& url) {
  // ParseUrl accepts a colon in a host only between brackets, so a colon here means the brackets
  // have to be put back: "::1" with port 4000 gives "[::1]:4000".
  const bool v6 = url.host.find(':') != std::string::npos;
  return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

}  // namespace

bool LooksLikeUrl(const char* name) {
  if (name == nullptr) return false;
  const std::string text(name);
  return StartsWithNoCase(text, "rfc2217://") || StartsWithNoCase(text, "socket://");
}

// *url is written only after every test has passed, so a failed parse leaves it as it was. why may
// be null.
bool ParseUrl(const std::string& text, Url* url, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  Url parsed;
  std::string rest;
  if (StartsWithNoCase(text, "rfc2217://")) {
    parsed.scheme = Scheme::kRfc2217;
    rest = text.substr(10);
  } else if (StartsWithNoCase(text, "socket://")) {
    parsed.scheme = Scheme::kSocket;
    rest = text.substr(9);
  } else {
    return fail("not rfc2217://HOST:PORT or socket://HOST:PORT");
  }

  std::string portText;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return fail("an IPv6 address without its closing ']'");
    // For "[::1]:4000" close is 4: the host is the 3 characters from index 1, and the port text
    // starts at index 6, after "]:".
    parsed.host = rest.substr(1, close - 1);
    if (parsed.host.find(':') == std::string::npos)
      return fail("brackets hold an IPv6 address only");
    for (char c : parsed.host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return fail("'" + parsed.host + "' is not an IPv6 address");
      }
    }
    if (close + 1 >= rest.size() || rest[close + 1] != ':')
      return fail("no ':PORT' after the host");
    portText = rest.substr(close + 2);
  } else {
    // The first colon divides, so an IPv6 address without brackets such as "::1:4000" leaves an
    // empty host and is refused below.
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return fail("no ':PORT' after the host");
    parsed.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
    for (char c : parsed.host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') {
        return fail("'" + parsed.host + "' is not a host name or address");
      }
    }
  }
  if (parsed.host.empty()) return fail("no host");
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
  // range test.
  if (portText.empty() || portText.size() > 5)
    return fail("the port is not a number from 1 to 65535");
  unsigned long port = 0;
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return fail("the port is not a number from 1 to 65535");
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port < 1 || port > 65535) return fail("the port is not a number from 1 to 65535");
  parsed.port = static_cast<std::uint16_t>(port);
  *url = parsed;
  return true;
}

const char* NetErrorName(NetError error) {
  switch (error) {
    case NetError::kNone:
      return "no error";
    case NetError::kBadUrl:
      return "bad port URL";
    case NetError::kHostNotFound:
      return "host not found";
    case NetError::kRefused:
      return "connection refused";
    case NetError::kConnectTimeout:
      return "no answer within the connect time";
    case NetError::kSettingsRefused:
      return "the server refused the line settings";
    case NetError::kInUse:
      return "the port is in use";
    case NetError::kDropped:
      return "connection dropped";
    case NetError::kSystem:
      return "system error";
  }
  return "error";
}

NetPort::~NetPort() { Close(); }

// The prefix is removed only where it is present: the messages for a bad URL or a port that is not
// open do not carry it.
std::string NetPort::Reason() const {
  const std::string where = HostPort(m_url) + ": ";
  if (m_message.compare(0, where.size(), where) == 0) return m_message.substr(where.size());
  return m_message;
}

// Returns false in every case, so that a caller can record the failure and return it in one
// statement. A later failure replaces an earlier one.
bool NetPort::Fail(NetError error, int err, const std::string& message) {
  m_error = error;
  m_errno = err;
  m_message = message;
  return false;
}

// Close comes first because it also resets the buffers and the Telnet state, which must not carry
// over from an earlier connection. Then the URL is parsed, the socket connected, and the port
// either negotiated (rfc2217) or watched for a short time (socket).
bool NetPort::Open(const std::string& url, int connectTimeoutMs) {
  Close();
  m_error = NetError::kNone;
  m_errno = 0;
  m_message.clear();
  std::string why;
  if (!ParseUrl(url, &m_url, &why)) return Fail(NetError::kBadUrl, 0, "'" + url + "': " + why);
  bool ok = Connect(connectTimeoutMs);
  if (ok) ok = m_url.scheme == Scheme::kRfc2217 ? Negotiate() : Settle();
  if (!ok) {
    // Close flushes pending output, and a failing flush records an error of its own. The copies
    // keep the first cause for the caller.
    const NetError error = m_error;
    const int err = m_errno;
    const std::string message = m_message;
    Close();
    return Fail(error, err, message);
  }
  return true;
}

bool NetPort::Connect(int timeoutMs) {
  // The deadline is set before the name lookup. The lookup is not cut off by it, but the time it
  // takes is no longer there for connecting.
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is already a decimal number, so no service name has to be looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(m_url.port);
  const int rc = getaddrinfo(m_url.host.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_SYSTEM)
    return Fail(NetError::kSystem, errno, std::string("name lookup: ") + std::strerror(errno));
  if (rc == EAI_MEMORY) return Fail(NetError::kSystem, ENOMEM, "name lookup: out of memory");
  if (rc != 0) {
    return Fail(NetError::kHostNotFound, 0,
                "host '" + m_url.host + "' not found (" + gai_strerror(rc) + ")");
  }

  // Each address in turn within the one connect time; the last failure
  // speaks for all when none answers.
  int lastErr = 0;
  bool timedOut = false;
  // The loop ends at the first address that connects. A refused or unreachable one leads to the
  // next, but a timeout ends the search, since all addresses share one deadline.
  for (addrinfo* ai = found; ai != nullptr && m_fd < 0; ai = ai->ai_next) {
    const int fd =
        socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    int err = 0;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      err = errno;
      // On a non-blocking socket this means the attempt is under way; its outcome is known once
      // poll reports the socket ready.
      if (err == EINPROGRESS) {
        err = 0;
        for (;;) {
          const std::int64_t leftNs = deadline - NowNs();
          if (leftNs <= 0) {
            timedOut = true;
            err = ETIMEDOUT;
            break;
          }
          pollfd pfd{fd, POLLOUT, 0};
          // Rounds up to whole milliseconds: with 0.4 ms left poll waits 1 ms, where rounding down
          // would give 0 and make the loop spin.
          const int ready = poll(&pfd, 1, static_cast<int>((leftNs + 999999) / 1000000));
          InterruptCheck();
          if (ready < 0 && errno == EINTR) continue;
          if (ready < 0) {
            err = errno;
            break;
          }
          if (ready == 0) continue;
          socklen_t len = sizeof err;
          // A ready socket may have connected or failed; SO_ERROR tells which, and 0 in err means
          // connected.
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
          break;
        }
      }
    }
    if (err == 0) {
      m_fd = fd;
    } else {
      lastErr = err;
      close(fd);
      if (timedOut) break;
    }
  }
  freeaddrinfo(found);

  const std::string where = HostPort(m_url);
  if (m_fd < 0) {
    if (timedOut) {
      return Fail(NetError::kConnectTimeout, ETIMEDOUT,
                  where + ": no answer within " + std::to_string(timeoutMs) + " ms");
    }
    if (lastErr == ECONNREFUSED) {
      return Fail(NetError::kRefused, lastErr,
                  where + ": connection refused (no server on that port)");
    }
    // An ETIMEDOUT here came from the system before our own deadline passed, so the message
    // carries the system's words and not timeoutMs.
    if (lastErr == ENETUNREACH || lastErr == EHOSTUNREACH || lastErr == ETIMEDOUT) {
      return Fail(NetError::kConnectTimeout, lastErr, where + ": " + std::strerror(lastErr));
    }
    return Fail(NetError::kSystem, lastErr, where + ": " + std::strerror(lastErr));
  }
  // Every write leaves at once: the procedures pace the line themselves.
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

bool NetPort::Negotiate() {
  // 1. Offer the COM Port Control option and binary both ways, and wait for
  //    the server to take the option.
  const unsigned char offer[] = {kIac,       kWill, kOptComPort, kIac,      kWill,
                                 kOptBinary, kIac,  kDo,         kOptBinary};
  // The flags are set before the offer leaves, so that Answer takes the server's DO or WILL as
  // agreement and does not send the same words again.
  m_willComPort = m_willBinary = m_doBinary = true;
  Queue(offer, sizeof offer);
  if (!Flush()) return false;
  if (!WaitFor(&NetPort::ComPortDone, kReplyTimeoutMs)) {
    return Fail(NetError::kSettingsRefused, 0,
                HostPort(m_url) + ": the server did not answer the COM port option within " +
                    std::to_string(kReplyTimeoutMs) + " ms (a raw TCP port is socket://)");
  }
  // ComPortDone is also true when the connection has ended, so this test must come before the
  // answer is looked at.
  if (m_eof) return DroppedNow();
  if (m_comPortAnswer < 0) {
    return Fail(NetError::kSettingsRefused, 0,
                HostPort(m_url) + ": the server refused COM port control");
  }

  // 2. Drop what the device sent before we came, then set the line up.
  //    The purge goes first: a server that acknowledges purges has done so
  //    by the time the settings are confirmed, and later purges count on
  //    that.
  SendComPort(kPurgeData, &kPurgeReceive, 1);
  m_purgeReplied = false;
  // From here data bytes are thrown away until the purge is acknowledged, the last setting is
  // confirmed or this time runs out. The window covers the whole wait for the settings, because
  // both replies are awaited together.
  m_purgeUntilNs = NowNs() + static_cast<std::int64_t>(kReplyTimeoutMs) * 1000000;
  const bool set = SetLine(LineSettings());
  m_purgeUntilNs = 0;  // not acknowledged by now: this server does not
  return set;
}

// Works in two passes: all five requests go out together and share one reply time, then each reply
// is compared. m_line changes only when all of them match, so after a failure line() still gives
// the earlier settings.
bool NetPort::SetLine(const LineSettings& line) {
  if (m_fd < 0) return Fail(NetError::kDropped, EBADF, "the port is not open");
  if (m_url.scheme != Scheme::kRfc2217) return true;  // the server's own settings apply
  if (line.baud == 0 || line.dataBits < 5 || line.dataBits > 8) {
    return Fail(NetError::kSettingsRefused, EINVAL, HostPort(m_url) + ": no such line setting");
  }
  // 1. Ask for every part of the line and wait for every reply.
  const unsigned char baud[] = {
      static_cast<unsigned char>(line.baud >> 24), static_cast<unsigned char>(line.baud >> 16),
      static_cast<unsigned char>(line.baud >> 8), static_cast<unsigned char>(line.baud)};
  // Indexed by command code, like m_reply, with slot 0 unused. The baud rate travels as four
  // bytes, highest first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
  const std::int64_t wanted[6] = {0,
                                  line.baud,
                                  line.dataBits,
                                  static_cast<std::int64_t>(line.parity),
                                  static_cast<std::int64_t>(line.stopBits),
                                  static_cast<std::int64_t>(line.flow)};
  // Replies from an earlier call would satisfy SettingsDone at once, so they are cleared before
  // anything is sent.
  std::fill(std::begin(m_reply), std::end(m_reply), -1);
  SendComPort(kSetBaudRate, baud, sizeof baud);
  for (int code = kSetDataSize; code <= kSetControl; ++code) {
    const unsigned char value = static_cast<unsigned char>(wanted[code]);
    SendComPort(static_cast<unsigned char>(code), &value, 1);
  }
  if (!Flush()) return false;
  // The result is not needed: a setting without a reply still holds -1, and the loop below can
  // then name it.
  WaitFor(&NetPort::SettingsDone, kReplyTimeoutMs);
  if (m_eof) return DroppedNow();

  // 2. Every reply must carry the value asked.
  for (int code = kSetBaudRate; code <= kSetControl; ++code) {
    if (m_reply[code] < 0) {
      return Fail(NetError::kSettingsRefused, 0,
                  HostPort(m_url) + ": the server did not confirm the " + SettingName(code) +
                      " within " + std::to_string(kReplyTimeoutMs) + " ms");
    }
    // A server may answer with the value it really chose: a reply of 9600 to a request for 115200
    // fails here, and the message gives both numbers.
    if (m_reply[code] != wanted[code]) {
      return Fail(NetError::kSettingsRefused, 0,
                  HostPort(m_url) + ": the server set the " + SettingName(code) + " to " +
                      std::to_string(m_reply[code]) + " instead of " +
                      std::to_string(wanted[code]));
    }
  }
  m_line = line;
  return true;
}

bool NetPort::Settle() {
  // A busy server closes a raw connection at once, often with a few words;
  // a free one says nothing.
  WaitFor(&NetPort::ClosedByServer, kSettleMs);
  // Here the wait running out is the good outcome: the server kept the connection open for the
  // whole settle time.
  if (m_eof) return DroppedNow();
  return true;
}

// An ended connection counts as done so that the wait stops early; the caller must test m_eof
// before it relies on the answer.
bool NetPort::ComPortDone() const { return m_eof || m_comPortAnswer != 0; }

bool NetPort::SettingsDone() const {
  if (m_eof) return true;
  for (int code = kSetBaudRate; code <= kSetControl; ++code) {
    if (m_reply[code] < 0) return false;
  }
  return true;
}

// Each round takes in what has arrived, tests done, and only then looks at the clock. A reply that
// comes during the last poll is therefore still counted, and a timeout of 0 still makes one
// attempt. False means that time ran out or poll failed.
bool NetPort::WaitFor(bool (NetPort::*done)() const, int timeoutMs) {
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  for (;;) {
    Pump();
    if ((this->*done)()) return true;
    const std::int64_t leftNs = deadline - NowNs();
    if (leftNs <= 0) return false;
    // POLLOUT is asked for only while output is waiting. An idle socket is nearly always writable,
    // so asking for it every time would make poll return at once and the loop spin.
    pollfd pfd{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
    const int ready = poll(&pfd, 1, static_cast<int>((leftNs + 999999) / 1000000));
    // Saved before InterruptCheck, which may run a hook that changes errno.
    const int err = errno;
    InterruptCheck();
    if (ready < 0 && err != EINTR) {
      return Fail(NetError::kSystem, err, std::string("poll: ") + std::strerror(err));
    }
  }
}

// Turns an ended connection into an error. The first data bytes since open are searched for "in
// use" in any letter case: "Port in use\r\n" loses its line end and gives kInUse, anything else
// gives kDropped.
bool NetPort::DroppedNow() {
  std::string seen = m_seen;
  while (!seen.empty() && (seen.back() == '\r' || seen.back() == '\n')) seen.pop_back();
  if (Lower(seen).find("in use") != std::string::npos) {
    return Fail(NetError::kInUse, 0,
                HostPort(m_url) + ": the port is in use (the server says: " + seen + ")");
  }
  // m_eofErrno stays 0 when the server closed in an orderly way, so there is no system text to
  // quote.
  std::string why = m_eofErrno ? std::strerror(m_eofErrno) : "closed by the server";
  return Fail(NetError::kDropped, m_eofErrno,
              HostPort(m_url) + ": connection dropped (" + why + ")");
}

// Moves data both ways without waiting: sends pending output, then reads until the socket is empty
// or the limit is reached. True does not mean the connection still lives; callers look at m_eof
// for that.
bool NetPort::Pump() {
  if (m_fd < 0) return false;
  if (!m_out.empty()) Flush();
  unsigned char chunk[kChunk];
  for (int i = 0; i < kMaxChunksPerPump && !m_eof; ++i) {
    const ssize_t got = recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      Take(chunk, static_cast<std::size_t>(got));
      // A chunk that is not full means the socket held no more, which saves a further call that
      // would find nothing.
      if (static_cast<std::size_t>(got) < sizeof chunk) break;
    } else if (got == 0) {
      m_eof = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      // Only the end is noted here. Bytes taken in earlier stay in m_in, so Read can hand them out
      // before it reports the break.
      m_eof = true;
      m_eofErrno = errno;
    }
  }
  if (m_purgeUntilNs != 0 && NowNs() >= m_purgeUntilNs) {
    // The server did not acknowledge the purge in time: it does not.
    m_purgeUntilNs = 0;
    // With this false, later purges open no window for discarding, so a server that stays silent
    // does not cost a second of data each time.
    m_purgeReplied = false;
  }
  return true;
}

void NetPort::Take(const unsigned char* bytes, std::size_t n) {
  // Read only moves m_inPos forward; the storage is emptied here once everything in it has been
  // read, which avoids shifting the remaining bytes at each read.
  if (m_inPos > 0 && m_inPos == m_in.size()) {
    m_in.clear();
    m_inPos = 0;
  }
  // A data byte is kept unless it came before the server's acknowledgement
  // of a purge (the server had sent it before it purged).
  auto data = [this](unsigned char b) {
    // Noted even while data is being discarded, so a busy server's words are still there for
    // DroppedNow.
    if (m_seen.size() < kSeenMax) m_seen.push_back(static_cast<char>(b));
    if (m_purgeUntilNs == 0) m_in.push_back(static_cast<char>(b));
  };
  const bool telnet = m_url.scheme == Scheme::kRfc2217;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = bytes[i];
    if (!telnet) {
      data(b);
      continue;
    }
    // The state lives in members because TCP may split a command anywhere: if FF FD ends one chunk
    // and 2C begins the next, kOption is remembered and Answer still gets DO with option 44.
    switch (m_state) {
      case kData:
        if (b == kIac) {
          m_state = kCommand;
        } else {
          data(b);
        }
        break;
      case kCommand:
        if (b == kIac) {
          data(b);  // a doubled 0xFF is one data byte
          m_state = kData;
        } else if (b >= kWill && b <= kDont) {
          m_verb = b;
          m_state = kOption;
        } else if (b == kSb) {
          m_sb.clear();
          m_state = kSubData;
        } else {
          m_state = kData;  // NOP, GA, DM and the like carry nothing for us
        }
        break;
      case kOption:
        Answer(m_verb, b);
        m_state = kData;
        break;
      case kSubData:
        if (b == kIac) {
          m_state = kSubCommand;
        } else {
          m_sb.push_back(static_cast<char>(b));
        }
        break;
      case kSubCommand:
        // Within a subnegotiation a doubled 0xFF is one value byte, as it is in the data. Any
        // other byte ends the block, and only kSe has it evaluated.
        if (b == kIac) {
          m_sb.push_back(static_cast<char>(b));
          m_state = kSubData;
        } else {
          if (b == kSe) OnSubnegotiation();
          m_state = kData;
        }
        break;
    }
  }
}

// Answers the server's option talk: binary both ways and suppress-go-ahead
// are welcome, COM port control is ours to offer, the server's echo is
// declined, anything else is refused. Each answer is sent once, so that
// two sides never loop.
void NetPort::Answer(unsigned char verb, unsigned char option) {
  auto send = [this](unsigned char v, unsigned char o) {
    const unsigned char reply[] = {kIac, v, o};
    Queue(reply, sizeof reply);
  };
  if (verb == kDo) {
    bool* said = option == kOptBinary    ? &m_willBinary
                 : option == kOptSga     ? &m_willSga
                 : option == kOptComPort ? &m_willComPort
                                         : nullptr;
    // Set whether or not a reply is due. After our own offer m_willComPort is already true, so
    // nothing is sent and this is the only trace of the server's consent, which ComPortDone waits
    // for.
    if (option == kOptComPort) m_comPortAnswer = 1;
    if (said == nullptr) {
      send(kWont, option);
    } else if (!*said) {
      *said = true;
      send(kWill, option);
    }
  } else if (verb == kWill) {
    bool* said = option == kOptBinary ? &m_doBinary : option == kOptSga ? &m_doSga : nullptr;
    if (said == nullptr) {
      // The echo option is declined once per connection; other unknown options are declined each
      // time they are offered.
      if (option != kOptEcho || !m_dontEcho) send(kDont, option);
      if (option == kOptEcho) m_dontEcho = true;
    } else if (!*said) {
      *said = true;
      send(kDo, option);
    }
  } else if (verb == kDont) {
    if (option == kOptComPort) m_comPortAnswer = -1;
    bool* said = option == kOptBinary    ? &m_willBinary
                 : option == kOptSga     ? &m_willSga
                 : option == kOptComPort ? &m_willComPort
                                         : nullptr;
    // A WONT goes out only when the option was on, so a repeated DONT gets no answer.
    if (said != nullptr && *said) {
      *said = false;
      send(kWont, option);
    }
  } else if (verb == kWont) {
    bool* said = option == kOptBinary ? &m_doBinary : option == kOptSga ? &m_doSga : nullptr;
    if (said != nullptr && *said) {
      *said = false;
      send(kDont, option);
    }
  }
}

void NetPort::OnSubnegotiation() {
  // The block holds the option, the code and then the value; one for another option, or too short
  // to hold a code, is ignored.
  if (m_sb.size() < 2 || static_cast<unsigned char>(m_sb[0]) != kOptComPort) return;
  const int code = static_cast<unsigned char>(m_sb[1]) - kServerOffset;
  std::int64_t value = 0;
  // The highest byte comes first. For 2C 65 00 01 C2 00 the code is 101 - 100 = 1 and the value
  // 0x1C200 = 115200, which goes into m_reply[1].
  for (std::size_t i = 2; i < m_sb.size(); ++i)
    value = (value << 8) | static_cast<unsigned char>(m_sb[i]);
  // A reply without value bytes does not count as a confirmation: its slot stays at -1 and SetLine
  // reports the setting as missing.
  if (code >= kSetBaudRate && code <= kSetControl && m_sb.size() > 2) {
    m_reply[code] = value;
    // The open's purge went before the settings: a server that has not
    // acknowledged it by the last reply does not acknowledge purges.
    if (SettingsDone()) m_purgeUntilNs = 0;
  } else if (code == kPurgeData) {
    // Take handles bytes in order, so data right after this acknowledgement is kept, even within
    // the same chunk.
    m_purgeUntilNs = 0;
    m_purgeReplied = true;
  }
}

// Only queues the request; the caller flushes. Asking for 8 data bits gives FF FA 2C 02 08 FF F0.
void NetPort::SendComPort(unsigned char code, const unsigned char* value, std::size_t n) {
  std::string sb = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kOptComPort),
                    static_cast<char>(code)};
  for (std::size_t i = 0; i < n; ++i) {
    sb.push_back(static_cast<char>(value[i]));
    // A single 0xFF within the value would read as the start of a command, so it is sent twice.
    if (value[i] == kIac) sb.push_back(static_cast<char>(kIac));
  }
  sb.push_back(static_cast<char>(kIac));
  sb.push_back(static_cast<char>(kSe));
  m_out += sb;
}

void NetPort::Queue(const unsigned char* bytes, std::size_t n) {
  m_out.append(reinterpret_cast<const char*>(bytes), n);
}

// Sends as much as the socket takes and removes just that part, so the rest keeps its order. True
// may therefore leave bytes in m_out; false means the connection has ended.
bool NetPort::Flush() {
  while (!m_out.empty()) {
    // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of a SIGPIPE,
    // which by default would end the process.
    const ssize_t sent = send(m_fd, m_out.data(), m_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      m_out.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;  // the rest goes at the next call
    } else {
      m_eof = true;
      m_eofErrno = sent < 0 ? errno : 0;
      // Nothing can be delivered any more; emptying the queue also keeps Pump from trying to send
      // it again.
      m_out.clear();
      return DroppedNow();
    }
  }
  return true;
}

// 0 means nothing has arrived yet, -1 that no more will come. When the connection has ended but
// data remains, the data is returned first and the failure follows on a later call.
long NetPort::Read(void* buffer, std::size_t n) {
  if (m_fd < 0) {
    Fail(NetError::kDropped, EBADF, "the port is not open");
    return -1;
  }
  Pump();
  const std::size_t have = m_in.size() - m_inPos;
  if (have == 0 && m_eof) {
    DroppedNow();
    return -1;
  }
  const std::size_t take = std::min(have, n);
  std::memcpy(buffer, m_in.data() + m_inPos, take);
  m_inPos += take;
  return static_cast<long>(take);
}

bool NetPort::Write(const void* buffer, std::size_t n) {
  if (m_fd < 0) return Fail(NetError::kDropped, EBADF, "the port is not open");
  if (m_eof) return DroppedNow();
  // Older output goes first, which keeps the order and makes room before the limit is tested.
  Flush();
  // Tested before anything is added, so a refused write leaves no part of its bytes in the queue.
  if (m_out.size() + n > kMaxQueuedBytes) {
    return Fail(NetError::kSystem, ENOBUFS, HostPort(m_url) + ": the network takes no more");
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (m_url.scheme == Scheme::kRfc2217) {
    // Leaves room for one 0xFF in eight bytes to be doubled; with more of them the string grows by
    // itself.
    m_out.reserve(m_out.size() + n + n / 8);
    for (std::size_t i = 0; i < n; ++i) {
      m_out.push_back(static_cast<char>(bytes[i]));
      if (bytes[i] == kIac) m_out.push_back(static_cast<char>(kIac));
    }
  } else {
    Queue(bytes, n);
  }
  // True also when some bytes are still queued, since a later call sends them.
  return Flush();
}

bool NetPort::PurgeReceive() {
  if (m_fd < 0) return Fail(NetError::kDropped, EBADF, "the port is not open");
  // Takes in what the socket already holds, so that it is thrown away along with the bytes in
  // m_in.
  Pump();
  m_in.clear();
  m_inPos = 0;
  if (m_eof) return DroppedNow();
  if (m_url.scheme == Scheme::kRfc2217) {
    SendComPort(kPurgeData, &kPurgeReceive, 1);
    // The window opens only for a server that has acknowledged a purge before. With any other,
    // fresh data would be lost until kPurgeReplyMs had passed.
    if (m_purgeReplied)
      m_purgeUntilNs = NowNs() + static_cast<std::int64_t>(kPurgeReplyMs) * 1000000;
    return Flush();
  }
  return true;
}

// Reports no failure: after a break it returns what is still unread, possibly 0, and the next Read
// tells the caller.
std::size_t NetPort::Arrived() {
  Pump();
  return m_in.size() - m_inPos;
}

void NetPort::Close() {
  if (m_fd >= 0) {
    Flush();
    // Unread bytes at close would make the kernel reset the connection and
    // perhaps drop the last write: take them in first, then say we are done.
    unsigned char chunk[kChunk];
    for (int i = 0; i < kMaxChunksPerPump && recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0;
         ++i) {
    }
    // Announces the end of our data after what the socket has already taken, so the server sees an
    // orderly close.
    shutdown(m_fd, SHUT_WR);
    close(m_fd);
    m_fd = -1;
  }
  // Everything tied to the connection returns to its starting value, so that the next Open begins
  // afresh. m_url is not reset.
  m_eof = false;
  m_eofErrno = 0;
  m_in.clear();
  m_inPos = 0;
  m_out.clear();
  m_seen.clear();
  m_purgeUntilNs = 0;
  m_purgeReplied = false;
  // A command left half received would otherwise swallow the first bytes of the next connection.
  m_state = kData;
  m_verb = 0;
  m_sb.clear();
  // If these stayed true, Answer would take the options as already agreed and leave a new server's
  // requests unanswered.
  m_willComPort = m_willBinary = m_doBinary = m_willSga = m_doSga = m_dontEcho = false;
  m_comPortAnswer = 0;
  std::fill(std::begin(m_reply), std::end(m_reply), -1);
  m_line = LineSettings();
}

}  // namespace netport

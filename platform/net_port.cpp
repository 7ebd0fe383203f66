// The network port: a TCP connection, with the Telnet codec and the COM
// port options over it on an rfc2217 port.
#include "net_port.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace netport {
namespace {

// The first data bytes kept to recognise a busy server's refusal, bytes.
constexpr std::size_t kSeenMax = 256;
// Read data is dropped from the front of the unread buffer once it is this
// large, bytes, so that a reader that keeps up keeps it small.
constexpr std::size_t kCompactBytes = 1u << 16;
// Purges the open asks for; a server acknowledges purges when it
// acknowledged every one of them.
constexpr int kOpenPurges = 2;

// The port's reasons, after "HOST:PORT: " (one place, for the catalogue).
const char kUnreadCapText[] = "more than %zu bytes of data arrived unread";
const char kSubnegotiationCapText[] = "a Telnet subnegotiation longer than %zu bytes";
const char kAnswersUnsentText[] =
    "our Telnet answers wait unsent past %zu bytes: the server reads nothing";
const char kRawServerText[] =
    "the server sends data but no Telnet: it seems to be a raw TCP port, socket://%s";
const char kTelnetServerText[] =
    "the server opens with Telnet option talk: it seems to be an RFC 2217 port, rfc2217://%s";
const char kNoComPortAnswerText[] =
    "the server did not answer the COM port option within %d ms (a raw TCP port is socket://%s)";

template <typename... Args>
std::string Said(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// True when data begins as Telnet option talk does: IAC and a verb or SB.
bool OpensWithTelnet(const std::string& data) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != telnet::kIac) return false;
  const auto verb = static_cast<unsigned char>(data[1]);
  return verb == telnet::kSb || (verb >= telnet::kWill && verb <= telnet::kDont);
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t MsToNs(int ms) { return static_cast<std::int64_t>(ms) * 1000000; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

NetPort::~NetPort() { Close(); }

std::string NetPort::Reason() const {
  const std::string where = HostPort(m_url) + ": ";
  if (message().compare(0, where.size(), where) == 0) return message().substr(where.size());
  return message();
}

bool NetPort::Fail(NetError error, int err, const std::string& message) {
  m_failure.error = error;
  m_failure.sysErrno = err;
  m_failure.message = message;
  return false;
}

bool NetPort::Open(const std::string& url, int connectTimeoutMs) {
  Close();
  m_failure = NetFailure();
  std::string why;
  if (!ParseUrl(url, &m_url, &why)) return Fail(NetError::kBadUrl, 0, "'" + url + "': " + why);
  bool ok = m_tcp.Connect(m_url, connectTimeoutMs, &m_failure);
  if (ok) ok = Telnet() ? Negotiate() : Settle();
  if (!ok) {
    const NetFailure failure = m_failure;
    Close();
    m_failure = failure;
    return false;
  }
  return true;
}

bool NetPort::Negotiate() {
  // 1. Offer the COM Port Control option and binary both ways, and wait for
  //    the server to take the option.
  m_telnet.Offer(rfc2217::kOptComPort);
  m_telnet.Offer(telnet::kOptBinary);
  m_telnet.Request(telnet::kOptBinary);
  if (!Flush()) return false;
  if (!WaitFor(&NetPort::ComPortDone, kReplyTimeoutMs)) {
    const std::string where = HostPort(m_url);
    if (!m_telnetSeen && !m_seen.empty()) {
      return Fail(NetError::kWrongScheme, 0, where + ": " + Said(kRawServerText, where.c_str()));
    }
    return Fail(NetError::kSettingsRefused, 0,
                where + ": " + Said(kNoComPortAnswerText, kReplyTimeoutMs, where.c_str()));
  }
  if (m_broken) return FailBroken();
  if (m_tcp.ended()) return DroppedNow();
  if (m_comPort.answer() == ComPortOptions::Answer::kRefused) {
    return Fail(NetError::kSettingsRefused, 0,
                HostPort(m_url) + ": the server refused COM port control");
  }

  // 2. Drop what the device sent before we came, then set the line up.
  //    The purges go first: a server that acknowledges purges has done so
  //    by the time the settings are confirmed, and later purges count on
  //    that. Two of them, so that a server that acknowledges only the
  //    first of a connection shows itself now, not at the first step.
  const std::string purge = ComPortOptions::PurgeReceiveRequest();
  for (int i = 0; i < kOpenPurges; ++i) m_tcp.queue().Append(purge.data(), purge.size());
  m_purgeAcks = 0;
  m_purgeReplied = false;
  m_opening = true;
  m_purgeUntilNs = NowNs() + MsToNs(kReplyTimeoutMs);
  const bool set = SetLine(LineSettings());
  // Not acknowledged by now: this server does not acknowledge purges. What
  // arrived before is the device's from before we came either way.
  m_opening = false;
  m_purgeReplied = m_purgeAcks >= kOpenPurges;
  m_purgeUntilNs = 0;
  m_held.clear();
  return set;
}

bool NetPort::SetLine(const LineSettings& line) {
  if (!IsOpen()) return Fail(NetError::kNotOpen, 0, NetErrorText(NetError::kNotOpen));
  if (!Telnet()) return true;  // the server's own settings apply
  if (!LineCanBeAsked(line)) {
    return Fail(NetError::kBadSetting, 0,
                HostPort(m_url) + ": " + NetErrorText(NetError::kBadSetting));
  }
  // 1. Ask for every part of the line and wait for every reply.
  const std::string request = m_comPort.RequestLine(line);
  m_tcp.queue().Append(request.data(), request.size());
  if (!Flush()) return false;
  WaitFor(&NetPort::SettingsDone, kReplyTimeoutMs);
  if (m_broken) return FailBroken();
  if (m_tcp.ended()) return DroppedNow();

  // 2. Every reply must carry the value asked.
  if (const unsigned char code = m_comPort.FirstUnconfirmed(line)) {
    const std::string part = rfc2217::SettingName(code);
    if (m_comPort.reply(code) < 0) {
      return Fail(NetError::kSettingsRefused, 0,
                  HostPort(m_url) + ": the server did not confirm the " + part + " within " +
                      std::to_string(kReplyTimeoutMs) + " ms");
    }
    return Fail(NetError::kSettingsRefused, 0,
                HostPort(m_url) + ": the server set the " + part + " to " +
                    std::to_string(m_comPort.reply(code)) + " instead of " +
                    std::to_string(ComPortOptions::Wanted(line, code)));
  }
  m_line = line;
  return true;
}

bool NetPort::Settle() {
  // A busy server closes a raw connection at once, often with a few words;
  // a free one says nothing.
  WaitFor(&NetPort::ClosedByServer, kSettleMs);
  if (m_broken) return FailBroken();
  if (m_tcp.ended()) return DroppedNow();
  if (OpensWithTelnet(m_seen)) {
    const std::string where = HostPort(m_url);
    return Fail(NetError::kWrongScheme, 0, where + ": " + Said(kTelnetServerText, where.c_str()));
  }
  return true;
}

bool NetPort::ComPortDone() const {
  return m_tcp.ended() || m_broken || m_comPort.answer() != ComPortOptions::Answer::kNone;
}

bool NetPort::SettingsDone() const {
  return m_tcp.ended() || m_broken || m_comPort.SettingsDone();
}

bool NetPort::WaitFor(bool (NetPort::*done)() const, int timeoutMs) {
  const std::int64_t deadline = NowNs() + MsToNs(timeoutMs);
  for (;;) {
    Pump();
    if ((this->*done)()) return true;
    const std::int64_t leftNs = deadline - NowNs();
    if (leftNs <= 0) return false;
    int err = 0;
    if (!m_tcp.Wait(static_cast<int>((leftNs + 999999) / 1000000), &err)) {
      return Fail(NetError::kSystem, err, std::string("poll: ") + std::strerror(err));
    }
  }
}

bool NetPort::DroppedNow() {
  std::string seen = m_seen;
  while (!seen.empty() && (seen.back() == '\r' || seen.back() == '\n')) seen.pop_back();
  if (Lower(seen).find("in use") != std::string::npos) {
    return Fail(NetError::kInUse, 0,
                HostPort(m_url) + ": " + NetErrorText(NetError::kInUse) +
                    " (the server says: " + seen + ")");
  }
  const int err = m_tcp.endErrno();
  const std::string why = err ? std::strerror(err) : "closed by the server";
  return Fail(NetError::kDropped, err,
              HostPort(m_url) + ": " + NetErrorText(NetError::kDropped) + " (" + why + ")");
}

void NetPort::Pump() {
  if (!IsOpen() || m_broken) return;
  if (!m_tcp.queue().empty()) Flush();
  m_tcp.Receive([this](const unsigned char* bytes, std::size_t n) { Take(bytes, n); });
  if (m_purgeUntilNs != 0 && NowNs() >= m_purgeUntilNs) {
    // The server did not acknowledge the purge in time: it does not.
    EndPurgeWait(false);
  }
}

void NetPort::Take(const unsigned char* bytes, std::size_t n) {
  if (m_broken) return;
  if (m_inPos > 0 && m_inPos == m_in.size()) {
    m_in.clear();
    m_inPos = 0;
  } else if (m_inPos >= kCompactBytes) {
    m_in.erase(0, m_inPos);
    m_inPos = 0;
  }
  if (Telnet()) {
    m_telnet.Decode(bytes, n);
    if (m_telnet.state() == TelnetCodec::State::kStopped) {
      OverLimit(Said(kSubnegotiationCapText, TelnetCodec::kMaxSubnegotiationBytes));
    }
  } else {
    OnData(reinterpret_cast<const char*>(bytes), n);
  }
}

void NetPort::OverLimit(const std::string& why) {
  if (m_broken) return;
  m_broken = true;
  m_brokenFailure.error = NetError::kOverLimit;
  m_brokenFailure.message =
      HostPort(m_url) + ": " + NetErrorText(NetError::kOverLimit) + " (" + why + ")";
  std::string().swap(m_in);
  std::string().swap(m_held);
  m_inPos = 0;
  m_purgeUntilNs = 0;
  m_tcp.queue().Clear();
}

void NetPort::KeepData(std::string* into, const char* bytes, std::size_t n) {
  const std::size_t unread = m_in.size() - m_inPos + m_held.size();
  if (unread + n > kMaxUnreadBytes) {
    OverLimit(Said(kUnreadCapText, kMaxUnreadBytes));
    return;
  }
  into->append(bytes, n);
}

void NetPort::EndPurgeWait(bool acknowledged) {
  m_purgeUntilNs = 0;
  if (m_opening || acknowledged) {
    // Sent before the server purged (or before we came, at the open).
    m_held.clear();
    return;
  }
  // No acknowledgement: what was held is the answer after all, and this
  // server is taken as one that never acknowledges.
  m_purgeReplied = false;
  std::string held;
  held.swap(m_held);
  KeepData(&m_in, held.data(), held.size());
}

// Data is kept; while a purge's acknowledgement is awaited, it is held
// (the server may have sent it before it purged).
void NetPort::OnData(const char* bytes, std::size_t n) {
  if (m_seen.size() < kSeenMax) m_seen.append(bytes, std::min(n, kSeenMax - m_seen.size()));
  KeepData(m_purgeUntilNs != 0 ? &m_held : &m_in, bytes, n);
}

void NetPort::OnSend(const char* bytes, std::size_t n) {
  if (m_broken) return;
  if (!m_tcp.queue().Fits(n)) {
    OverLimit(Said(kAnswersUnsentText, OutputQueue::kMaxBytes));
    return;
  }
  m_tcp.queue().Append(bytes, n);
}

void NetPort::OnOption(unsigned char verb, unsigned char option) {
  m_telnetSeen = true;
  m_comPort.OnOption(verb, option);
}

void NetPort::OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n) {
  m_telnetSeen = true;
  switch (m_comPort.OnSubnegotiation(option, body, n)) {
    case ComPortOptions::Reply::kSetting:
      // The open's purges went before the settings: a server that has not
      // acknowledged them by the last reply does not acknowledge purges.
      if (m_opening && m_comPort.SettingsDone()) EndPurgeWait(false);
      break;
    case ComPortOptions::Reply::kPurge:
      ++m_purgeAcks;
      if (!m_opening || m_purgeAcks >= kOpenPurges) EndPurgeWait(true);
      break;
    case ComPortOptions::Reply::kOther:
      break;
  }
}

bool NetPort::Flush() { return m_tcp.Flush() || DroppedNow(); }

long NetPort::Read(void* buffer, std::size_t n) {
  if (!IsOpen()) {
    Fail(NetError::kNotOpen, 0, NetErrorText(NetError::kNotOpen));
    return -1;
  }
  Pump();
  if (m_broken) {
    FailBroken();
    return -1;
  }
  const std::size_t have = m_in.size() - m_inPos;
  if (have == 0 && m_tcp.ended()) {
    DroppedNow();
    return -1;
  }
  const std::size_t take = std::min(have, n);
  std::memcpy(buffer, m_in.data() + m_inPos, take);
  m_inPos += take;
  return static_cast<long>(take);
}

bool NetPort::Write(const void* buffer, std::size_t n) {
  if (!IsOpen()) return Fail(NetError::kNotOpen, 0, NetErrorText(NetError::kNotOpen));
  if (m_broken) return FailBroken();
  if (m_tcp.ended()) return DroppedNow();
  Flush();
  OutputQueue& queue = m_tcp.queue();
  if (!queue.Fits(n)) {
    return Fail(NetError::kQueueFull, 0,
                HostPort(m_url) + ": " + NetErrorText(NetError::kQueueFull));
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (Telnet()) {
    std::string escaped;
    TelnetCodec::EncodeData(bytes, n, &escaped);
    queue.Append(escaped.data(), escaped.size());
  } else {
    queue.Append(static_cast<const char*>(buffer), n);
  }
  return Flush();
}

bool NetPort::PurgeReceive() {
  if (!IsOpen()) return Fail(NetError::kNotOpen, 0, NetErrorText(NetError::kNotOpen));
  Pump();
  if (m_broken) return FailBroken();
  m_in.clear();
  m_inPos = 0;
  m_held.clear();
  if (m_tcp.ended()) return DroppedNow();
  if (Telnet()) {
    const std::string purge = ComPortOptions::PurgeReceiveRequest();
    m_tcp.queue().Append(purge.data(), purge.size());
    if (m_purgeReplied) m_purgeUntilNs = NowNs() + MsToNs(kPurgeReplyMs);
    return Flush();
  }
  return true;
}

std::size_t NetPort::Arrived() {
  Pump();
  return m_in.size() - m_inPos;
}

void NetPort::Close() {
  m_tcp.Close();
  m_telnet.Reset();
  m_comPort.Reset();
  m_in.clear();
  m_inPos = 0;
  m_seen.clear();
  m_held.clear();
  m_purgeUntilNs = 0;
  m_purgeAcks = 0;
  m_purgeReplied = false;
  m_opening = false;
  m_telnetSeen = false;
  m_broken = false;
  m_brokenFailure = NetFailure();
  m_line = LineSettings();
}

}  // namespace netport

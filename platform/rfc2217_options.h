// The COM Port Control option (RFC 2217) over the Telnet codec: the
// requests a client sends to set the server's serial line and purge its
// buffer, and the server's answers to the option and replies to those
// requests. No sockets and no clock: the requests come back as bytes to
// send, the answers go in as the codec reports them.
//
// A reply carries its request's code plus kServerOffset and the value the
// server set, read with that code's own length (ValueBytes): bytes past it
// are ignored; a reply shorter than its value, and a reply to anything we
// never ask, change nothing. The line counts as set when every part of it has a reply;
// whether each reply holds the value asked is the caller's to judge
// (FirstUnconfirmed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netport {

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

// True when line can be asked of a server at all (a baud rate, 5 to 8 data
// bits).
bool LineCanBeAsked(const LineSettings& line);

namespace rfc2217 {
// The Telnet option number.
constexpr unsigned char kOptComPort = 44;
// Request codes, client to server; the first five are the line's parts.
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kPurgeData = 12;
// A server's reply carries the request's code plus this.
constexpr unsigned char kServerOffset = 100;
// kPurgeData's value: the server's receive buffer.
constexpr unsigned char kPurgeReceive = 1;

// Bytes of a line part's value, in a request and in its reply: four for
// the baud rate (most significant first), one for every other part.
constexpr std::size_t kBaudValueBytes = 4;
std::size_t ValueBytes(unsigned char code);

// What a line's part is called in a message ("baud rate", ...).
const char* SettingName(unsigned char code);
}  // namespace rfc2217

class ComPortOptions {
 public:
  // The server's answer to our WILL COM-PORT.
  enum class Answer { kNone, kAccepted, kRefused };
  // What a subnegotiation was.
  enum class Reply { kOther, kSetting, kPurge };

  // Forgets every answer and reply: a new connection.
  void Reset();

  // The bytes that ask the server to purge its receive buffer.
  static std::string PurgeReceiveRequest();
  // The bytes that ask the server for every part of line, in code order;
  // the replies to an earlier request are forgotten.
  std::string RequestLine(const LineSettings& line);

  // The server's option talk and subnegotiations, as the codec reports
  // them.
  void OnOption(unsigned char verb, unsigned char option);
  Reply OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n);

  Answer answer() const { return m_answer; }
  // True once every part of the line asked last has its reply.
  bool SettingsDone() const;
  // The value the server replied for a part of the line (code 1 to 5), -1
  // before its reply.
  std::int64_t reply(unsigned char code) const { return m_reply[code]; }
  // The value a part of line is asked with.
  static std::int64_t Wanted(const LineSettings& line, unsigned char code);
  // The code of the first part of line whose reply is missing or holds
  // another value; 0 when every part was confirmed.
  unsigned char FirstUnconfirmed(const LineSettings& line) const;

 private:
  Answer m_answer = Answer::kNone;
  // Replies to the line's parts, by code: -1 none yet, else the value.
  std::int64_t m_reply[rfc2217::kSetControl + 1] = {-1, -1, -1, -1, -1, -1};
};

}  // namespace netport

// The Telnet protocol's framing and option talk, apart from any transport
// and from what any option means beyond Telnet itself: bytes in, data and
// events out. No sockets, no clock, no allocation beyond its buffers, so
// that any byte sequence can be fed to it alone.
//
// Decoding (the peer's bytes, in the order they came, split anyhow):
// - data bytes are handed on in order, a doubled 0xFF (IAC IAC) as one;
// - WILL, WONT, DO and DONT are answered (below) and then reported;
// - a subnegotiation (IAC SB option ... IAC SE) is reported whole, its
//   doubled 0xFF undoubled; one that IAC ends with anything but SE or IAC
//   is dropped;
// - any other command (NOP, GA, DM, ...) carries nothing and is dropped;
// - a subnegotiation longer than kMaxSubnegotiationBytes stops the decoder
//   (State::kStopped): no well-meaning server sends one, and its buffer
//   must not grow with what a hostile one sends. Nothing more is decoded
//   or answered until Reset; the owner ends the connection.
// Answers: binary and suppress-go-ahead are welcome both ways, as are the
// options our side offers; the peer's echo is declined (once); any other
// option is refused. An option already in the state asked is not answered
// again, so that two sides never loop.
// Encoding: data with 0xFF doubled, commands and subnegotiations.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>

namespace netport {

// Telnet commands and the options the codec itself knows.
namespace telnet {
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
}  // namespace telnet

// What the codec hands on; called from inside Decode, Offer and Request.
class TelnetListener {
 public:
  virtual ~TelnetListener() = default;
  // Data bytes, in order.
  virtual void OnData(const char* bytes, std::size_t n) = 0;
  // Bytes for the peer: the codec's answers and requests, in order.
  virtual void OnSend(const char* bytes, std::size_t n) = 0;
  // The peer's WILL, WONT, DO or DONT for option, once it has been answered.
  virtual void OnOption(unsigned char verb, unsigned char option) = 0;
  // A complete subnegotiation for option: the bytes between the option and
  // IAC SE.
  virtual void OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n) = 0;
};

class TelnetCodec {
 public:
  // Where the decoder stands between two bytes.
  enum class State {
    kData,        // plain data
    kCommand,     // after IAC
    kOption,      // after IAC and a verb: the option comes next
    kSubData,     // inside a subnegotiation
    kSubCommand,  // after IAC inside a subnegotiation
    kStopped,     // a subnegotiation passed its cap: nothing more is decoded
  };

  // Longest subnegotiation kept, its option byte included, in bytes: the
  // COM port option's longest reply is 5 bytes, a server's signature text
  // a few dozen.
  static constexpr std::size_t kMaxSubnegotiationBytes = 4096;

  explicit TelnetCodec(TelnetListener* listener) : m_listener(listener) { Reset(); }

  // Back to the state of a new connection: nothing said, nothing pending.
  void Reset();

  // Our side offers option (sends WILL) and takes it on as its own: the
  // peer's DO for it is welcome from now on.
  void Offer(unsigned char option);
  // Asks the peer to enable option (sends DO) and welcomes its WILL for
  // it from now on.
  void Request(unsigned char option);

  // Decodes bytes the peer sent.
  void Decode(const unsigned char* bytes, std::size_t n);

  State state() const { return m_state; }

  // Appends n data bytes to out with every 0xFF doubled.
  static void EncodeData(const unsigned char* bytes, std::size_t n, std::string* out);
  // IAC SB option body IAC SE, the body's 0xFF doubled.
  static std::string EncodeSubnegotiation(unsigned char option, const unsigned char* body,
                                          std::size_t n);

 private:
  void Step(unsigned char b);
  // Adds a byte to the subnegotiation, or stops the decoder at the cap.
  void KeepSubnegotiationByte(unsigned char b);
  void Answer(unsigned char verb, unsigned char option);
  void Send(unsigned char verb, unsigned char option);

  TelnetListener* m_listener;
  State m_state = State::kData;
  unsigned char m_verb = 0;
  std::string m_sb;  // the subnegotiation so far, its option first

  // Options our side takes on and those it has said WILL for; options the
  // peer may enable and those we have said DO for.
  std::bitset<256> m_ours, m_oursOn;
  std::bitset<256> m_theirs, m_theirsOn;
  bool m_echoDeclined = false;
};

}  // namespace netport

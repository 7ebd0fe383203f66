// The Telnet codec and the COM port options on their own, fed bytes
// directly: what a server's stream turns into however it is split, the
// answers to option talk, subnegotiation boundaries, and the requests and
// replies of the COM port option.
#include "platform/telnet_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rfc2217_options.h"

using netport::ComPortOptions;
using netport::TelnetCodec;
using netport::TelnetListener;
namespace telnet = netport::telnet;
namespace rfc2217 = netport::rfc2217;

namespace {

// Everything the codec handed on, as one readable trace: data bytes as
// they are, every other event in braces. Consecutive data is one run, so a
// trace does not depend on how the codec cut its data.
struct Recorder : TelnetListener {
  std::string trace;
  std::string sent;

  void OnData(const char* bytes, std::size_t n) override { trace.append(bytes, n); }
  void OnSend(const char* bytes, std::size_t n) override { sent.append(bytes, n); }
  void OnOption(unsigned char verb, unsigned char option) override {
    trace += "{opt " + std::to_string(verb) + " " + std::to_string(option) + "}";
  }
  void OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n) override {
    trace += "{sb " + std::to_string(option) + ":" +
             std::string(reinterpret_cast<const char*>(body), n) + "}";
  }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

void Feed(TelnetCodec& codec, const std::string& bytes) {
  codec.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

constexpr int IAC = telnet::kIac;
constexpr int SB = telnet::kSb;
constexpr int SE = telnet::kSe;
constexpr int WILL = telnet::kWill;
constexpr int WONT = telnet::kWont;
constexpr int DO = telnet::kDo;
constexpr int DONT = telnet::kDont;
constexpr int kNop = 241;
constexpr int kGoAhead = 249;

struct StreamCase {
  const char* name;
  std::string in;
  std::string trace;  // what the codec hands on
};

// A server's stream, whole and split at every point and a byte at a time:
// the same data and events come out in the same order.
TEST(TelnetCodec, AStreamDecodesTheSameHoweverItIsSplit) {
  const StreamCase cases[] = {
      {"plain data", "hello", "hello"},
      {"doubled 0xFF is one data byte", Bytes({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}),
       Bytes({'a', 0xff, 'b', 0xff, 0xff})},
      {"option talk between data", Bytes({'a', IAC, WILL, 0, 'b', IAC, DONT, 3, 'c'}),
       "a{opt 251 0}b{opt 254 3}c"},
      {"a subnegotiation, 0xFF and SE inside it",
       Bytes({'x', IAC, SB, 44, 101, IAC, IAC, SE, 7, IAC, SE, 'y'}),
       "x{sb 44:" + Bytes({101, 0xff, SE, 7}) + "}y"},
      {"an empty subnegotiation is dropped", Bytes({IAC, SB, IAC, SE, 'z'}), "z"},
      {"a subnegotiation broken off by another command is dropped",
       Bytes({IAC, SB, 44, 1, IAC, kNop, 'd'}), "d"},
      {"SE outside a subnegotiation is data, IAC SE nothing", Bytes({SE, IAC, SE, 'e'}),
       Bytes({SE, 'e'})},
      {"commands that carry nothing", Bytes({IAC, kNop, 'f', IAC, kGoAhead, IAC, 242}), "f"},
      {"two subnegotiations back to back",
       Bytes({IAC, SB, 44, 'p', IAC, SE, IAC, SB, 45, 'q', IAC, SE}), "{sb 44:p}{sb 45:q}"},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Recorder r;
      TelnetCodec codec(&r);
      Feed(codec, c.in);
      EXPECT_EQ(r.trace, c.trace) << "whole";
      EXPECT_EQ(codec.state(), TelnetCodec::State::kData);
    }
    for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
      Recorder r;
      TelnetCodec codec(&r);
      Feed(codec, c.in.substr(0, cut));
      Feed(codec, c.in.substr(cut));
      EXPECT_EQ(r.trace, c.trace) << "cut at " << cut;
    }
    Recorder r;
    TelnetCodec codec(&r);
    for (char b : c.in) Feed(codec, std::string(1, b));
    EXPECT_EQ(r.trace, c.trace) << "a byte at a time";
  }
}

// Where the decoder stands when a read ends in the middle of a sequence.
TEST(TelnetCodec, AReadThatEndsMidSequenceLeavesItsState) {
  const struct {
    std::string in;
    TelnetCodec::State state;
  } cases[] = {
      {Bytes({'a', IAC}), TelnetCodec::State::kCommand},
      {Bytes({IAC, DO}), TelnetCodec::State::kOption},
      {Bytes({IAC, SB, 44, 1}), TelnetCodec::State::kSubData},
      {Bytes({IAC, SB, 44, IAC}), TelnetCodec::State::kSubCommand},
      {Bytes({IAC, SB, 44, IAC, IAC}), TelnetCodec::State::kSubData},
  };
  for (const auto& c : cases) {
    Recorder r;
    TelnetCodec codec(&r);
    Feed(codec, c.in);
    EXPECT_EQ(codec.state(), c.state);
    EXPECT_EQ(r.trace, c.in[0] == 'a' ? "a" : "");
    codec.Reset();
    EXPECT_EQ(codec.state(), TelnetCodec::State::kData);
  }
}

// A subnegotiation is kept up to its cap and delivered; one byte more stops
// the decoder for good (until Reset): nothing after it is data or answered,
// and its buffer is let go.
TEST(TelnetCodec, ASubnegotiationPastItsCapStopsTheDecoder) {
  const std::size_t cap = TelnetCodec::kMaxSubnegotiationBytes;
  {
    Recorder r;
    TelnetCodec codec(&r);
    Feed(codec, Bytes({IAC, SB, 44}) + std::string(cap - 1, 'x') + Bytes({IAC, SE}) + "ok");
    EXPECT_EQ(r.trace, "{sb 44:" + std::string(cap - 1, 'x') + "}ok");
    EXPECT_EQ(codec.state(), TelnetCodec::State::kData);
  }
  // Doubled 0xFF counts once, as it is kept; split reads change nothing.
  for (const std::string& filler : {std::string(cap, 'x'), std::string(2 * cap, '\xff')}) {
    Recorder r;
    TelnetCodec codec(&r);
    const std::string in = Bytes({IAC, SB, 44}) + filler + Bytes({IAC, SE, IAC, DO, 99}) + "late";
    Feed(codec, in.substr(0, 100));
    Feed(codec, in.substr(100));
    EXPECT_EQ(codec.state(), TelnetCodec::State::kStopped);
    EXPECT_EQ(r.trace, "");
    EXPECT_EQ(r.sent, "");
    codec.Reset();
    Feed(codec, "again");
    EXPECT_EQ(r.trace, "again");
  }
}

struct TalkCase {
  const char* name;
  std::string in;    // the peer's option talk, after we offered option 44
  std::string sent;  // our answers
};

TEST(TelnetCodec, OptionTalkIsAnsweredOnceAndNeverLoops) {
  const TalkCase cases[] = {
      {"binary and suppress-go-ahead are welcome both ways, once",
       Bytes({IAC, DO, 0, IAC, DO, 0, IAC, WILL, 3, IAC, WILL, 3}),
       Bytes({IAC, WILL, 0, IAC, DO, 3})},
      {"an offered option the peer takes needs no answer", Bytes({IAC, DO, 44}), ""},
      {"an offered option refused, then asked for again",
       Bytes({IAC, DONT, 44, IAC, DONT, 44, IAC, DO, 44}), Bytes({IAC, WONT, 44, IAC, WILL, 44})},
      {"an unknown option is refused every time it is asked for",
       Bytes({IAC, DO, 99, IAC, DO, 99, IAC, WILL, 99, IAC, WILL, 99}),
       Bytes({IAC, WONT, 99, IAC, WONT, 99, IAC, DONT, 99, IAC, DONT, 99})},
      {"the peer's echo is declined once", Bytes({IAC, WILL, 1, IAC, WILL, 1}),
       Bytes({IAC, DONT, 1})},
      {"the peer withdraws what it had enabled, once",
       Bytes({IAC, WILL, 3, IAC, WONT, 3, IAC, WONT, 3}), Bytes({IAC, DO, 3, IAC, DONT, 3})},
      {"withdrawals of what was never on need no answer",
       Bytes({IAC, WONT, 99, IAC, DONT, 99, IAC, DONT, 3}), ""},
  };
  for (const TalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    TelnetCodec codec(&r);
    codec.Offer(44);
    EXPECT_EQ(r.sent, Bytes({IAC, WILL, 44}));
    r.sent.clear();
    Feed(codec, c.in);
    EXPECT_EQ(r.sent, c.sent);
  }
}

// The codec knows no serial options: without an offer, the COM port option
// is as unknown as any other; Reset forgets an offer.
TEST(TelnetCodec, OnlyWhatWasOfferedIsAccepted) {
  Recorder r;
  TelnetCodec codec(&r);
  Feed(codec, Bytes({IAC, DO, 44}));
  EXPECT_EQ(r.sent, Bytes({IAC, WONT, 44}));
  EXPECT_EQ(r.trace, "{opt 253 44}");
  codec.Offer(44);
  codec.Reset();
  r.sent.clear();
  Feed(codec, Bytes({IAC, DO, 44}));
  EXPECT_EQ(r.sent, Bytes({IAC, WONT, 44}));
  // Binary asked for by us: the peer's consent needs no answer.
  r.sent.clear();
  codec.Request(0);
  Feed(codec, Bytes({IAC, WILL, 0}));
  EXPECT_EQ(r.sent, Bytes({IAC, DO, 0}));
}

TEST(TelnetCodec, EncodedDataDecodesToItselfForEveryByteValue) {
  std::string data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
  data += std::string(5, '\xff');
  std::string wire;
  TelnetCodec::EncodeData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &wire);
  EXPECT_EQ(wire.size(), data.size() + 6);
  Recorder r;
  TelnetCodec codec(&r);
  Feed(codec, wire);
  EXPECT_EQ(r.trace, data);
  EXPECT_EQ(r.sent, "");

  const unsigned char body[] = {1, 0xff, 2};
  EXPECT_EQ(TelnetCodec::EncodeSubnegotiation(44, body, sizeof body),
            Bytes({IAC, SB, 44, 1, IAC, IAC, 2, IAC, SE}));
}

// ---- The COM port option ------------------------------------------------------

std::string Sub(std::initializer_list<int> body) {
  return Bytes({IAC, SB, 44}) + Bytes(body) + Bytes({IAC, SE});
}

TEST(ComPortOptions, TheLineIsAskedPartByPartAndPurgesByTheirCode) {
  netport::LineSettings line;
  ComPortOptions options;
  EXPECT_EQ(options.RequestLine(line), Sub({1, 0x00, 0x01, 0xc2, 0x00}) + Sub({2, 8}) +
                                           Sub({3, 1}) + Sub({4, 1}) + Sub({5, 1}));
  // A baud rate with a 0xFF byte goes doubled.
  line.baud = 0x0001ffff;
  line.dataBits = 7;
  line.parity = netport::Parity::kEven;
  line.stopBits = netport::StopBits::kTwo;
  line.flow = netport::FlowControl::kHardware;
  EXPECT_EQ(options.RequestLine(line), Sub({1, 0x00, 0x01, IAC, IAC, IAC, IAC}) + Sub({2, 7}) +
                                           Sub({3, 3}) + Sub({4, 2}) + Sub({5, 3}));
  EXPECT_EQ(ComPortOptions::PurgeReceiveRequest(), Sub({12, 1}));
}

struct ReplyCase {
  const char* name;
  unsigned char option;
  std::string body;
  ComPortOptions::Reply reply;
};

TEST(ComPortOptions, RepliesAreToldApartByTheirCode) {
  using Reply = ComPortOptions::Reply;
  const ReplyCase cases[] = {
      {"baud rate", 44, Bytes({101, 0, 1, 0xc2, 0}), Reply::kSetting},
      {"flow control", 44, Bytes({105, 1}), Reply::kSetting},
      {"a setting's code without a value", 44, Bytes({102}), Reply::kOther},
      {"purge acknowledged", 44, Bytes({112, 1}), Reply::kPurge},
      {"purge acknowledged without a value", 44, Bytes({112}), Reply::kPurge},
      {"a request's code, not a reply's", 44, Bytes({1, 0, 0, 0x25, 0x80}), Reply::kOther},
      {"a reply we never asked for", 44, Bytes({110, 1}), Reply::kOther},
      {"another option", 45, Bytes({101, 0, 1, 0xc2, 0}), Reply::kOther},
      {"nothing", 44, "", Reply::kOther},
      // The server's signature: a text of any length under code 100, no
      // reply to anything asked.
      {"signature", 44, Bytes({100}) + "ser2net 4.3.11 port 2000 rfc2217", Reply::kOther},
      {"a baud rate too short for its four bytes", 44, Bytes({101, 0, 1, 0xc2}), Reply::kOther},
      {"a code below the replies'", 44, Bytes({99, 1}), Reply::kOther},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPortOptions options;
    EXPECT_EQ(options.OnSubnegotiation(
                  c.option, reinterpret_cast<const unsigned char*>(c.body.data()), c.body.size()),
              c.reply);
  }
}

// A reply's value is read with its own code's length, whatever follows it:
// a long reply neither shifts past the value's width nor goes unconfirmed.
TEST(ComPortOptions, EachReplyIsReadWithItsOwnLength) {
  const struct {
    const char* name;
    std::string body;
    unsigned char code;
    std::int64_t value;
  } cases[] = {
      {"baud rate", Bytes({101, 0, 1, 0xc2, 0}), rfc2217::kSetBaudRate, 115200},
      {"baud rate, bytes behind it", Bytes({101, 0, 1, 0xc2, 0, 0xff, 0xff, 0xff, 0xff, 7}),
       rfc2217::kSetBaudRate, 115200},
      {"the largest baud rate", Bytes({101, 0xff, 0xff, 0xff, 0xff}), rfc2217::kSetBaudRate,
       0xffffffffLL},
      {"nine-byte stop bits", Bytes({104, 1, 0, 0, 0, 0, 0, 0, 0, 0}), rfc2217::kSetStopSize, 1},
      {"flow control, 0xFF behind it", Bytes({105, 1, 0xff, 0xff}), rfc2217::kSetControl, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPortOptions options;
    EXPECT_EQ(options.OnSubnegotiation(44, reinterpret_cast<const unsigned char*>(c.body.data()),
                                       c.body.size()),
              ComPortOptions::Reply::kSetting);
    EXPECT_EQ(options.reply(c.code), c.value);
  }
  // A long text under an unknown code changes no reply.
  ComPortOptions options;
  const std::string text = Bytes({100}) + std::string(40, '\xff');
  options.OnSubnegotiation(44, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  for (unsigned char code = rfc2217::kSetBaudRate; code <= rfc2217::kSetControl; ++code) {
    EXPECT_EQ(options.reply(code), -1);
  }
}

TEST(ComPortOptions, TheLineIsSetWhenEveryPartIsConfirmedAsAsked) {
  const netport::LineSettings line;
  ComPortOptions options;
  options.RequestLine(line);
  auto reply = [&options](std::initializer_list<int> body) {
    const std::string b = Bytes(body);
    options.OnSubnegotiation(44, reinterpret_cast<const unsigned char*>(b.data()), b.size());
  };
  EXPECT_FALSE(options.SettingsDone());
  EXPECT_EQ(options.FirstUnconfirmed(line), rfc2217::kSetBaudRate);
  reply({101, 0, 0, 0x25, 0x80});  // 9600
  reply({102, 8});
  reply({104, 1});
  reply({105, 1});
  EXPECT_FALSE(options.SettingsDone());
  EXPECT_EQ(options.reply(rfc2217::kSetBaudRate), 9600);
  EXPECT_EQ(options.reply(rfc2217::kSetParity), -1);
  reply({103, 1});
  EXPECT_TRUE(options.SettingsDone());
  EXPECT_EQ(options.FirstUnconfirmed(line), rfc2217::kSetBaudRate);
  reply({101, 0, 1, 0xc2, 0});
  EXPECT_EQ(options.FirstUnconfirmed(line), 0);
  // A new request forgets the old replies.
  options.RequestLine(line);
  EXPECT_FALSE(options.SettingsDone());

  EXPECT_EQ(options.answer(), ComPortOptions::Answer::kNone);
  options.OnOption(telnet::kDo, 0);
  EXPECT_EQ(options.answer(), ComPortOptions::Answer::kNone);
  options.OnOption(telnet::kDo, 44);
  EXPECT_EQ(options.answer(), ComPortOptions::Answer::kAccepted);
  options.OnOption(telnet::kDont, 44);
  EXPECT_EQ(options.answer(), ComPortOptions::Answer::kRefused);
}

}  // namespace

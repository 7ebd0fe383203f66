// A serial device server's bytes as the network port takes them on an
// rfc2217 port: the Telnet codec, its answers and subnegotiations handed to
// the COM port options, fed in pieces. The first input byte cuts the rest
// into pieces of that many bytes (0: one piece), as reads would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rfc2217_options.h"
#include "platform/telnet_codec.h"

namespace {

using netport::ComPortOptions;
using netport::TelnetCodec;

struct Peer : netport::TelnetListener {
  ComPortOptions options;
  std::size_t data = 0;
  std::size_t sent = 0;
  void OnData(const char*, std::size_t n) override { data += n; }
  void OnSend(const char*, std::size_t n) override { sent += n; }
  void OnOption(unsigned char verb, unsigned char option) override {
    options.OnOption(verb, option);
  }
  void OnSubnegotiation(unsigned char option, const unsigned char* body, std::size_t n) override {
    // The codec never hands on more than its cap.
    if (n + 1 > TelnetCodec::kMaxSubnegotiationBytes) std::abort();
    options.OnSubnegotiation(option, body, n);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  Peer peer;
  TelnetCodec codec(&peer);
  codec.Offer(netport::rfc2217::kOptComPort);
  codec.Request(netport::telnet::kOptBinary);
  peer.options.RequestLine(netport::LineSettings());
  const std::size_t piece = bytes[0] == 0 ? size : bytes[0];
  for (std::size_t at = 1; at < size; at += piece) {
    codec.Decode(bytes + at, std::min(piece, size - at));
  }
  // Data never grows, answers stay within three bytes per command byte.
  if (peer.data > size || peer.sent > 3 * size + 12) std::abort();
  peer.options.SettingsDone();
  peer.options.FirstUnconfirmed(netport::LineSettings());
  return 0;
}

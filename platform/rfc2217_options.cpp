#include "rfc2217_options.h"

#include <algorithm>
#include <iterator>

#include "telnet_codec.h"

namespace netport {

using namespace rfc2217;

bool LineCanBeAsked(const LineSettings& line) {
  return line.baud != 0 && line.dataBits >= 5 && line.dataBits <= 8;
}

const char* rfc2217::SettingName(unsigned char code) {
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

std::size_t rfc2217::ValueBytes(unsigned char code) {
  return code == kSetBaudRate ? kBaudValueBytes : 1;
}

void ComPortOptions::Reset() {
  m_answer = Answer::kNone;
  std::fill(std::begin(m_reply), std::end(m_reply), -1);
}

std::string ComPortOptions::PurgeReceiveRequest() {
  const unsigned char body[] = {kPurgeData, kPurgeReceive};
  return TelnetCodec::EncodeSubnegotiation(kOptComPort, body, sizeof body);
}

std::int64_t ComPortOptions::Wanted(const LineSettings& line, unsigned char code) {
  switch (code) {
    case kSetBaudRate:
      return line.baud;
    case kSetDataSize:
      return line.dataBits;
    case kSetParity:
      return static_cast<std::int64_t>(line.parity);
    case kSetStopSize:
      return static_cast<std::int64_t>(line.stopBits);
    case kSetControl:
      return static_cast<std::int64_t>(line.flow);
  }
  return 0;
}

std::string ComPortOptions::RequestLine(const LineSettings& line) {
  std::fill(std::begin(m_reply), std::end(m_reply), -1);
  // The baud rate goes as four bytes, most significant first; every other
  // part as one.
  const unsigned char baud[] = {kSetBaudRate, static_cast<unsigned char>(line.baud >> 24),
                                static_cast<unsigned char>(line.baud >> 16),
                                static_cast<unsigned char>(line.baud >> 8),
                                static_cast<unsigned char>(line.baud)};
  std::string out = TelnetCodec::EncodeSubnegotiation(kOptComPort, baud, sizeof baud);
  for (unsigned char code = kSetDataSize; code <= kSetControl; ++code) {
    const unsigned char body[] = {code, static_cast<unsigned char>(Wanted(line, code))};
    out += TelnetCodec::EncodeSubnegotiation(kOptComPort, body, sizeof body);
  }
  return out;
}

void ComPortOptions::OnOption(unsigned char verb, unsigned char option) {
  if (option != kOptComPort) return;
  if (verb == telnet::kDo) m_answer = Answer::kAccepted;
  if (verb == telnet::kDont) m_answer = Answer::kRefused;
}

ComPortOptions::Reply ComPortOptions::OnSubnegotiation(unsigned char option,
                                                       const unsigned char* body, std::size_t n) {
  if (option != kOptComPort || n < 1 || body[0] < kServerOffset) return Reply::kOther;
  // Each reply is read by its code, with that code's own value length;
  // bytes past it are ignored, a reply too short for its value and a code
  // we never ask for are not replies at all.
  const unsigned char code = static_cast<unsigned char>(body[0] - kServerOffset);
  const unsigned char* value = body + 1;
  const std::size_t have = n - 1;
  if (code == kPurgeData) return Reply::kPurge;
  if (code < kSetBaudRate || code > kSetControl) return Reply::kOther;
  const std::size_t length = ValueBytes(code);
  if (have < length) return Reply::kOther;
  std::int64_t read = 0;
  for (std::size_t i = 0; i < length; ++i) read = (read << 8) | value[i];
  m_reply[code] = read;
  return Reply::kSetting;
}

bool ComPortOptions::SettingsDone() const {
  for (unsigned char code = kSetBaudRate; code <= kSetControl; ++code) {
    if (m_reply[code] < 0) return false;
  }
  return true;
}

unsigned char ComPortOptions::FirstUnconfirmed(const LineSettings& line) const {
  for (unsigned char code = kSetBaudRate; code <= kSetControl; ++code) {
    if (m_reply[code] != Wanted(line, code)) return code;
  }
  return 0;
}

}  // namespace netport

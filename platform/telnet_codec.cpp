#include "telnet_codec.h"

#include <cstring>

namespace netport {

using namespace telnet;

void TelnetCodec::Reset() {
  m_state = State::kData;
  m_verb = 0;
  m_sb.clear();
  m_ours.reset();
  m_theirs.reset();
  for (unsigned char option : {kOptBinary, kOptSga}) {
    m_ours.set(option);
    m_theirs.set(option);
  }
  m_oursOn.reset();
  m_theirsOn.reset();
  m_echoDeclined = false;
}

void TelnetCodec::Offer(unsigned char option) {
  m_ours.set(option);
  m_oursOn.set(option);
  Send(kWill, option);
}

void TelnetCodec::Request(unsigned char option) {
  m_theirs.set(option);
  m_theirsOn.set(option);
  Send(kDo, option);
}

void TelnetCodec::Decode(const unsigned char* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n && m_state != State::kStopped) {
    if (m_state != State::kData) {
      Step(bytes[i++]);
      continue;
    }
    // A run of plain data goes on in one piece, up to the next IAC.
    const void* iac = std::memchr(bytes + i, kIac, n - i);
    const std::size_t end =
        iac ? static_cast<std::size_t>(static_cast<const unsigned char*>(iac) - bytes) : n;
    if (end > i) m_listener->OnData(reinterpret_cast<const char*>(bytes + i), end - i);
    i = end;
    if (i < n) {
      m_state = State::kCommand;
      ++i;
    }
  }
}

void TelnetCodec::Step(unsigned char b) {
  switch (m_state) {
    case State::kData:
    case State::kStopped:
      break;
    case State::kCommand:
      if (b == kIac) {
        m_state = State::kData;
        m_listener->OnData("\xff", 1);  // a doubled 0xFF is one data byte
      } else if (b >= kWill && b <= kDont) {
        m_verb = b;
        m_state = State::kOption;
      } else if (b == kSb) {
        m_sb.clear();
        m_state = State::kSubData;
      } else {
        m_state = State::kData;  // NOP, GA, DM and the like carry nothing
      }
      break;
    case State::kOption:
      m_state = State::kData;
      Answer(m_verb, b);
      m_listener->OnOption(m_verb, b);
      break;
    case State::kSubData:
      if (b == kIac) {
        m_state = State::kSubCommand;
      } else {
        KeepSubnegotiationByte(b);
      }
      break;
    case State::kSubCommand:
      if (b == kIac) {
        m_state = State::kSubData;
        KeepSubnegotiationByte(b);
      } else {
        m_state = State::kData;
        if (b == kSe && !m_sb.empty()) {
          const auto* sb = reinterpret_cast<const unsigned char*>(m_sb.data());
          m_listener->OnSubnegotiation(sb[0], sb + 1, m_sb.size() - 1);
        }
      }
      break;
  }
}

void TelnetCodec::KeepSubnegotiationByte(unsigned char b) {
  if (m_sb.size() >= kMaxSubnegotiationBytes) {
    m_state = State::kStopped;
    std::string().swap(m_sb);
    return;
  }
  m_sb.push_back(static_cast<char>(b));
}

void TelnetCodec::Answer(unsigned char verb, unsigned char option) {
  switch (verb) {
    case kDo:
      if (!m_ours[option]) {
        Send(kWont, option);
      } else if (!m_oursOn[option]) {
        m_oursOn.set(option);
        Send(kWill, option);
      }
      break;
    case kWill:
      if (!m_theirs[option]) {
        if (option != kOptEcho || !m_echoDeclined) Send(kDont, option);
        if (option == kOptEcho) m_echoDeclined = true;
      } else if (!m_theirsOn[option]) {
        m_theirsOn.set(option);
        Send(kDo, option);
      }
      break;
    case kDont:
      if (m_ours[option] && m_oursOn[option]) {
        m_oursOn.reset(option);
        Send(kWont, option);
      }
      break;
    case kWont:
      if (m_theirs[option] && m_theirsOn[option]) {
        m_theirsOn.reset(option);
        Send(kDont, option);
      }
      break;
  }
}

void TelnetCodec::Send(unsigned char verb, unsigned char option) {
  const char bytes[] = {static_cast<char>(kIac), static_cast<char>(verb),
                        static_cast<char>(option)};
  m_listener->OnSend(bytes, sizeof bytes);
}

void TelnetCodec::EncodeData(const unsigned char* bytes, std::size_t n, std::string* out) {
  out->reserve(out->size() + n + n / 8);
  for (std::size_t i = 0; i < n; ++i) {
    out->push_back(static_cast<char>(bytes[i]));
    if (bytes[i] == kIac) out->push_back(static_cast<char>(kIac));
  }
}

std::string TelnetCodec::EncodeSubnegotiation(unsigned char option, const unsigned char* body,
                                              std::size_t n) {
  std::string out = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
  EncodeData(body, n, &out);
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
  return out;
}

}  // namespace netport

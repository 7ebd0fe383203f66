/*
 * Splits a port URL into scheme, host and port, and joins host and port again for messages.
 * ParseUrl cuts off the scheme, then the host, then checks the port digit by digit, stopping at
 * the first part that does not fit. LooksLikeUrl uses the same prefix test, so both know the same
 * schemes.
 */
#include "net_url.h"

#include <cctype>
#include <cstring>

namespace netport {
namespace {

// Only text is folded, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeUrl(const char* name) {
  if (name == nullptr) return false;
  const std::string text(name);
  return StartsWithNoCase(text, "rfc2217://") || StartsWithNoCase(text, "socket://");
}

bool ParseUrl(const std::string& text, Url* url, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  // Filled here and copied to *url only at the end, so a refused text leaves the caller's Url
  // unchanged.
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
  // For "[::1]:4000" the bracket closes at index 4, the host is "::1" and the port text starts at
  // index 6.
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return fail("an IPv6 address without its closing ']'");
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
    // The first colon ends the host, so an unbracketed "::1:4000" gives an empty host and is
    // refused below.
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
  // Five digits keep the sum below at 99999 or less, so it cannot overflow; "00080" passes as 80.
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

std::string HostPort(const Url& url) {
  // ParseUrl lets a colon into the host only from brackets, so a colon marks IPv6.
  const bool v6 = url.host.find(':') != std::string::npos;
  return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

}  // namespace netport

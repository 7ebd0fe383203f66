// The names of network serial ports: two kinds, each a URL.
//   rfc2217://HOST:PORT   Telnet with the COM Port Control option (RFC 2217):
//                         the line settings travel to the server's device;
//   socket://HOST:PORT    a raw TCP stream: bytes only, the server's own
//                         settings for its device apply.
// HOST is a name, an IPv4 address or an IPv6 address in brackets
// ([::1]); PORT is a number from 1 to 65535. Nothing else is accepted (no
// path, no options, no user), so a typing error fails to open instead of
// reaching some other port. Pure text: nothing here looks a name up.
#pragma once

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

// "HOST:PORT" as a message names the server, an IPv6 address in brackets.
std::string HostPort(const Url& url);

}  // namespace netport

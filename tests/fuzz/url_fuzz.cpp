// A port name as the operator or a settings file gives it: the URL parser.
// A name it accepts prints back (scheme and HostPort) to the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  netport::Url url;
  std::string why;
  netport::LooksLikeUrl(text.c_str());
  if (!netport::ParseUrl(text, &url, &why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string again =
      std::string(url.scheme == netport::Scheme::kRfc2217 ? "rfc2217://" : "socket://") +
      netport::HostPort(url);
  netport::Url reparsed;
  if (!netport::ParseUrl(again, &reparsed, &why) || reparsed.host != url.host ||
      reparsed.port != url.port || reparsed.scheme != url.scheme || url.port == 0) {
    std::abort();
  }
  return 0;
}

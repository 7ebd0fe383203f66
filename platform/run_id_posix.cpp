#include <errno.h>
#include <sys/random.h>

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "run_id.h"

namespace {

constexpr size_t kUuidBytes = 16;
// The text form: 36 characters, dashes before the 5th, 7th, 9th and 11th
// byte.
constexpr size_t kUuidTextChars = 36;
constexpr size_t kDashes[] = {8, 13, 18, 23};

bool IsDash(size_t at) {
  for (size_t dash : kDashes) {
    if (at == dash) return true;
  }
  return false;
}

}  // namespace

std::string NewUuid() {
  std::uint8_t b[kUuidBytes];
  size_t got = 0;
  while (got < kUuidBytes) {
    const ssize_t n = ::getrandom(b + got, kUuidBytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);  // version 4: random
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
  char text[kUuidTextChars + 1];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

bool IsUuid(const std::string& text) {
  if (text.size() != kUuidTextChars) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDash(i) ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

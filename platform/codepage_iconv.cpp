#include <errno.h>
#include <iconv.h>

#include <cstddef>

#include "codepage.h"
#include "cstring.h"

namespace {

constexpr char kUnconvertible = '?';
// Output room added whenever iconv runs out of it, in bytes.
constexpr size_t kOutputStep = 256;

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
 public:
  // Tries the code page's two names, "CP936" and "GBK", in that order.
  Converter(const char* to, const char* from, const char* toAlias, const char* fromAlias) {
    m_cd = iconv_open(to, from);
    if (!Ok()) m_cd = iconv_open(toAlias, fromAlias);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (Ok()) iconv_close(m_cd);
  }
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

bool AllAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Bytes that one undecodable GBK character takes at the start of p: a lead
// byte with a valid trail byte is a (unmapped) character of two bytes;
// anything else is one stray byte.
size_t GbkSkip(const unsigned char* p, size_t left) {
  if (left >= 2 && IsGbkLeadByte(p[0]) && IsGbkTrailByte(p[1])) return 2;
  return 1;
}

// Bytes that one undecodable UTF-8 character takes at the start of p: the
// lead byte and the continuation bytes that belong to it, so that a character
// GBK lacks, and one cut short, each give one '?'; a byte that opens no
// sequence is skipped alone.
size_t Utf8Skip(const unsigned char* p, size_t left) {
  size_t len = 1;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    len = 2;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    len = 3;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    len = 4;
  }
  size_t n = 1;
  while (n < len && n < left && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}

std::string Convert(const Converter& conv, const std::string& in,
                    size_t (*skip)(const unsigned char*, size_t)) {
  if (AllAscii(in)) return in;
  if (!conv.Ok()) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (size_t i = 0; i < in.size();) {
      if (p[i] < 0x80) {
        out += static_cast<char>(p[i]);
        ++i;
      } else {
        out += kUnconvertible;
        i += skip(p + i, in.size() - i);
      }
    }
    return out;
  }

  iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
  std::string out(in.size() * 2 + kOutputStep, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t used = 0;
  while (srcLeft > 0) {
    char* dst = &out[used];
    size_t dstLeft = out.size() - used;
    const size_t rc = iconv(conv.Get(), &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() + srcLeft * 2 + kOutputStep);
      continue;
    }
    // EILSEQ (invalid or unmapped) or EINVAL (cut short at the end): one '?'
    // for the character, then carry on with the rest of the string.
    if (used == out.size()) out.resize(out.size() + kOutputStep);
    out[used++] = kUnconvertible;
    const size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
    src += n;
    srcLeft -= n;
    iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
  thread_local Converter conv("UTF-8", "CP936", "UTF-8", "GBK");
  return Convert(conv, gbk, GbkSkip);
}

std::string Utf8ToGbk(const std::string& utf8) {
  thread_local Converter conv("CP936", "UTF-8", "GBK", "UTF-8");
  return Convert(conv, utf8, Utf8Skip);
}

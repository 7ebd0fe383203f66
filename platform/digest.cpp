/*
 * Hashes bytes with Qt's SHA-256 and gives the digest as hexadecimal text. A file goes through the
 * hash piece by piece, so memory use does not grow with its size, and *hex and *bytes are set only
 * on success.
 */
#include "platform/digest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <cctype>
#include <vector>

#include "platform/file.h"

namespace {

// Bytes read from a file at a time.
constexpr UINT kReadBytes = 65536;
constexpr size_t kSha256Digits = 64;

std::string Hex(const QByteArray& digest) { return digest.toHex().toStdString(); }

}  // namespace

std::string Sha256Hex(const void* data, size_t n) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(n)));
  return Hex(hash.result());
}

bool Sha256File(const CString& path, std::string* hex, long long* bytes, std::string* error) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) {
    *error = file.LastError();
    return false;
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> buffer(kReadBytes);
  long long total = 0;
  for (;;) {
    // Read fills the buffer unless the file ends or fails: 150000 bytes arrive as 65536, 65536 and
    // 18928, then 0.
    const UINT n = file.Read(buffer.data(), kReadBytes);
    if (n == 0) break;
    hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(n)));
    total += n;
  }
  // A read that stopped short of the length is a failed read.
  const LONG length = file.GetLength();
  // Read returns 0 for an error as well as at the end, so errno has to tell them apart. A length
  // of -1 skips the comparison.
  if (file.LastErrno() != 0 || (length >= 0 && total != length)) {
    *error = file.LastErrno() != 0 ? file.LastError() : std::string("the file changed while read");
    return false;
  }
  *hex = Hex(hash.result());
  *bytes = total;
  return true;
}

std::string ShortSha256(const std::string& hex) { return hex.substr(0, kShortSha256Digits); }

bool IsSha256Hex(const std::string& text) {
  if (text.size() != kSha256Digits) return false;
  for (const char c : text) {
    // The cast matters: a negative char passed to isxdigit is undefined behaviour.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

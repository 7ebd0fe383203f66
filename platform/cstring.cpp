/*
 * Builds, cuts, searches and formats byte strings held in one std::string. Indexes and counts are
 * byte offsets, so the cutting methods can split a double-byte character, while searching,
 * reversing and upper-casing advance by GbkCharLen from the first byte. Null text pointers count
 * as empty text, except that searching for one finds nothing. Writing through a raw buffer pointer
 * changes the length first, and ReleaseBuffer settles it afterwards.
 */
#include "cstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

CString::CString(const char* psz) : m_s(psz ? psz : "") {}

// Copies exactly nLength bytes without stopping at a zero, so pch must have that many readable.
CString::CString(const char* pch, int nLength) {
  if (pch && nLength > 0) m_s.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) {
  if (nRepeat > 0) m_s.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(const char* psz) {
  m_s = psz ? psz : "";
  return *this;
}

CString& CString::operator+=(const CString& s) {
  m_s += s.m_s;
  return *this;
}

CString& CString::operator+=(const char* psz) {
  if (psz) m_s += psz;
  return *this;
}

CString& CString::operator+=(char ch) {
  m_s += ch;
  return *this;
}

CString CString::Left(int nCount) const {
  nCount = Clamp(nCount, 0, GetLength());
  return CString(m_s.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
  // The start is clamped first because it sets the limit for the count, and substr throws for a
  // start past the end. On "abcde", Mid(3, 10) becomes start 3, count 2 and gives "de".
  nFirst = Clamp(nFirst, 0, GetLength());
  nCount = Clamp(nCount, 0, GetLength() - nFirst);
  return CString(m_s.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
  nCount = Clamp(nCount, 0, GetLength());
  return CString(m_s.substr(m_s.size() - static_cast<size_t>(nCount)));
}

int CString::Find(char ch, int nStart) const {
  if (nStart < 0) nStart = 0;
  // The walk starts at 0 even when nStart is larger: only from the beginning is it known which
  // bytes are trail bytes.
  for (size_t i = 0; i < m_s.size(); i += GbkCharLen(m_s, i)) {
    if (static_cast<int>(i) >= nStart && m_s[i] == ch) return static_cast<int>(i);
  }
  return -1;
}

int CString::Find(const char* pszSub, int nStart) const {
  if (!pszSub) return -1;
  const size_t n = std::strlen(pszSub);
  if (nStart < 0) nStart = 0;
  for (size_t i = 0; i < m_s.size(); i += GbkCharLen(m_s, i)) {
    if (static_cast<int>(i) >= nStart && m_s.compare(i, n, pszSub) == 0) return static_cast<int>(i);
  }
  // The loop stops before the end position, where an empty search text still matches: "ab" with
  // nStart 2 gives 2.
  if (n == 0 && static_cast<size_t>(nStart) <= m_s.size()) return nStart;
  return -1;
}

int CString::ReverseFind(char ch) const {
  int found = -1;
  // Scans forward and keeps the last hit, since a byte met from the end can't be told from a trail
  // byte.
  for (size_t i = 0; i < m_s.size(); i += GbkCharLen(m_s, i)) {
    if (m_s[i] == ch) found = static_cast<int>(i);
  }
  return found;
}

CString& CString::MakeReverse() {
  std::string out(m_s.size(), '\0');
  size_t end = m_s.size();
  for (size_t i = 0; i < m_s.size();) {
    const size_t len = GbkCharLen(m_s, i);
    // Fills out from the back, one whole character at a time: 'a', 0x81 0x40, 'b' becomes 'b',
    // 0x81 0x40, 'a'.
    end -= len;
    out.replace(end, len, m_s, i, len);
    i += len;
  }
  m_s.swap(out);
  return *this;
}

CString& CString::MakeUpper() {
  // Trail bytes may lie in 'a'..'z'; stepping over them keeps those characters intact.
  for (size_t i = 0; i < m_s.size(); i += GbkCharLen(m_s, i)) {
    if (m_s[i] >= 'a' && m_s[i] <= 'z') m_s[i] = static_cast<char>(m_s[i] - 'a' + 'A');
  }
  return *this;
}

void CString::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and args stays fresh for
  // the second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  if (n < 0) {
    m_s.clear();
    return;
  }
  // Formatting into a separate buffer lets an argument point at this string's own text; the extra
  // byte holds the terminating zero.
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), pszFormat, args);
  m_s.assign(buf.data(), static_cast<size_t>(n));
}

char* CString::GetBuffer(int nMinBufLength) {
  // Growing also raises GetLength(), padding included, until ReleaseBuffer trims it.
  if (nMinBufLength > GetLength()) m_s.resize(static_cast<size_t>(nMinBufLength), '\0');
  return &m_s[0];
}

char* CString::GetBufferSetLength(int nNewLength) {
  m_s.resize(static_cast<size_t>(std::max(nNewLength, 0)), '\0');
  return &m_s[0];
}

void CString::ReleaseBuffer(int nNewLength) {
  if (nNewLength < 0) {
    m_s.resize(std::strlen(m_s.c_str()));
  } else {
    // Can only shorten: a length beyond the current one is cut to it.
    m_s.resize(static_cast<size_t>(std::min(nNewLength, GetLength())));
  }
}

// Stops at the first zero byte, whereas the == operators compare the CString's full length.
int CString::Compare(const char* psz) const { return std::strcmp(m_s.c_str(), psz ? psz : ""); }

CString operator+(const CString& a, const CString& b) { return CString(a.str() + b.str()); }
CString operator+(const CString& a, const char* b) { return CString(a.str() + (b ? b : "")); }
CString operator+(const char* a, const CString& b) { return CString(std::string(a ? a : "") + b.str()); }
CString operator+(const CString& a, char b) { return CString(a.str() + b); }
bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, const char* b) { return a.str() == (b ? b : ""); }
bool operator==(const char* a, const CString& b) { return b == a; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }

// CString: a byte string in the ANSI code page (GBK, code page 936), as the
// program's texts and paths are held. The length counts bytes, not
// characters. Searches (Find, ReverseFind) and MakeReverse step through the
// text character by character: a GBK lead byte (0x81..0xFE) and the byte
// after it form one unit, so a trail byte that equals '\\' or '.' is never
// found as a separator. A string may hold zero bytes only through
// GetBuffer/ReleaseBuffer with an explicit length; the C-string view ends at
// the first zero, as on the original platform.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "wintypes.h"

class CString {
 public:
  CString() = default;
  CString(const char* psz);                  // NOLINT: implicit, like the platform's
  CString(const char* pch, int nLength);
  CString(char ch, int nRepeat = 1);
  CString(const std::string& s) : m_s(s) {}  // NOLINT

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  const char* GetString() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); }  // NOLINT
  char GetAt(int nIndex) const { return m_s[static_cast<size_t>(nIndex)]; }
  char operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, char ch) { m_s[static_cast<size_t>(nIndex)] = ch; }
  const std::string& str() const { return m_s; }

  CString& operator=(const char* psz);
  CString& operator+=(const CString& s);
  CString& operator+=(const char* psz);
  CString& operator+=(char ch);

  // Substrings; counts are clamped to the string as the platform does.
  CString Left(int nCount) const;
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Right(int nCount) const;

  // Character-aware searches: the index of the first (last) match that
  // starts on a character boundary, or -1.
  int Find(char ch, int nStart = 0) const;
  int Find(const char* pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;

  // Reverses the characters; a double-byte character keeps its byte order.
  CString& MakeReverse();
  CString& MakeUpper();  // ASCII letters only; double-byte characters untouched

  // printf-style formatting into this string.
  void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* pszFormat, va_list args);

  // Direct access to the buffer: at least nMinBufLength bytes plus a zero.
  // ReleaseBuffer(-1) takes the length up to the first zero byte.
  char* GetBuffer(int nMinBufLength);
  char* GetBuffer() { return GetBuffer(0); }
  char* GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);

  // Loads a text of the string table; FALSE and an empty string when the id
  // has no text.
  BOOL LoadString(UINT nID);

  int Compare(const char* psz) const;

 private:
  std::string m_s;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator<(const CString& a, const CString& b);

// Value of a hexadecimal digit in either case, or -1 for any other byte
// (nothing of 0x80 and above passes for a digit).
inline int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for a byte that opens a double-byte character in GBK.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// True for a byte that can close a double-byte character in GBK.
inline bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Bytes of the character that starts at s[i], as the text is stepped through
// everywhere: 2 for a lead byte followed by any byte, else 1.
inline std::size_t GbkCharLen(const std::string& s, std::size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The same for the character at p in a zero-terminated text.
inline std::size_t GbkCharLen(const char* p) {
  return IsGbkLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

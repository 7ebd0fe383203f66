// CString: byte strings in GBK with character-aware searches. Narrow
// literals in this file are GBK. "運" (DF 5C) and "錦" (E5 5C) end in the
// byte of '\\'; "癮" (B0 61) and "癆" (B0 41) end in the bytes of 'a' and 'A'.
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "C:\運\錦.txt": C : \ DF 5C \ E5 5C . t x t
const char kPath[] = "C:\\運\\錦.txt";

}  // namespace

// Exercises CString through its public calls, mostly with tables whose rows hold the result beside
// the expected value. Searching, reversing and upper-casing have to step over whole GBK
// characters, while lengths, positions and buffer access count bytes. This first test guards the
// others: if the literals were compiled in another character set, the trail bytes that look like
// '\\', 'a' and 'A' would be gone and the later tests would no longer test what they are meant to.
TEST(CString, TheTestTextsAreTheBytesTheyClaim) {
  EXPECT_EQ(std::string("運錦癮癆"), "\xDF\x5C\xE5\x5C\xB0\x61\xB0\x41");
  EXPECT_EQ(std::string(kPath), "C:\\\xDF\x5C\\\xE5\x5C.txt");
}

TEST(CString, SearchesNeverMatchATrailByte) {
  const CString path(kPath);
  struct Case {
    const char* what;
    int got;
    int want;
  };
  // Positions are byte offsets: the separators stand at 2 and 5, the two double-byte characters at
  // 3 and 6, the dot at 8. A search from 4 begins on the 5C inside the first character and must
  // still answer 5, not 4. The same 5C at 7, followed by the dot, must not match as a substring
  // either.
  const Case cases[] = {
      {"first separator", path.Find('\\'), 2},
      {"separator after the drive", path.Find('\\', 3), 5},
      {"start on a trail byte", path.Find('\\', 4), 5},
      {"no separator after the last", path.Find('\\', 6), -1},
      {"last separator", path.ReverseFind('\\'), 5},
      {"extension dot", path.ReverseFind('.'), 8},
      {"substring", path.Find(".txt"), 8},
      {"double-byte substring", path.Find("錦"), 6},
      {"trail byte and dot are no substring", path.Find("\x5C."), -1},
      {"substring from a start", path.Find("\\", 3), 5},
      {"start beyond the end", path.Find('t', 100), -1},
      {"negative start", path.Find('C', -5), 0},
      {"absent character", path.Find('/'), -1},
      {"empty substring", path.Find(""), 0},
      {"null substring", path.Find(static_cast<const char*>(nullptr)), -1},
      {"only double-byte characters", CString("運錦").ReverseFind('\\'), -1},
      {"trail 'a' is no letter", CString("癮a").Find('a'), 2},
      {"trail 'A' is no letter", CString("癆").ReverseFind('A'), -1},
      {"lone lead byte at the end", CString("ab\xDF").ReverseFind('\xDF'), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(CString, ReverseAndUpperKeepDoubleByteCharacters) {
  struct Case {
    const char* in;
    const char* reversed;
    const char* upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"abc", "cba", "ABC"},
      {"a運b", "b運a", "A運B"},
      {"\\運", "運\\", "\\運"},
      {"癮a癆", "癆a癮", "癮A癆"},
      {kPath, "txt.錦\\運\\:C", "C:\\運\\錦.TXT"},
      {"x\xDF", "\xDFx", "X\xDF"},  // a lone lead byte counts as one character
  };
  for (const Case& c : cases) {
    // Each operation gets its own copy because both change the string in place. Reversing byte by
    // byte would turn DF 5C into 5C DF, and upper-casing byte by byte would turn B0 61 into B0 41,
    // which is a different character.
    CString r(c.in);
    r.MakeReverse();
    EXPECT_EQ(r, c.reversed) << c.in;
    CString u(c.in);
    u.MakeUpper();
    EXPECT_EQ(u, c.upper) << c.in;
  }
}

TEST(CString, SubstringsClampTheirCounts) {
  const CString s("abcdef");
  struct Case {
    CString got;
    const char* want;
  };
  // A negative start counts as 0 without shortening the count, so Mid(-2, 3) gives three
  // characters, not one. A negative count gives an empty string, and a count past the end gives
  // what is left.
  const Case cases[] = {
      {s.Left(3), "abc"},      {s.Left(0), ""},          {s.Left(-1), ""},
      {s.Left(100), "abcdef"}, {s.Mid(2), "cdef"},       {s.Mid(-3), "abcdef"},
      {s.Mid(6), ""},          {s.Mid(10), ""},          {s.Mid(1, 2), "bc"},
      {s.Mid(4, 100), "ef"},   {s.Mid(2, -1), ""},       {s.Mid(-2, 3), "abc"},
      {s.Right(2), "ef"},      {s.Right(100), "abcdef"}, {s.Right(-1), ""},
      {CString().Left(3), ""}, {CString().Right(3), ""}, {CString().Mid(1, 1), ""},
  };
  // The row number labels a failure, since several rows expect the same empty text and could not
  // be told apart by it.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

TEST(CString, FormatProducesThePrintfText) {
  struct Case {
    CString got;
    const char* want;
  };
  auto fmt = [](const char* f, auto... args) {
    // The string starts out filled so that a Format that appended, or left the old text when the
    // result is empty, would show up.
    CString s("previous contents");
    s.Format(f, args...);
    return s;
  };
  // The casts hand "%ld" a real long whatever the width of LONG; a mismatched variadic argument
  // would be undefined behaviour. The width in "%08d" pads 1029 to eight digits, giving
  // "l00001029" with the letter in front.
  const Case cases[] = {
      {fmt("%ld", static_cast<long>(LONG{-1})), "-1"},
      {fmt("%ld", static_cast<long>(LONG{2147483647})), "2147483647"},
      {fmt("l%08d", 1029), "l00001029"},
      {fmt("%x", 0x50000), "50000"},
      {fmt("%8X", 0xABCu), "     ABC"},
      {fmt("打开文件%s失败!\r\n", "運.dat"), "打开文件運.dat失败!\r\n"},
      {fmt("%s", ""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.want;

  // Longer than any fixed first buffer.
  const std::string longText(5000, 'x');
  CString big;
  big.Format("<%s>", longText.c_str());
  // The 5000 letters and the two brackets.
  EXPECT_EQ(big.GetLength(), 5002);
  EXPECT_EQ(big.str(), "<" + longText + ">");

  // The string may be its own argument.
  CString self("abc");
  // Both arguments point into the string being written, so the result has to be complete before
  // the old contents are overwritten or freed.
  self.Format("%s%s", self.GetString(), self.GetString());
  EXPECT_EQ(self, "abcabc");
}

TEST(CString, BufferAccessAndRelease) {
  CString s("old");
  // Ten bytes are just enough for the nine characters of "filled in" and the terminating zero that
  // strcpy writes.
  char* buf = s.GetBuffer(10);
  std::strcpy(buf, "filled in");
  s.ReleaseBuffer();  // up to the first zero
  EXPECT_EQ(s, "filled in");
  EXPECT_EQ(s.GetLength(), 9);

  // An explicit length keeps zero bytes; the C-string view ends at the first.
  buf = s.GetBuffer(5);
  // memcpy is needed here because strcpy would stop after the 'a'.
  std::memcpy(buf, "a\0b\0c", 5);
  s.ReleaseBuffer(5);
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(s.str(), std::string("a\0b\0c", 5));
  EXPECT_EQ(std::strlen(s.GetString()), 1u);

  // A shorter explicit length cuts; a longer one than the buffer clamps.
  s.ReleaseBuffer(3);
  EXPECT_EQ(s.str(), std::string("a\0b", 3));
  s.ReleaseBuffer(100);
  EXPECT_EQ(s.GetLength(), 3);

  // GetBufferSetLength fixes the length at once, before anything is written. The four bytes copied
  // in leave the terminator at index 4 alone, so ReleaseBuffer(-1), which measures up to the first
  // zero, finds the same length of 4.
  CString area;
  buf = area.GetBufferSetLength(4);
  std::memcpy(buf, "\xB1\xB1\xBE\xA9", 4);  // "北京"
  EXPECT_EQ(area.GetLength(), 4);
  EXPECT_EQ(buf[4], '\0');
  area.ReleaseBuffer(-1);
  EXPECT_EQ(area, "北京");
}

TEST(CString, ConstructionAndComparison) {
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CString("abcdef", 3), "abc");
  EXPECT_EQ(CString("abc", 0), "");
  // The fill constructor takes the character first and the count second; swapped arguments would
  // still compile.
  EXPECT_EQ(CString('-', 20), "--------------------");
  EXPECT_EQ(CString('x', 0), "");
  EXPECT_EQ(CString("運") + "\\" + CString("錦"), "運\\錦");
  EXPECT_EQ(CString("ab").Compare("ab"), 0);
  EXPECT_LT(CString("ab").Compare("b"), 0);
  // A null pointer compares like an empty string here, below any text.
  EXPECT_GT(CString("b").Compare(nullptr), 0);
  EXPECT_TRUE(CString("a") != "b");
  EXPECT_TRUE(CString("a") < CString("b"));
}

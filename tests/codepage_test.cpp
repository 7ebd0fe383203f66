// Conversion between GBK and UTF-8. Narrow literals in this file are GBK
// (the program's execution character set); u8 literals are UTF-8.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of byte strings through GbkToUtf8 and Utf8ToGbk and compares the results, mostly as
// hex dumps, so that a mismatch shows exact bytes instead of unreadable text. The first two tests
// demand a lossless conversion in both directions. The last two pin the fallback: what cannot be
// converted turns into '?' and the text around it survives. A string that holds a zero byte needs
// the explicit length taken here, since building it from a bare literal would stop at that zero.
std::string Bytes(const char* p, size_t n) { return std::string(p, n); }

std::string Hex(const std::string& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because a negative char shifted right would index before the
  // digit table. Byte 0xB4 splits into 11 and 4 and prints as "B4 ".
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(Codepage, RoundTripsBothWays) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"COM1 \r\n~", "COM1 \r\n~"},
      {"错误", u8"错误"},
      {"\xB4\xED\xCE\xF3", u8"错误"},
      // Trail byte 0x5C ('\\') inside a character, next to real separators.
      {"C:\\運\\錦.txt", u8"C:\\運\\錦.txt"},
      {"\x80", u8"€"},  // the code page's single-byte euro sign
      {"打开串口失败!\n串口不存在,或其他程序正在使用该串口!",
       u8"打开串口失败!\n串口不存在,或其他程序正在使用该串口!"},
      {Bytes("a\0\xB1\xB1", 4), Bytes(u8"a\0北", 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(GbkToUtf8(c.gbk)), Hex(c.utf8)) << c.utf8;
    EXPECT_EQ(Hex(Utf8ToGbk(c.utf8)), Hex(c.gbk)) << c.utf8;
  }
}

TEST(Codepage, LongTextsConvertWhole) {
  std::string gbk;
  std::string utf8;
  // The text grows by 5 bytes a round in GBK and 7 in UTF-8, so it reaches 25,000 and 35,000
  // bytes.
  for (int i = 0; i < 5000; ++i) {
    gbk += "数据x";
    utf8 += u8"数据x";
  }
  EXPECT_EQ(GbkToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}

TEST(Codepage, CharactersGbkLacksBecomeOneQuestionMarkEach) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {u8"a😀b", "a?b"},  // four-byte sequence
      {u8"😀😀", "??"},
      {u8"한글", "??"},               // three-byte sequences
      {u8"ß", "?"},                   // two-byte sequence
      {u8"é错ß误", "\xA8\xA6错?误"},  // the rest of the string survives
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Utf8ToGbk(c.utf8)), Hex(c.gbk)) << c.utf8;
}

TEST(Codepage, InvalidInputBecomesQuestionMarks) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Marks are not counted by bytes: the cut sequence E4 B8 gives one, while the overlong C0 80
  // gives two. "a\xFF" and "b" are separate literals because the hex escape would otherwise take
  // in the b.
  const Case toGbk[] = {
      {"stray byte",
       "a\xFF"
       "b",
       "a?b"},
      {"lone continuation", "\x80x", "?x"},
      {"overlong form", "\xC0\x80", "??"},
      {"cut short at the end", "x\xE4\xB8", "x?"},
      {"cut short by ASCII", "\xE4\xB8z", "?z"},
  };
  for (const Case& c : toGbk) EXPECT_EQ(Hex(Utf8ToGbk(c.in)), Hex(c.out)) << c.what;

  // A lead byte without a valid trail is replaced alone, so the space after 81 stays. The
  // well-formed but unassigned pair AA A1 is replaced as a unit by one mark.
  const Case toUtf8[] = {
      {"byte that is no character", "\xFF", "?"},
      {"lead byte at the end", "ab\x81", "ab?"},
      {"lead byte without trail", "\x81 z", "? z"},
      {"unassigned double-byte code", "\xAA\xA1x", "?x"},
      {"rest survives", Bytes("\xFF\xB4\xED", 3), u8"?错"},
  };
  for (const Case& c : toUtf8) EXPECT_EQ(Hex(GbkToUtf8(c.in)), Hex(c.out)) << c.what;
}

// The browsing and editing rules for the symbol-map path, on the worked table
// of paths in Windows form and again in Linux form.
#include "app/mappath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The map path a test starts from, so that "unchanged" is visible.
const char kPrevious[] = "previous.nm";
// 誠 in GBK: lead byte 0xD5, trail byte 0x5C, the code of '\\'.
#define GBK_TRAIL_BACKSLASH "\xD5\x5C"

struct MapCase {
  const char* path;
  const char* fileName;  // what the file dialog reports; nullptr: not from the dialog
  const char* browsed;   // map path after browsing
  const char* edited;    // map path after editing; nullptr: unchanged
};

const MapCase kCases[] = {
    {"C:\\fw\\main.bin", "main.bin", "C:\\fw\\main.nm", "C:\\fw\\main.nm"},
    {"C:\\fw\\main.old.bin", "main.old.bin", "C:\\fw\\main.nm", "C:\\fw\\main.old.nm"},
    {"C:\\fw\\main", "main", "C:\\fw\\main.nm", "C:\\fw\\main.nm"},
    {"C:\\fw\\main.", "main.", "C:\\fw\\main.nm", "C:\\fw\\main.nm"},
    {"C:\\fw.old\\main", "main", "C:\\fw.old\\main.nm", "C:\\fw.old\\main.nm"},
    {"D:\\x.bin\\x.bin", "x.bin", "D:\\x.bin\\x.nm", "D:\\x.bin\\x.nm"},
    {"main.bin", nullptr, nullptr, "main.nm"},
    {"main", nullptr, nullptr, "main.nm"},
    {"C:\\fw.old\\", nullptr, nullptr, nullptr},
    {"C:\\fw\\", nullptr, nullptr, nullptr},
    {"", nullptr, nullptr, nullptr},
    // A name made of one character whose trail byte is '\\': split only at the
    // real separator, so the name part is not empty and has no dot.
    {"C:\\fw.old\\" GBK_TRAIL_BACKSLASH, GBK_TRAIL_BACKSLASH,
     "C:\\fw.old\\" GBK_TRAIL_BACKSLASH ".nm", "C:\\fw.old\\" GBK_TRAIL_BACKSLASH ".nm"},
    {"C:\\fw\\a" GBK_TRAIL_BACKSLASH "b.old.bin", "a" GBK_TRAIL_BACKSLASH "b.old.bin",
     "C:\\fw\\a" GBK_TRAIL_BACKSLASH "b.nm", "C:\\fw\\a" GBK_TRAIL_BACKSLASH "b.old.nm"},
};

// The same path as Linux writes it: no drive, '/' between directories. Walks
// by characters so that a GBK trail byte 0x5C is kept.
std::string LinuxForm(const char* windows) {
  std::string s(windows);
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s[i] == '\\') {
      s[i] = '/';
    }
  }
  return s;
}

void CheckRules(const std::string& path, const char* fileName, const std::string& browsed,
                const char* edited, const std::string& editedForm) {
  SCOPED_TRACE("path: " + path);
  if (fileName) {
    EXPECT_EQ(BrowsingMapPath(CString(path), CString(fileName)).str(), browsed);
  }
  const CString result = EditingMapPath(CString(path), CString(kPrevious));
  EXPECT_EQ(result.str(), edited ? editedForm : std::string(kPrevious));
}

TEST(MapPath, WorkedTableInWindowsForm) {
  for (const MapCase& c : kCases) {
    CheckRules(c.path, c.fileName, c.browsed ? c.browsed : "", c.edited, c.edited ? c.edited : "");
  }
}

TEST(MapPath, WorkedTableInLinuxForm) {
  for (const MapCase& c : kCases) {
    CheckRules(LinuxForm(c.path), c.fileName, c.browsed ? LinuxForm(c.browsed) : "", c.edited,
               c.edited ? LinuxForm(c.edited) : "");
  }
}

TEST(MapPath, LinuxHomePathWithSeveralDots) {
  const CString path("/home/u/fw.d/main.old.bin");
  EXPECT_EQ(BrowsingMapPath(path, "main.old.bin"), "/home/u/fw.d/main.nm");
  EXPECT_EQ(EditingMapPath(path, kPrevious), "/home/u/fw.d/main.old.nm");
}

// Both separators count wherever they stand, so a mixed path splits at the
// last one of either kind.
TEST(MapPath, MixedSeparatorsSplitAtTheLastOne) {
  EXPECT_EQ(EditingMapPath("/home/u\\fw.old/main", kPrevious), "/home/u\\fw.old/main.nm");
  EXPECT_EQ(EditingMapPath("/home/u/fw.old\\main", kPrevious), "/home/u/fw.old\\main.nm");
  EXPECT_EQ(EditingMapPath("/home/u.v\\", kPrevious), kPrevious);
}

}  // namespace

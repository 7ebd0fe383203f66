// The registry calls over the settings file: values of every type come back
// with their exact bytes, capacity rules, a hand-edited or damaged file whose
// lines a save keeps, an unwritable store, something other than a regular
// file in its place, the read-only mode of headless runs and two processes
// saving in turn.
#include "platform/registry.h"
#include "platform/registry_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/module.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The same key is spelled twice: here as the registry calls take it, below HKEY_USERS, and in
// kSection as its header line in the file. Tests open by one and search the file for the other, so
// both must change together.
const char kSubKey[] = ".DEFAULT\\Software\\kelmit";
const char kSection[] = "[HKEY_USERS\\.DEFAULT\\Software\\kelmit]";
// Where a save writes before it renames into place.
std::string TempPath() { return RegistryFilePath() + ".tmp"; }

struct Stored {
  DWORD type;
  std::string bytes;
};

// Asks twice: first with no area, to learn the size, then with a buffer of exactly that size. A
// failure of the first call gives nullopt whatever its error code, so an empty result alone does
// not prove that the value is absent.
std::optional<Stored> Query(HKEY hKey, const char* name) {
  // Preset to a type that no test stores, so a query that succeeds without setting the type fails
  // the comparison in the caller.
  DWORD type = 0xDEAD;
  DWORD size = 0;
  if (RegQueryValueExA(hKey, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // A value of no bytes gives an empty string here. Taking the address of its element 0 is still
  // valid, as that is the string's terminator, so the second call gets a real pointer with size 0.
  std::string bytes(size, '\0');
  EXPECT_EQ(
      RegQueryValueExA(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&bytes[0]), &size),
      ERROR_SUCCESS);
  bytes.resize(size);
  return Stored{type, bytes};
}

// Passes the bytes as they are, with their exact count. No ending zero is added, so a REG_SZ that
// should have one must be built with Sz.
LONG Set(HKEY hKey, const char* name, DWORD type, const std::string& bytes) {
  return RegSetValueExA(hKey, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

// The zero becomes a counted part of the string: Sz("ABC") has 4 bytes, and Sz("") has 1, unlike
// an empty std::string, which stores a value of no bytes.
std::string Sz(const std::string& text) { return text + '\0'; }

// Runs body in a child process, as another copy of the program would, and
// returns its exit status.
template <typename Body>
int InChildProcess(Body body) {
  // The child starts with a copy of this process's memory, so a handle opened before the fork can
  // be used in it too.
  const pid_t pid = ::fork();
  // _exit ends the child on the spot: it does not return into the test runner, run exit handlers
  // or flush output buffers copied from the parent.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal, such as the one from an alarm, has no exit status and gives -1. The
  // body's own codes must stay within 0 to 255 to come through unchanged.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of text, each with its ending.
std::vector<std::string> RawLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    // When no line feed is left, find gives npos and the minimum falls back to the last byte. For
    // "a\nb" the first end is 1 + 1 = 2, giving "a\n"; the second is 2 + 1 = 3, giving "b". Empty
    // text does not enter the loop, so size() - 1 cannot wrap.
    const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Every line of before is in after, unchanged and in the same order, with
// only lines between them added (a last line that had no ending may have
// gained one).
testing::AssertionResult KeepsEveryLine(const std::string& before, const std::string& after) {
  const std::vector<std::string> kept = RawLines(before);
  const std::vector<std::string> now = RawLines(after);
  // This position only moves forward through the new lines, which is what checks the order: a line
  // that moved up past an earlier one is not found again.
  size_t at = 0;
  for (const std::string& line : kept) {
    while (at < now.size() && now[at] != line && now[at] != line + "\n") ++at;
    if (at == now.size()) {
      return testing::AssertionFailure() << "line \"" << line << "\" lost from\n" << after;
    }
    // Steps past the matched line so that it counts once. Two equal lines in the old text
    // therefore need two in the new one.
    ++at;
  }
  return testing::AssertionSuccess();
}

// Tells a replaced file from an untouched one even when the bytes are equal: a save that renames a
// new file into place changes the inode.
ino_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Starts each test with no config directory and with writing allowed, and owns one key handle for
// it. Tests that need a second handle open and close it themselves.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The mode is set without a handle and outlives a test, so it is reset here as well as in
    // TearDown.
    RegistrySetReadOnly(false);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the set-up; a directory
    // that does not exist is no error.
    fs::remove_all(ConfigDir(), ec);
  }
  void TearDown() override {
    if (m_hKey) RegCloseKey(m_hKey);
    // This and the chmod after it undo what a test may have left behind when an ASSERT ended it
    // early: read-only mode, or a config directory without write permission.
    RegistrySetReadOnly(false);
    ::chmod(ConfigDir().c_str(), 0755);
  }
  // Closes the handle of the previous call first, so an HKEY kept from an earlier Open is no
  // longer valid. Tests call it again to read through a fresh handle.
  HKEY Open() {
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_USERS, kSubKey, &m_hKey), ERROR_SUCCESS);
    return m_hKey;
  }
  // Open and TearDown close whatever is here, so a test that closes the handle itself must set
  // this to nullptr, or it would be closed twice.
  HKEY m_hKey = nullptr;
};

TEST_F(RegistryTest, EveryTypeComesBackWithItsExactBytes) {
  // Several rows do not fit their type on purpose: a REG_DWORD of 2 bytes, strings with no ending
  // zero, with two or with one inside. EMPTYSZ holds 1 byte and NOBYTES none, and the two must
  // stay distinct. Bytes with zeros in them are built with an explicit length, since a plain
  // literal would stop at the first zero.
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
  } kValues[] = {
      {"PORT", REG_DWORD, std::string("\x02\x00\x00\x00", 4)},
      {"MINUS", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
      {"SHORTDWORD", REG_DWORD, std::string("\x07\x00", 2)},
      {"FILENAME", REG_SZ, Sz("/home/u/fw/main.old.bin")},
      {"QUOTES", REG_SZ, Sz("C:\\fw\\\"a\" \\x41")},
      {"GBK", REG_SZ, Sz("/home/u/\xD5\x5C\xC4\xBF\xB1\xEA/main.bin")},
      {"NOZERO", REG_SZ, std::string("115200,N,8,1")},
      {"TWOZEROS", REG_SZ, std::string("ab\0\0", 4)},
      {"INNERZERO", REG_SZ, std::string("a\0b\0", 4)},
      {"NEWLINE", REG_SZ, Sz("line\r\nnext")},
      {"EMPTYSZ", REG_SZ, Sz("")},
      {"NOBYTES", REG_SZ, std::string()},
      {"BINARY", REG_BINARY, std::string("\x00\x01\xFE\xFF", 4)},
      {"MULTI", 7u, std::string("a\0b\0\0", 5)},
      {"", REG_SZ, Sz("default value")},
  };
  HKEY hKey = Open();
  for (const auto& v : kValues) ASSERT_EQ(Set(hKey, v.name, v.type, v.bytes), ERROR_SUCCESS);

  // A fresh handle reads the file that the sets wrote.
  hKey = Open();
  for (const auto& v : kValues) {
    SCOPED_TRACE(v.name);
    const std::optional<Stored> got = Query(hKey, v.name);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->type, v.type);
    EXPECT_EQ(got->bytes, v.bytes);
  }
  // Value names are matched without regard to the case of their letters.
  ASSERT_TRUE(Query(hKey, "filename").has_value());

  const std::string file = testenv::ReadFile(RegistryFilePath());
  // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
  // unsigned they fail the upper one. So the file must be plain printable ASCII with bare line
  // feeds, whatever bytes the values hold.
  for (char c : file) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " in the file";
  }
  // Searching backwards from position 0 can match only there, so this checks how the file starts.
  EXPECT_EQ(file.rfind("REGEDIT4\n", 0), 0u);
  // The form depends on the bytes. 02 00 00 00 is written low byte first, as dword:00000002.
  // NOZERO has no ending zero, which a quoted string would imply, so it becomes hex(1). A
  // backslash is doubled, which keeps the literal text \x41 from being read back as the letter A.
  // In GBK the byte 5C follows D5 as the second half of a character and is written \x5c, not as a
  // doubled backslash.
  for (const char* line :
       {"\"PORT\"=dword:00000002\n", "\"MINUS\"=dword:ffffffff\n",
        "\"FILENAME\"=\"/home/u/fw/main.old.bin\"\n",
        "\"QUOTES\"=\"C:\\\\fw\\\\\\\"a\\\" \\\\x41\"\n",
        "\"GBK\"=\"/home/u/\\xd5\\x5c\\xc4\\xbf\\xb1\\xea/main.bin\"\n",
        "\"NOZERO\"=hex(1):31,31,35,32,30,30,2c,4e,2c,38,2c,31\n", "\"BINARY\"=hex:00,01,fe,ff\n",
        "\"NOBYTES\"=hex(1):\n", "@=\"default value\"\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << "missing from\n" << file;
  }
}

TEST_F(RegistryTest, FirstCreateMakesTheKeyInTheFile) {
  ASSERT_FALSE(testenv::FileExists(RegistryFilePath()));
  HKEY hKey = Open();
  ASSERT_NE(hKey, nullptr);
  const std::string file = testenv::ReadFile(RegistryFilePath());
  EXPECT_NE(file.find(std::string(kSection) + "\n"), std::string::npos) << file;
  // A finished save has renamed its temporary file away, so none may be left beside the settings
  // file.
  EXPECT_FALSE(testenv::FileExists(TempPath()));

  DWORD size = 4;
  BYTE area[4] = {1, 2, 3, 4};
  EXPECT_EQ(RegQueryValueExA(hKey, "PORT", nullptr, nullptr, area, &size), ERROR_FILE_NOT_FOUND);
  // The area must keep its old content when the value is missing, so callers can put a default
  // there before they ask.
  EXPECT_EQ(area[0], 1);

  // Opening it again finds it: still one section.
  Open();
  const std::string again = testenv::ReadFile(RegistryFilePath());
  // The first and the last match being the same means there is a single header; the check above
  // already showed that there is one.
  EXPECT_EQ(again.find(kSection), again.rfind(kSection));
}

TEST_F(RegistryTest, AreaTooSmallGivesMoreDataAndLeavesItUntouched) {
  HKEY hKey = Open();
  // With the ending zero this is 256 bytes, exactly the size of the area below, and the next
  // string is 257, one too many. The pair pins the limit from both sides.
  const std::string fits = Sz(std::string(255, 'a'));
  const std::string tooLong = Sz(std::string(256, 'b'));
  ASSERT_EQ(Set(hKey, "FITS", REG_SZ, fits), ERROR_SUCCESS);
  ASSERT_EQ(Set(hKey, "LONG", REG_SZ, tooLong), ERROR_SUCCESS);

  char area[256];
  // A known fill shows any write into the area, even a partial copy made before the call reports
  // that it is too small.
  std::memset(area, 0x5A, sizeof area);
  DWORD size = sizeof area;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(hKey, "LONG", nullptr, &type, reinterpret_cast<LPBYTE>(area), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 257u);
  EXPECT_EQ(std::string(area, sizeof area), std::string(sizeof area, 0x5A));

  // The failed call left the needed size, 257, in this variable. It must be set back to the real
  // size of the area, or the next call would be told of a byte that is not there.
  size = sizeof area;
  EXPECT_EQ(RegQueryValueExA(hKey, "FITS", nullptr, &type, reinterpret_cast<LPBYTE>(area), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(std::string(area, size), fits);

  // No area: the size alone.
  size = 0;
  // With a null area the size passed in does not matter: 0 still gives success and the stored
  // size, not ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(hKey, "LONG", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 257u);
}

TEST_F(RegistryTest, HandlesThatAreNotOpenAreRefused) {
  HKEY hKey = Open();
  // The test closes this handle itself, so the fixture must forget it before TearDown.
  m_hKey = nullptr;
  EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(hKey, "PORT", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Set(hKey, "PORT", REG_DWORD, std::string(4, '\0')), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

// Damaged files: what parses is read and the rest is absent; a save stores
// its value and keeps every damaged line as it was.
TEST_F(RegistryTest, DamagedLinesReadAsAbsentAndASaveKeepsThem) {
  // The array starts with a zero byte, so the table builds its string from sizeof less one: the
  // whole content without the literal's own terminator.
  static const char kGarbage[] = "\x00\xFF\x13[\x80\n\"PORT\"=\x01\n\x7F";
  const std::string good = std::string("REGEDIT4\n\n") + kSection + "\n\"PORT\"=dword:00000003\n";
  // PORT stays readable when its line is whole and stands under an intact header of the key. A
  // dword cut to 4 digits is absent rather than read as 0, and a header with text after its
  // bracket does not open the key, so the sound PORT line below it is not found.
  const struct {
    const char* what;
    std::string text;
    bool portReadable;
  } kCases[] = {
      {"cut inside a string", good + "\"FILENAME\"=\"/home/u/fw/ma", true},
      {"cut inside a dword",
       std::string("REGEDIT4\n\n") + kSection + "\n\"COMMSTRING\"=\"x\"\n\"PORT\"=dword:0000",
       false},
      {"cut inside the header",
       std::string("REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Soft\n\"PORT\"=dword:00000003\n"), false},
      {"values after a damaged header are not given to the key before it",
       good + "[HKEY_USERS\\Other\n\"FILENAME\"=\"stray\"\n", true},
      {"a damaged header of the key itself",
       std::string("REGEDIT4\n\n") + kSection + " junk\n\"PORT\"=dword:00000003\n", false},
      {"binary garbage", std::string(kGarbage, sizeof kGarbage - 1), false},
      {"bad escapes and hex", good + "\"FILENAME\"=\"a\\qb\"\n\"FILENAME\"=hex(1):4,41\n", true},
      {"a string with a tail", good + "\"FILENAME\"=\"a\" junk\n", true},
      {"empty", std::string(), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The file is written here directly, before any registry call could create its directory.
    fs::create_directories(ConfigDir());
    testenv::WriteFile(RegistryFilePath(), c.text);

    HKEY hKey = Open();
    ASSERT_NE(hKey, nullptr);
    const std::optional<Stored> port = Query(hKey, "PORT");
    EXPECT_EQ(port.has_value(), c.portReadable);
    if (port) {
      EXPECT_EQ(port->bytes, std::string("\x03\x00\x00\x00", 4));
    }
    // Holds for every case, including those with a FILENAME line: a broken string, escape or hex
    // list gives no value at all, not the part that could be read.
    EXPECT_FALSE(Query(hKey, "FILENAME").has_value());
    // Opening the key adds at most its section.
    EXPECT_TRUE(KeepsEveryLine(c.text, testenv::ReadFile(RegistryFilePath())));

    ASSERT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/fw/main.bin")), ERROR_SUCCESS);
    const std::string saved = testenv::ReadFile(RegistryFilePath());
    EXPECT_TRUE(KeepsEveryLine(c.text, saved));
    // Rules out a second copy of the saved line; the read through a new handle below shows that
    // the value is there.
    EXPECT_EQ(saved.find("\"FILENAME\"=\"/fw/main.bin\"\n"),
              saved.rfind("\"FILENAME\"=\"/fw/main.bin\"\n"))
        << saved;
    hKey = Open();
    EXPECT_EQ(Query(hKey, "FILENAME")->bytes, Sz("/fw/main.bin"));
    // The save must not change how the damage reads: a PORT that was absent before must not come
    // to life because a line or a section was added near it.
    EXPECT_EQ(Query(hKey, "PORT").has_value(), c.portReadable);
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
    fs::remove(RegistryFilePath());
  }
}

// A file as a user edits it by hand: the store owns the section headers and
// value lines it can parse, nothing else.
const char kHandEdited[] =
    "REGEDIT4\n"
    "; my settings, edited by hand\n"
    "\n"
    "[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n"
    "; the cradle is on the second port\n"
    "\"PORT\"=dword:00000002\n"
    "this line is not a value\n"
    "\"FILENAME\"=hex(1):2f,61,2e,62,69,6e,00   \n"
    "\"LAST\"=qword:0000000000000010\n"
    "\t\n"
    "[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Backup\n"
    "\"PORT\"=dword:00000009\n"
    "\"FILENAME\"=\"/under/a/damaged/header\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Another Program]\n"
    "\"Window\"=hex:01,02\n"
    "\"PORT\"=dword:00000007\n";

// text with its first from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes, so the search text has to be unique up to the wanted place. In
  // kHandEdited, "00   \n" first occurs at the end of the FILENAME line, as no line before it ends
  // in spaces.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // If the text is not found, the failure is already recorded and the input is returned unchanged;
  // replacing at npos would throw.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(RegistryTest, SaveChangesOnlyTheLinesItWrites) {
  const std::string edited = kHandEdited;
  const std::string section = std::string(kSection) + "\n";
  const std::string crlf =
      std::string("REGEDIT4\r\n\r\n") + kSection + "\r\n\"PORT\"=dword:00000001\r\n; note\r\n";
  const std::string port5 = std::string("\x05\x00\x00\x00", 4);
  // Each row gives the whole file expected after the save, so a stray change anywhere fails. A new
  // value goes after the last line that parses as a value: COMMSTRING lands below FILENAME and
  // above the qword line, which does not count. The Backup header lacks its closing bracket, so
  // that key is not found and gets a new section after a blank line.
  const struct {
    const char* what;
    std::string before;
    const char* subKey;
    const char* name;
    DWORD type;
    std::string bytes;
    std::string after;
  } kCases[] = {
      {"a value it has rewrites its line alone", edited, kSubKey, "PORT", REG_DWORD, port5,
       Replaced(edited, "\"PORT\"=dword:00000002\n", "\"PORT\"=dword:00000005\n")},
      {"a value in another form is rewritten whole", edited, kSubKey, "FILENAME", REG_SZ,
       Sz("/b.bin"),
       Replaced(edited, "\"FILENAME\"=hex(1):2f,61,2e,62,69,6e,00   \n",
                "\"FILENAME\"=\"/b.bin\"\n")},
      {"the same bytes leave the line as the user wrote it", edited, kSubKey, "FILENAME", REG_SZ,
       Sz("/a.bin"), edited},
      {"a new value goes after the key's last value line", edited, kSubKey, "COMMSTRING", REG_SZ,
       Sz("38400,N,8,1"), Replaced(edited, "00   \n", "00   \n\"COMMSTRING\"=\"38400,N,8,1\"\n")},
      {"a key behind a damaged header gets a new section at the end", edited,
       ".DEFAULT\\Software\\kelmit\\Backup", "PORT", REG_DWORD, port5,
       edited + "\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Backup]\n\"PORT\"=dword:00000005\n"},
      {"the name keeps the case the user wrote", section + "\"port\"=dword:00000001\n", kSubKey,
       "PORT", REG_DWORD, port5, section + "\"port\"=dword:00000005\n"},
      {"of two lines for a value the one that is read is rewritten",
       section + "\"PORT\"=dword:00000001\n\"PORT\"=dword:00000002\n", kSubKey, "PORT", REG_DWORD,
       port5, section + "\"PORT\"=dword:00000001\n\"PORT\"=dword:00000005\n"},
      {"a key in two sections gets a new value in the last",
       section + "\"PORT\"=dword:00000001\n[HKEY_USERS\\x]\n" + section + "@=\"d\"\n;end\n",
       kSubKey, "FILENAME", REG_SZ, Sz("/b"),
       section + "\"PORT\"=dword:00000001\n[HKEY_USERS\\x]\n" + section +
           "@=\"d\"\n\"FILENAME\"=\"/b\"\n;end\n"},
      {"a continued value is rewritten as one line",
       section + "\"FILENAME\"=hex(1):41,42,\\\n  43,00\n; after\n", kSubKey, "FILENAME", REG_SZ,
       Sz("/b"), section + "\"FILENAME\"=\"/b\"\n; after\n"},
      {"CRLF endings: a rewritten line keeps its own", crlf, kSubKey, "PORT", REG_DWORD, port5,
       Replaced(crlf, "00000001", "00000005")},
      {"CRLF endings: a new line takes the file's", crlf, kSubKey, "FILENAME", REG_SZ, Sz("/b"),
       Replaced(crlf, "01\r\n", "01\r\n\"FILENAME\"=\"/b\"\r\n")},
      {"a last line without an ending is rewritten without one",
       section + "\"PORT\"=dword:00000001", kSubKey, "PORT", REG_DWORD, port5,
       section + "\"PORT\"=dword:00000005"},
      {"a last line without an ending gets one before a new line",
       section + "\"PORT\"=dword:00000001", kSubKey, "FILENAME", REG_SZ, Sz("/b"),
       section + "\"PORT\"=dword:00000001\n\"FILENAME\"=\"/b\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(ConfigDir());
    testenv::WriteFile(RegistryFilePath(), c.before);
    // Taken before the key is opened, so that a rewrite by the open would show as well as one by
    // the set.
    const ino_t inode = Inode(RegistryFilePath());

    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_USERS, c.subKey, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(Set(hKey, c.name, c.type, c.bytes), ERROR_SUCCESS);
    const std::optional<Stored> got = Query(hKey, c.name);
    // Closed before the ASSERT below, which could leave the test with the handle still open.
    RegCloseKey(hKey);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->type, c.type);
    EXPECT_EQ(got->bytes, c.bytes);
    EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), c.after);
    // A save that changes no byte leaves the file itself alone.
    if (c.after == c.before) {
      // Applies to the row that stores "/a.bin" again: the hex list 2f,61,2e,62,69,6e,00 already
      // is that text with its ending zero, so nothing needs to be written.
      EXPECT_EQ(Inode(RegistryFilePath()), inode);
    }
    fs::remove(RegistryFilePath());
  }
}

// A FIFO, a device or a folder where the file should be: opening it must not
// wait for a writer, it reads as absent values and a save leaves it there.
// Each case runs in a child process that an alarm ends if it hangs.
TEST_F(RegistryTest, SomethingOtherThanAFileIsNeitherWaitedOnNorReplaced) {
  // Far beyond what these calls take; only a call that blocks reaches it.
  constexpr unsigned kHangGuardSeconds = 30;
  // Each make function returns 0 on success, as the system calls do. The kind is what lstat
  // reports for the path itself, so the link to /dev/null counts as a link and not as a device.
  const struct {
    const char* what;
    std::function<int(const char*)> make;
    mode_t kind;
  } kCases[] = {
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); }, S_IFIFO},
      {"a device", [](const char* path) { return ::symlink("/dev/null", path); }, S_IFLNK},
      {"a folder", [](const char* path) { return ::mkdir(path, 0700); }, S_IFDIR},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HKEY hKey = Open();
    // The value is stored in a regular file first. When the child later finds it missing through
    // the same handle, that shows the query looks at the path again and does not answer from
    // memory.
    ASSERT_EQ(Set(hKey, "PORT", REG_DWORD, std::string("\x02\x00\x00\x00", 4)), ERROR_SUCCESS);
    fs::remove(RegistryFilePath());
    ASSERT_EQ(c.make(RegistryFilePath().c_str()), 0);

    const int child = InChildProcess([&] {
      ::alarm(kHangGuardSeconds);
      HKEY hNew = nullptr;
      // Creating the key would have to add its section to the file, which cannot be done here, so
      // it is refused, while the query below just reports the value as missing. Each step has its
      // own exit code to name the call that failed.
      if (RegCreateKeyA(HKEY_USERS, kSubKey, &hNew) != ERROR_ACCESS_DENIED) return 1;
      DWORD size = 0;
      if (RegQueryValueExA(hKey, "PORT", nullptr, nullptr, nullptr, &size) !=
          ERROR_FILE_NOT_FOUND) {
        return 2;
      }
      if (Set(hKey, "PORT", REG_DWORD, std::string(4, '\0')) != ERROR_ACCESS_DENIED) return 3;
      return 0;
    });
    EXPECT_EQ(child, 0) << "1 to 3: the call that misbehaved; -1: the child hung or crashed";

    struct stat st {};
    // lstat does not follow links, so a link replaced by a regular file would be noticed.
    ASSERT_EQ(::lstat(RegistryFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    if (S_ISLNK(st.st_mode)) {
      EXPECT_EQ(fs::read_symlink(RegistryFilePath()), "/dev/null");
    }
    EXPECT_FALSE(testenv::FileExists(TempPath()));
    // remove_all also handles the folder case; for the link it removes the link and not its
    // target.
    fs::remove_all(RegistryFilePath());
  }
}

TEST_F(RegistryTest, CarriageReturnsAndContinuedHexLinesAreRead) {
  fs::create_directories(ConfigDir());
  // The list 41,42 goes on after the backslash and line ending with 43,00, which gives the bytes
  // of "ABC" and a zero. Neither the carriage returns nor the leading spaces of the second line
  // may count as content.
  testenv::WriteFile(RegistryFilePath(), std::string("REGEDIT4\r\n\r\n") + kSection +
                                             "\r\n\"PORT\"=dword:00000001\r\n"
                                             "\"FILENAME\"=hex(1):41,42,\\\r\n  43,00\r\n");
  HKEY hKey = Open();
  EXPECT_EQ(Query(hKey, "PORT")->bytes, std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(Query(hKey, "FILENAME")->bytes, Sz("ABC"));
}

// Found by fuzzing: a damaged last line that looks like a continued hex
// list swallowed the section a save added after it, and a last header cut
// between '\r' and '\n' stopped reading as one once a line followed it: the
// saved values were lost on the next read.
TEST(RegistryText, ASectionAddedAfterADamagedContinuedLineIsReadBack) {
  // RegText takes the full key name with its root, without the brackets of the header line. This
  // test works on text in memory and needs neither the fixture nor the settings file.
  const char kKey[] = "HKEY_USERS\\.DEFAULT\\Software\\kelmit";
  for (const std::string& damaged :
       {std::string("\"X\"=\"C=hex\\"), std::string("\"X\"=hex:41,\\\n"),
        std::string("[HKEY_USERS\\Other]\n\"Y\"=hex:41,\\\\"),
        // The key's own header last, cut between '\r' and '\n'.
        std::string("; w\r\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\r")}) {
    SCOPED_TRACE(damaged);
    regtext::RegText file("REGEDIT4\r\n\r\n" + damaged);
    regtext::Value value;
    value.name = "FILENAME";
    value.type = REG_SZ;
    // Twelve characters and the ending zero make 13; the length is given because the literal alone
    // would be cut at that zero.
    value.data = std::string("/fw/main.bin\0", 13);
    file.SetValue(kKey, value);
    const regtext::RegText again(file.Text());
    const regtext::Value* found = again.FindValue(kKey, "FILENAME");
    ASSERT_NE(found, nullptr) << file.Text();
    EXPECT_EQ(found->data, value.data);
    // Parsing the saved text and writing it out again must change nothing, or each later save
    // could alter lines it does not own.
    EXPECT_EQ(again.Text(), file.Text());
  }
}

TEST_F(RegistryTest, FailedWriteLeavesThePreviousFile) {
  HKEY hKey = Open();
  ASSERT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/fw/old.bin")), ERROR_SUCCESS);
  const std::string before = testenv::ReadFile(RegistryFilePath());

  // Something the temporary file cannot replace stands in its place.
  fs::create_directories(TempPath() + "/inside");
  EXPECT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/fw/new.bin")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
  // Read through the same handle: a refused set must not stay in memory as if it had been stored.
  EXPECT_EQ(Query(hKey, "FILENAME")->bytes, Sz("/fw/old.bin"));
  fs::remove_all(TempPath());

  // Root is not held back by directory permissions, so this part would fail for it and is skipped.
  if (::geteuid() != 0) {
    // Without write permission on the directory no temporary file can be created or renamed there,
    // even though the settings file itself may be writable.
    ASSERT_EQ(::chmod(ConfigDir().c_str(), 0555), 0);
    EXPECT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/fw/new.bin")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
    ::chmod(ConfigDir().c_str(), 0755);
  }

  // The same handle must work again once the obstacles are gone; a failed save does not spoil it.
  ASSERT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/fw/new.bin")), ERROR_SUCCESS);
  EXPECT_EQ(Query(hKey, "FILENAME")->bytes, Sz("/fw/new.bin"));
}

TEST_F(RegistryTest, ReadOnlyModeNeverWrites) {
  RegistrySetReadOnly(true);
  HKEY hKey = Open();  // a key that exists in memory only
  ASSERT_NE(hKey, nullptr);
  EXPECT_FALSE(testenv::FileExists(RegistryFilePath()));
  EXPECT_EQ(Set(hKey, "PORT", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Query(hKey, "PORT").has_value());
  // Not even the directory may appear, although a key was created and a set was tried.
  EXPECT_FALSE(testenv::FileExists(ConfigDir()));

  RegistrySetReadOnly(false);
  // Opened anew, since the first key was made in memory only; this call writes its section to the
  // file.
  hKey = Open();
  ASSERT_EQ(Set(hKey, "PORT", REG_DWORD, std::string("\x05\x00\x00\x00", 4)), ERROR_SUCCESS);
  const std::string before = testenv::ReadFile(RegistryFilePath());

  RegistrySetReadOnly(true);
  hKey = Open();
  EXPECT_EQ(Query(hKey, "PORT")->bytes, std::string("\x05\x00\x00\x00", 4));
  EXPECT_EQ(Set(hKey, "PORT", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
  HKEY hOther = nullptr;
  // Creating a key that the file does not have still succeeds in this mode; the comparison with
  // the earlier content shows that it was not written.
  EXPECT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\other", &hOther), ERROR_SUCCESS);
  RegCloseKey(hOther);
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
  EXPECT_FALSE(testenv::FileExists(TempPath()));
}

TEST_F(RegistryTest, TwoProcessesSavingInTurnLeaveTheLastValues) {
  // Opened before the child saves anything, so whatever this handle knew of the file is out of
  // date when it writes below.
  HKEY hKey = Open();  // this copy starts first
  // The child opens its own handles, and each exit code names the step that failed.
  const int child = InChildProcess([] {
    HKEY h = nullptr;
    if (RegCreateKeyA(HKEY_USERS, kSubKey, &h) != ERROR_SUCCESS) return 1;
    HKEY hOther = nullptr;
    if (RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\other", &hOther) != ERROR_SUCCESS) return 2;
    if (Set(hOther, "KEEP", REG_SZ, Sz("other key")) != ERROR_SUCCESS) return 3;
    if (Set(h, "PORT", REG_DWORD, std::string("\x01\x00\x00\x00", 4)) != ERROR_SUCCESS) return 4;
    if (Set(h, "FILENAME", REG_SZ, Sz("/child.bin")) != ERROR_SUCCESS) return 5;
    if (Set(h, "COMMSTRING", REG_SZ, Sz("38400,N,8,1")) != ERROR_SUCCESS) return 6;
    return 0;
  });
  ASSERT_EQ(child, 0);

  // This copy closes last: its values win, the other key stays.
  ASSERT_EQ(Set(hKey, "PORT", REG_DWORD, std::string("\x04\x00\x00\x00", 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(hKey, "FILENAME", REG_SZ, Sz("/parent.bin")), ERROR_SUCCESS);

  hKey = Open();
  EXPECT_EQ(Query(hKey, "PORT")->bytes, std::string("\x04\x00\x00\x00", 4));
  EXPECT_EQ(Query(hKey, "FILENAME")->bytes, Sz("/parent.bin"));
  // The parent did not set this value, so it survives only if the parent's saves took in what the
  // child had written, rather than storing the state from its own start.
  EXPECT_EQ(Query(hKey, "COMMSTRING")->bytes, Sz("38400,N,8,1"));
  HKEY hOther = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\other", &hOther), ERROR_SUCCESS);
  EXPECT_EQ(Query(hOther, "KEEP")->bytes, Sz("other key"));
  RegCloseKey(hOther);
}

}  // namespace

// A headless run speaks one language: under a Chinese locale every line of
// standard output and error is Chinese (names, paths, numbers and units
// aside), under an English one none is, for each procedure's success and
// its failures, an interruption, several stations and bad usage. A usage
// error is two lines, and a line the transcript shows is seen once on a
// terminal that carries both streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/pty.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::ProcessResult;
using testenv::SimProcess;
using testenv::ZorvanChild;

constexpr int kExitUsage = 2;

bool HasChinese(const std::string& utf8) {
  static const QRegularExpression han(
      QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
  return QString::fromStdString(utf8).contains(han);
}

// What a line may hold in any language, as regular expressions: names, units
// with a slash and the control sequences of a terminal.
const char* const kNames[] = {
    "\\x{1B}\\[[0-9;]*[A-Za-z]",  // a terminal's control sequence
    "SHA-256",
    "\\b[0-9a-f]{64}\\b",  // a digest
    "\\S*/\\S*",           // a path, a URL, a unit with a slash (B/s)
    "\\S+\\.(dat|bin|nm)\\b",
    "--?[a-z0-9-]+",  // an option
    "\\bzorvan\\b",
    "\\bCOM\\d+\\b",
    "\\bSIG[A-Z]+\\b",
};

// The lines that hold English words: two words of letters in a row, once
// the names are taken out.
std::string EnglishLines(const std::string& text) {
  static const QRegularExpression names([] {
    QStringList any;
    for (const char* name : kNames) any.push_back(QString::fromUtf8(name));
    return any.join(QLatin1Char('|'));
  }());
  static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}[ ,;:']+[A-Za-z]{2,}"));
  std::string found;
  for (const std::string& line : testenv::Lines(text + "\n")) {
    QString rest = QString::fromStdString(line);
    rest.replace(names, QStringLiteral(" "));
    if (rest.contains(words)) found += line + "\n";
  }
  return found;
}

// The run's locale: LANG alone, the variables read before it cleared.
class Locale {
 public:
  explicit Locale(const char* lang) {
    for (const char* name : kCleared) ::unsetenv(name);
    ::setenv("LANG", lang, 1);
  }
  ~Locale() { ::unsetenv("LANG"); }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

 private:
  static constexpr const char* kCleared[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES"};
};

struct Language {
  const char* name;
  const char* lang;
  bool chinese;
};
const Language kLanguages[] = {{"Chinese", "zh_CN.UTF-8", true}, {"English", "en_US.UTF-8", false}};

// What one language's run must show: a line of its own that proves the run
// went where the case says (the language test alone would pass an empty
// run), and none of the other language.
void ExpectOneLanguage(const Language& language, const std::string& shown, const char* zh,
                       const char* en) {
  if (language.chinese) {
    EXPECT_EQ(EnglishLines(shown), "") << shown;
  } else {
    EXPECT_FALSE(HasChinese(shown)) << shown;
  }
  const char* own = language.chinese ? zh : en;
  EXPECT_NE(shown.find(own), std::string::npos) << own << "\n" << shown;
}

class OneLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("one-language");
    data_ = dir_ + "/data";
    hand_ = dir_ + "/hand";
    std::filesystem::create_directory(data_);
    std::filesystem::create_directory(hand_);
    testenv::WriteFile(dir_ + "/fw.bin", testenv::Pattern(2000, 7));
    testenv::WriteFile(dir_ + "/fw.nm", "0003f0c8 T _start\n");
    testenv::WriteFile(data_ + "/order.dat", testenv::Pattern(2000, 8));
    testenv::WriteFile(hand_ + "/count.dat", testenv::Pattern(2000, 9));
  }

  // The handheld's options for a mode: its files in this test's folders.
  std::vector<std::string> SimArgs(const std::string& mode, const std::string& name) const {
    std::vector<std::string> args = {"--mode", mode};
    if (mode != "$") args.insert(args.end(), {"--folder", hand_, "--name", name});
    return args;
  }

  // The program's options for one exchange on COM1.
  std::vector<std::string> RunArgs(const std::string& mode) const {
    std::vector<std::string> args = {"--start", "--port",  "COM1", "--data-dir",
                                     data_,     "--grace", "250"};
    if (mode == "$") {
      args.insert(args.end(), {"--file", dir_ + "/fw.bin"});
    } else {
      args.push_back("--no-file");
    }
    return args;
  }

  std::string dir_;
  std::string data_;
  std::string hand_;
};

TEST_F(OneLanguage, EveryExchangeShowsOneLanguage) {
  const struct Case {
    const char* title;
    const char* mode;
    const char* name;              // the handheld's file
    std::vector<std::string> sim;  // handheld-sim options besides the mode's own
    int status;
    const char* zh;  // a line of the Chinese run
    const char* en;  // the same in the English run
  } cases[] = {
      {"code download", "$", "", {}, 0, u8"已发送 16384/16384 字节", "sent 16384 of 16384 bytes"},
      {"data download",
       "#",
       "order.dat",
       {},
       0,
       u8"数据文件下载成功",
       "Data file download succeeded"},
      {"data upload",
       "%",
       "count.dat",
       {},
       0,
       u8"已接收 2000/2000 字节",
       "received 2000 of 2000 bytes"},
      {"no answer", "#", "order.dat", {"--silent"}, 4, u8"手持机无应答", "No answer"},
      {"a missing data file",
       "#",
       "missing.dat",
       {},
       1,
       u8"没有文件 missing.dat",
       "has no file missing.dat"},
      {"a failed check",
       "#",
       "order.dat",
       {"--fail", "ack@0"},
       1,
       u8"校验出错(s)!",
       "Check failed (s)!"},
      {"a communication error",
       "$",
       "",
       {"--fail", "blockcheck@0"},
       1,
       u8"通讯出错(00>)",
       "Communication error (00>)"},
      {"the device lost",
       "$",
       "",
       {"--hangup", "pieces@0"},
       3,
       u8"在代码下载过程中断开",
       "went away during the code download"},
  };
  for (const Case& c : cases) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(c.title) + ", " + language.name);
      std::vector<std::string> simArgs = SimArgs(c.mode, c.name);
      simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
      simArgs.push_back("--once");
      SimProcess sim;
      ASSERT_TRUE(sim.Start(simArgs)) << sim.stderr_text();
      const Locale locale(language.lang);
      const ProcessResult r = testenv::RunZorvan(RunArgs(c.mode));
      sim.Stop();
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      ExpectOneLanguage(language, r.out + r.err, c.zh, c.en);
    }
  }
}

TEST_F(OneLanguage, ARunStoppedMidTransferShowsOneLanguage) {
  testenv::WriteFile(hand_ + "/long.dat", testenv::Pattern(100000, 10));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "%", "--folder", hand_, "--name", "long.dat", "--line-rate"}))
        << sim.stderr_text();
    const Locale locale(language.lang);
    ZorvanChild zorvan;
    ASSERT_TRUE(zorvan.Start(RunArgs("%")));
    // The data phase has begun (about 9 s at line rate).
    ASSERT_TRUE(zorvan.WaitFor(language.chinese ? u8"接收" : "receiving", true))
        << zorvan.out() << zorvan.err();
    zorvan.Signal(SIGINT);
    EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();
    ExpectOneLanguage(language, zorvan.out() + zorvan.err(),
                      u8"已被 SIGINT 中断 (数据上传, 已接收 ",
                      "interrupted by SIGINT during the data upload, with ");
  }
}

TEST_F(OneLanguage, SeveralStationsShowOneLanguage) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    SimProcess first;
    ASSERT_TRUE(first.Start({"--mode", "#", "--folder", hand_, "--name", "order.dat", "--once"}))
        << first.stderr_text();
    SimProcess second;
    ASSERT_TRUE(second.Start({"--mode", "#", "--silent"}, testenv::Handhelds::ComLink(2)))
        << second.stderr_text();
    const Locale locale(language.lang);
    const ProcessResult r = testenv::RunZorvan(
        {"--start", "--port", "COM1", "--port", "COM2", "--data-dir", data_, "--grace", "250"});
    first.Stop();
    second.Stop();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The stations' lines and the table's heading and outcomes.
    ExpectOneLanguage(language, r.out + r.err, u8"COM2: 手持机无应答", "COM2: No answer");
    ExpectOneLanguage(language, r.err, u8"结果", "outcome");
    ExpectOneLanguage(language, r.err, u8"无应答", "no-answer");
  }
}

TEST(OneLanguageUsage, AUsageErrorIsItselfAndALineToTheHelp) {
  const struct {
    std::vector<std::string> args;
    const char* zh;
    const char* en;
  } cases[] = {
      {{"--start", "--bogus"},
       u8"zorvan: 未知或不完整的选项 '--bogus'",
       "zorvan: unknown or incomplete option '--bogus'"},
      {{"--start", "--port", "COM10"},
       u8"zorvan: --port 'COM10' 不可用: 没有这个串口名称",
       "zorvan: --port 'COM10': no such port name"},
      {{"--history", "--csv", "--json"},
       u8"zorvan: --csv 和 --json 不能一起使用",
       "zorvan: --csv and --json do not go together"},
  };
  for (const auto& c : cases) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(c.args.back() + ", " + language.name);
      const Locale locale(language.lang);
      const ProcessResult r = testenv::RunZorvan(c.args);
      EXPECT_EQ(r.status, kExitUsage);
      EXPECT_EQ(r.out, "");
      const std::vector<std::string> lines = testenv::Lines(r.err);
      ASSERT_EQ(lines.size(), 2u) << r.err;
      EXPECT_EQ(lines[1], language.chinese ? u8"运行 'zorvan --help' 查看详细用法。"
                                           : "Try 'zorvan --help' for more.");
      ExpectOneLanguage(language, r.err, c.zh, c.en);
    }
  }
}

// Standard output and error on one terminal: the transcript shows the
// failure's lines there, and standard error does not show them again; on
// pipes both streams stay complete.
TEST_F(OneLanguage, OnOneTerminalEachLineIsSeenOnce) {
  const struct {
    const char* title;
    std::vector<std::string> sim;  // none: no handheld is started
    std::vector<std::string> args;
    const char* line;  // seen once on the terminal for each exchange
    size_t exchanges;
  } cases[] = {
      {"the second line of no answer",
       {"--mode", "#", "--silent"},
       {"--start", "--port", "COM1", "--no-file", "--lang", "en"},
       "then press Start.",
       1},
      // COM2 and COM3 have no link here and no serial port behind them: a
      // box each.
      {"a box",
       {},
       {"--start", "--port", "COM2", "--no-file", "--lang", "en"},
       "Cannot open the serial port!",
       1},
      {"the stations' boxes",
       {},
       {"--start", "--port", "COM2", "--port", "COM3", "--lang", "en"},
       "Cannot open the serial port!",
       2},
  };
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::unique_ptr<SimProcess> sim;
    if (!c.sim.empty()) {
      sim = std::make_unique<SimProcess>();
      ASSERT_TRUE(sim->Start(c.sim)) << sim->stderr_text();
    }
    testpty::Pty terminal;
    ASSERT_TRUE(terminal.Ok());
    ZorvanChild onTerminal;
    ASSERT_TRUE(onTerminal.StartOnTerminal(c.args, terminal.SlavePath()));
    EXPECT_NE(onTerminal.Wait(), 0);
    const std::string seen = terminal.ReceiveAvailable();
    EXPECT_EQ(count(seen, c.line), c.exchanges) << seen;

    const ProcessResult piped = testenv::RunZorvan(c.args);
    EXPECT_EQ(count(piped.out, c.line), c.exchanges) << piped.out;
    EXPECT_EQ(count(piped.err, c.line), c.exchanges) << piped.err;
  }
}

}  // namespace

// Runs of the real program in English: each procedure's success and failure
// paths, the handheld that does not answer, the port that does not open and
// the device that goes away show no Chinese anywhere (standard output and
// error, the events, the history), and what a script reads does not depend
// on the language (exit status, the events' outcome).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/records_check.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::RunZorvan;
using testenv::SimProcess;

bool HasChinese(const std::string& utf8) {
  static const QRegularExpression han(
      QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
  return QString::fromStdString(utf8).contains(han);
}

struct PathCase {
  const char* title;
  std::vector<std::string> sim;  // handheld-sim options besides the mode's own
  const char* mode;
  int status;
  const char* outcome;    // the end event's outcome
  const char* englishLine;  // a line the English run shows (standard output or error)
  std::string englishHint;  // the line under it, or a part of it; "" for none
  const char* map = nullptr;  // the image's symbol map, when not the usual one
};

// How most second lines end.
const std::string kRetry =
    "check the cable, put the handheld back in its transfer screen, then press Start.";
const std::string kReload = "the firmware is incomplete and must be downloaded again: " + kRetry;

class EnglishRun : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir_ = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
    dir_ = testenv::MakeTempDir("english");
    name_ = "english-" + std::to_string(::getpid()) + ".dat";
    data_ = testenv::Pattern(2000, 5);
    testenv::WriteFile(dir_ + "/fw.bin", data_);
    testenv::WriteFile(dir_ + "/fw.nm", "0003f0c8 T _start\n");
    testenv::WriteFile(dir_ + "/" + name_, data_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(programDir_ + "/" + name_, ec);
  }

  // The handheld's options for a mode: its files in this test's folder.
  std::vector<std::string> SimArgs(const std::string& mode) const {
    std::vector<std::string> args = {"--mode", mode};
    if (mode != "$") args.insert(args.end(), {"--folder", dir_, "--name", name_});
    return args;
  }

  std::string programDir_;
  std::string dir_;
  std::string name_;
  std::string data_;
};

TEST_F(EnglishRun, EveryPathShowsNoChineseAndTheSameStatusAndOutcome) {
  const PathCase runs[] = {
      {"firmware", {}, "$", 0, "succeeded", "Firmware download succeeded!", ""},
      {"erase refused",
       {"--fail", "erase@0"},
       "$",
       1,
       "failed",
       "Communication error (80)",
       "The handheld did not confirm erasing flash sector 1/1, so its firmware may be damaged: "
       "check the cable, put the handheld back in its transfer screen, then press Start to "
       "download again."},
      {"prompt",
       {"--fail", "prompt"},
       "$",
       1,
       "failed",
       "Communication error (>)",
       "The flash is erased but the handheld gave no prompt; the firmware must be downloaded "
       "again: " +
           kRetry},
      {"announce",
       {"--fail", "announce@0"},
       "$",
       1,
       "failed",
       "Communication error (BDTM.)",
       "The handheld did not take code block 1/1; " + kReload},
      {"block check",
       {"--fail", "blockcheck@0"},
       "$",
       1,
       "failed",
       "Communication error (00>)",
       "The handheld did not confirm the check of code block 1/1 (noise on the line?); " + kReload},
      {"commit",
       {"--fail", "commit@0"},
       "$",
       1,
       "failed",
       "Communication error (w)",
       "The handheld could not write code block 1/1 to its flash; " + kReload},
      // A box: the transcript keeps it, in English too.
      {"no entry",
       {"--expect", "stopped"},
       "$",
       1,
       "failed",
       "No entry address in the file!",
       "The symbol map has no line for _start (such as ",
       "00050000 T _reset\n"},
      {"data download", {}, "#", 0, "succeeded", "Data file download succeeded", ""},
      {"name check",
       {"--fail", "name"},
       "#",
       1,
       "failed",
       "File name check failed (n)",
       "The file name from the handheld failed its check (noise on the line?): " + kRetry},
      {"missing file",
       {"--name", "no-such-file.dat"},
       "#",
       1,
       "failed",
       "Cannot open file ",
       " has no file no-such-file.dat: put the file there, or choose another file on the "
       "handheld."},
      {"start",
       {"--fail", "start"},
       "#",
       1,
       "failed",
       "Communication error (s)!",
       "The handheld did not answer the command to start: " + kRetry},
      {"length",
       {"--fail", "length-cmd"},
       "#",
       1,
       "failed",
       "Communication error (l)!",
       "The handheld did not accept the file's length: " + kRetry},
      {"ack check",
       {"--fail", "ack@0"},
       "#",
       1,
       "failed",
       "Check failed (s)!",
       "A data block failed its check on the handheld (noise on the line?): " + kRetry},
      {"ack time-out",
       {"--fail", "ack@0=none"},
       "#",
       1,
       "failed",
       "Communication timed out (s)",
       "The handheld did not acknowledge a data block: " + kRetry},
      {"ack foreign",
       {"--fail", "ack@0=Q"},
       "#",
       1,
       "failed",
       "Unexpected answer Q (s)!",
       "The handheld's answer to a data block was not understood: " + kRetry},
      {"upload", {}, "%", 0, "succeeded", "Data file upload succeeded", ""},
      {"upload mode",
       {"--fail", "mode-query"},
       "%",
       1,
       "failed",
       "Communication error (a)",
       "The handheld did not say whether to replace or extend the file: " + kRetry},
      {"upload length",
       {"--fail", "length-query"},
       "%",
       1,
       "failed",
       "Data length check failed (g)",
       "The data length from the handheld failed its check (noise on the line?): " + kRetry},
      {"upload OK_g",
       {"--fail", "okg"},
       "%",
       1,
       "failed",
       "Communication error (OK_g)",
       "The handheld did not confirm the start of the upload: " + kRetry},
      {"upload block",
       {"--fail", "upload-block@0"},
       "%",
       1,
       "failed",
       "Check failed (s)",
       "A data block failed its check (noise on the line?), and no file on this PC was changed: " +
           kRetry},
      {"upload time-out",
       {"--fail", "upload-block@0=short"},
       "%",
       1,
       "failed",
       "Receive timed out (s)",
       "The handheld stopped sending midway, and no file on this PC was changed: " + kRetry},
      {"no answer",
       {"--silent"},
       "#",
       4,
       "no-answer",
       "No answer from the handheld!",
       ": put the handheld in its transfer screen, then press Start."},
      {"device lost",
       {"--hangup", "pieces@0"},
       "$",
       3,
       "device-lost",
       "Serial device disconnected: ",
       "The handheld's firmware is now incomplete and must be downloaded again: reconnect the "
       "cable or adapter, put the handheld back in its transfer screen, then press Start."},
  };
  for (const PathCase& run : runs) {
    SCOPED_TRACE(run.title);
    testenv::WriteFile(dir_ + "/fw.nm", run.map != nullptr ? run.map : "0003f0c8 T _start\n");
    std::vector<std::string> simArgs = SimArgs(run.mode);
    simArgs.insert(simArgs.end(), run.sim.begin(), run.sim.end());
    simArgs.push_back("--once");
    std::vector<std::string> args = {"--start", "--port", "COM1", "--lang", "en", "--grace", "250"};
    if (std::string(run.mode) == "$") args.insert(args.end(), {"--file", dir_ + "/fw.bin"});
    if (std::string(run.mode) == "#") testenv::WriteFile(programDir_ + "/" + name_, data_);

    // The events carry every line the transcript shows, and the outcome.
    SimProcess sim;
    ASSERT_TRUE(sim.Start(simArgs)) << sim.stderr_text();
    args.push_back("--events");
    const auto r = RunZorvan(args);
    sim.WaitExit();
    EXPECT_EQ(r.status, run.status) << r.out << r.err;
    EXPECT_FALSE(HasChinese(r.out)) << r.out;
    EXPECT_FALSE(HasChinese(r.err)) << r.err;
    const RunRecord record = testenv::LastRecord();
    EXPECT_EQ(record.outcome, run.outcome);
    EXPECT_FALSE(HasChinese(record.text + record.hint)) << record.text << record.hint;
    EXPECT_NE(r.out.find(std::string("\"outcome\":\"") + run.outcome + "\""), std::string::npos)
        << r.out;
    EXPECT_NE((r.out + r.err).find(run.englishLine), std::string::npos) << r.out << r.err;
    // The line under a failure's, in the transcript's events.
    EXPECT_NE(r.out.find(run.englishHint), std::string::npos) << r.out;
  }
}

// The port that does not open: the box on standard error, in English.
TEST_F(EnglishRun, PortFailureIsEnglish) {
  const auto r = RunZorvan({"--start", "--port", "COM8", "--lang", "en"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(HasChinese(r.out + r.err)) << r.out << r.err;
  EXPECT_NE(r.err.find("Error: Cannot open the serial port!\n"), std::string::npos) << r.err;
  // COM8 has no link, and no serial port to use behind /dev/ttyS7.
  const std::string unmapped =
      "COM8 is not mapped: /dev/ttyS7 has no serial port behind it that you may use (or only "
      "root may). To map a USB serial adapter to COM8: mkdir -p ";
  EXPECT_NE(r.err.find(unmapped), std::string::npos) << r.err;
  // The transcript keeps what the box said, in English as well.
  EXPECT_EQ(r.out.rfind("Cannot open the serial port!\n"
                        "The port does not exist, or another program is using it!\n" +
                            unmapped,
                        0),
            0u)
      << r.out;
}

// The language follows the locale, the setting overrides the locale and
// --lang overrides both; Chinese stays the Chinese of the program.
TEST_F(EnglishRun, LocaleSettingAndOptionChooseTheLanguage) {
  const char* const kEnglish = "No answer from the handheld!\n";
  const char* const kChinese = u8"手持机无应答!\n";
  struct Case {
    const char* language;  // LANGUAGE for the run
    const char* setting;   // the LANGUAGE setting, nullptr for none
    const char* option;    // --lang, nullptr for none
    const char* expected;
  };
  const Case cases[] = {
      {"en_US", nullptr, nullptr, kEnglish},
      {"zh_CN", nullptr, nullptr, kChinese},
      {"zh_CN", "en", nullptr, kEnglish},
      {"en_US", "zh", nullptr, kChinese},
      {"en_US", "zh", "en", kEnglish},
      {"zh_CN", "en", "zh", kChinese},
  };
  const std::string registry = testenv::ConfigHome() + "/zorvan/registry.reg";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + (c.setting ? c.setting : "-") + " " +
                 (c.option ? c.option : "-"));
    std::error_code ec;
    std::filesystem::remove(registry, ec);
    if (c.setting != nullptr) {
      testenv::WriteFile(registry, std::string("REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n"
                                               "\"LANGUAGE\"=\"") +
                                       c.setting + "\"\n");
    }
    ::setenv("LANGUAGE", c.language, 1);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--silent", "--once"})) << sim.stderr_text();
    std::vector<std::string> args = {"--start", "--port", "COM1"};
    if (c.option != nullptr) args.insert(args.end(), {"--lang", c.option});
    const auto r = RunZorvan(args);
    ::setenv("LANGUAGE", "zh_CN", 1);
    EXPECT_EQ(r.status, 4);
    // The outcome line first; the line under it says what to do.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.expected) << r.out;
    EXPECT_EQ(HasChinese(r.out), c.expected == kChinese) << r.out;
    std::filesystem::remove(registry, ec);
  }
  EXPECT_EQ(RunZorvan({"--start", "--lang", "fr"}).status, 2);
}

}  // namespace

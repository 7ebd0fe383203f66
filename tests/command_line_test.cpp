// The command line parsed in-process, without starting the program: the
// front end and the options each line gives, every option of the table in
// its place, each kind of bad usage with its complaint, and the help's list
// of options made from the same table.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/history_view.h"
#include "tests/support/parsed_args.h"
#include "tests/support/scoped_language.h"

namespace {

using testenv::Parse;

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + ("'" + arg + "'");
  return text;
}

// What a parse gave, as one line: the front end, then every part that is
// set, in the order of the struct.
std::string Describe(const CommandLine& c) {
  static const char* const kFrontEnds[] = {"window", "board", "command"};
  std::string text = kFrontEnds[static_cast<int>(c.frontEnd)];
  const auto flag = [&text](bool on, const char* name) {
    if (on) text += std::string(" ") + name;
  };
  const auto value = [&text](const std::optional<std::string>& v, const char* name) {
    if (v) text += std::string(" ") + name + "=" + *v;
  };
  const auto ms = [&text](const std::optional<DWORD>& v, const char* name) {
    if (v) text += std::string(" ") + name + "=" + std::to_string(*v);
  };
  if (!c.usageError.empty()) text += " error=" + c.usageError;
  if (c.language) text += std::string(" lang=") + LanguageName(*c.language);
  flag(c.help, "help");
  flag(c.version, "version");
  flag(c.listPorts, "list-ports");
  flag(c.dataDirPath, "data-dir-path");
  flag(c.history, "history");
  flag(c.doctor, "doctor");
  flag(c.start, "start");
  value(c.dataDir, "data-dir");
  for (size_t i = 0; i < c.ports.size(); ++i) text += (i == 0 ? " ports=" : ",") + c.ports[i];
  value(c.file, "file");
  value(c.map, "map");
  value(c.imageSha256, "image-sha256");
  flag(c.noFile, "no-file");
  value(c.lineLog, "line-log");
  ms(c.graceMs, "grace");
  ms(c.probeIntervalMs, "probe-interval");
  flag(c.quiet, "quiet");
  flag(c.events, "events");
  flag(c.serve, "serve");
  flag(c.cradles, "cradles");
  value(c.recordTo, "record-to");
  if (c.sinceMs) text += " since=" + std::to_string(*c.sinceMs);
  if (c.untilMs) text += " until=" + std::to_string(*c.untilMs);
  for (size_t i = 0; i < c.outcomes.size(); ++i)
    text += (i == 0 ? " outcomes=" : ",") + c.outcomes[i];
  for (size_t i = 0; i < c.procedures.size(); ++i) {
    text += (i == 0 ? " procedures=" : ",") + c.procedures[i];
  }
  flag(c.summary, "summary");
  flag(c.csv, "csv");
  flag(c.json, "json");
  flag(c.push, "push");
  return text;
}

TEST(CommandLine, EachLineChoosesItsFrontEndAndGivesWhatItSays) {
  struct Case {
    std::vector<std::string> args;
    std::string parsed;
  };
  const Case cases[] = {
      {{}, "window"},
      // --lang alone opens the window; the last one counts, in any case.
      {{"--lang", "en"}, "window lang=en"},
      {{"--lang", "en", "--lang", "ZH"}, "window lang=zh"},
      {{"--stations"}, "board"},
      {{"--lang", "zh", "--stations", "--lang", "en", "--stations"}, "board lang=en"},
      {{"-h"}, "command help"},
      {{"--version", "--lang", "en"}, "command lang=en version"},
      {{"--data-dir", "d", "--data-dir-path"}, "command data-dir-path data-dir=d"},
      // Nothing to do is the command's to say (command.h), not bad usage.
      {{"--data-dir", "d"}, "command data-dir=d"},
      {{"--history", "--list-ports"}, "command list-ports history"},
      {{"--start"}, "command start"},
      {{"--start", "--port", "COM1", "--file", "a.bin", "--map", "b.nm", "--grace", "0",
        "--line-log", "l", "-q", "--events"},
       "command start ports=COM1 file=a.bin map=b.nm line-log=l grace=0 quiet events"},
      // Several ports, each spelled as given; digits with a leading zero.
      {{"--start", "--port", "com1", "--port", "/dev/ttyUSB0", "--port", "socket://h:4001",
        "--serve", "--probe-interval", "01000", "--grace", "1000"},
       "command start ports=com1,/dev/ttyUSB0,socket://h:4001 grace=1000 probe-interval=1000 "
       "serve"},
      {{"--start", "--serve", "--probe-interval", "100"}, "command start probe-interval=100 serve"},
      {{"--start", "--serve", "--probe-interval", "60000"},
       "command start probe-interval=60000 serve"},
      // Cradles: followed, named as ports, checked.
      {{"--start", "--serve", "--cradles", "--file", "a.bin"},
       "command start file=a.bin serve cradles"},
      {{"--start", "--port", "usb-1.2.3"}, "command start ports=usb-1.2.3"},
      {{"--start", "--port", "usb-03:00.0-1.2-if1", "--port", "usb-1.10-port2"},
       "command start ports=usb-03:00.0-1.2-if1,usb-1.10-port2"},
      {{"--doctor"}, "command doctor"},
      {{"--doctor", "--port", "COM1", "--port", "usb-1.2"}, "command doctor ports=COM1,usb-1.2"},
      // The help takes --start's options without --start.
      {{"--help", "--port", "COM1"}, "command help ports=COM1"},
      // An empty value is a value: the image named "", not the stored one.
      {{"--start", "--file", ""}, "command start file="},
      // The image's pin, in lower case; no image at all.
      {{"--start", "--file", "a.bin", "--image-sha256", std::string(63, 'A') + "f"},
       "command start file=a.bin image-sha256=" + std::string(63, 'a') + "f"},
      {{"--start", "--no-file", "--serve"}, "command start no-file serve"},
      // Bad usage is told in the language that --lang names.
      {{"--lang", "en", "--bogus", "--lang", "zh"},
       "command error=unknown or incomplete option '--bogus' lang=en"},
      {{"--start", "--grace", "x", "--lang", "en"},
       "command error=--grace takes 0 to 1000 ms lang=en start"},
      // --history's filters: any port name (a cradle, a device gone), the
      // procedures by name or character, repeated filters kept in order.
      {{"--history", "--port", "usb-1.2.3", "--port", "com10", "--outcome", "failed", "--outcome",
        "no-answer", "--procedure", "$", "--procedure", "data upload", "--summary", "--csv"},
       "command history ports=usb-1.2.3,com10 outcomes=failed,no-answer "
       "procedures=code download,data upload summary csv"},
      {{"--history", "--json"}, "command history json"},
      {{"--history", "--push", "--record-to", "postgresql://zorvan@db.line:5433/line"},
       "command history record-to=postgresql://zorvan@db.line:5433/line push"},
      {{"--start", "--record-to", "postgres://db/line?sslmode=require"},
       "command start record-to=postgres://db/line?sslmode=require"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Parse(c.args)), c.parsed) << Joined(c.args);
  }
}

TEST(CommandLine, BadUsageSaysWhatIsWrongFirst) {
  const std::string portOnly = "--port goes with --start or --history or --doctor";
  const std::string times = ": YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] (local time) or today";
  const std::string cradles = "--cradles goes with --serve and names the ports itself: no --port";
  const std::string pinned = "--image-sha256 goes with --file and takes 64 hexadecimal digits";
  const std::string noFile = "--no-file goes with neither --file nor --map nor --image-sha256";
  const std::string sha = std::string(64, '0');
  const std::string probe = "--probe-interval goes with --serve and takes 100 to 60000 ms";
  const std::string noSuchPort =
      "no such port name (COM1 to COM9, a device path, a cradle's label such as usb-1.2.3, "
      "rfc2217://HOST:PORT or socket://HOST:PORT)";
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown or incomplete option '--bogus'"},
      {{"--start", "-x", "--bogus"}, "unknown or incomplete option '-x'"},
      {{"--start", "--port"}, "unknown or incomplete option '--port'"},
      {{"--lang"}, "unknown or incomplete option '--lang'"},
      // The board takes --lang and nothing else.
      {{"--stations", "--start"}, "unknown or incomplete option '--stations'"},
      {{"--help", "--stations"}, "unknown or incomplete option '--stations'"},
      {{"--port", "COM1"}, portOnly},
      {{"--doctor", "--port", "COM1", "--quiet"}, "--quiet goes with --start"},
      {{"--cradles"}, "--cradles goes with --start"},
      {{"--start", "--cradles"}, cradles},
      {{"--start", "--serve", "--cradles", "--port", "usb-1.2"}, cradles},
      // The first rule broken is told, in the help's order.
      {{"--port", "COM10"}, portOnly},
      {{"--quiet", "--since", "x"}, "--quiet goes with --start"},
      // An option of one command given with the other.
      {{"--history", "--file", "a.bin"}, "--file goes with --start"},
      {{"--start", "--summary"}, "--summary goes with --history"},
      {{"--start", "--probe-interval", "100"}, probe},
      {{"--start", "--serve", "--probe-interval", "99"}, probe},
      {{"--start", "--serve", "--probe-interval", "60001"}, probe},
      {{"--start", "--serve", "--probe-interval", "0060000"}, probe},
      {{"--start", "--serve", "--line-log", "l"},
       "--line-log names one exchange's file; it does not go with --serve"},
      {{"--start", "--no-file", "--file", "a.bin"}, noFile},
      {{"--start", "--no-file", "--map", "a.nm"}, noFile},
      {{"--start", "--file", "a.bin", "--image-sha256", sha, "--no-file"}, noFile},
      {{"--start", "--image-sha256", sha}, pinned},
      {{"--start", "--file", "a.bin", "--image-sha256", sha.substr(1)}, pinned},
      {{"--start", "--file", "a.bin", "--image-sha256", sha + "0"}, pinned},
      {{"--start", "--file", "a.bin", "--image-sha256", sha.substr(1) + "g"}, pinned},
      {{"--lang", "fr"}, "--lang takes zh or en"},
      {{"--stations", "--lang", "fr"}, "--lang takes zh or en"},
      {{"--start", "--lang", "en", "--lang", "de"}, "--lang takes zh or en"},
      {{"--start", "--grace", "1001"}, "--grace takes 0 to 1000 ms"},
      {{"--start", "--grace", "-1"}, "--grace takes 0 to 1000 ms"},
      {{"--start", "--grace", ""}, "--grace takes 0 to 1000 ms"},
      {{"--start", "--grace", "10 "}, "--grace takes 0 to 1000 ms"},
      {{"--start", "--port", "COM10"}, "--port 'COM10': " + noSuchPort},
      {{"--start", "--port", "COM0"}, "--port 'COM0': " + noSuchPort},
      {{"--start", "--port", ""}, "--port '': " + noSuchPort},
      {{"--start", "--port", "tty0"}, "--port 'tty0': " + noSuchPort},
      // A label's form: ports are numbers joined by dots.
      {{"--start", "--port", "usb-1..2"}, "--port 'usb-1..2': " + noSuchPort},
      {{"--start", "--port", "usb-"}, "--port 'usb-': " + noSuchPort},
      {{"--start", "--port", "usb-1.2-if"}, "--port 'usb-1.2-if': " + noSuchPort},
      {{"--start", "--port", "COM1", "--port", "com1"}, "the port 'com1' is given twice"},
      {{"--start", "--port", "/dev/x", "--port", "COM2", "--port", "/dev/x"},
       "the port '/dev/x' is given twice"},
      {{"--start", "--port", "COM1", "--port", "COM2", "--line-log", "l"},
       "--line-log goes with one --port only"},
      {{"--start", "--record-to", "postgresql://zorvan:secret@db/line"},
       "--record-to: the URI carries a password; passwords are taken only from libpq's password "
       "file (PGPASSFILE or ~/.pgpass), never from the settings or the command line: "
       "postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=require...], the password in libpq's "
       "password file (PGPASSFILE or ~/.pgpass)"},
      {{"--history", "--since", "2026-02-30"}, "--since" + times},
      {{"--history", "--since", "2026-02-03 24:00"}, "--since" + times},
      {{"--history", "--until", "yesterday"}, "--until" + times},
      {{"--history", "--until", "2026-1-03"}, "--until" + times},
      {{"--history", "--outcome", "none"},
       "--outcome 'none': succeeded, failed, no-answer, port-failed, device-lost or interrupted"},
      {{"--history", "--procedure", "no answer"},
       "--procedure 'no answer': 'code download', 'data download' or 'data upload' ($, # or %)"},
      {{"--history", "--csv", "--json"}, "--csv and --json do not go together"},
      {{"--history", "--push", "--port", "COM1"},
       "--push sends the records; it takes no filter, --summary, --csv or --json"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.frontEnd, FrontEnd::kCommand) << Joined(c.args);
    EXPECT_EQ(line.usageError, c.complaint) << Joined(c.args);
  }
  // A password given in the URI never shows in the complaint.
  for (const char* uri :
       {"postgresql://zorvan:s3cr3t@db/line", "postgres://db/line?password=s3cr3t",
        "postgresql://zorvan@db/line?password=s3cr3t&sslmode=require"}) {
    const std::string complaint = Parse({"--start", "--record-to", uri}).usageError;
    EXPECT_NE(complaint.find("carries a password"), std::string::npos) << complaint;
    EXPECT_EQ(complaint.find("s3cr3t"), std::string::npos) << complaint;
  }
  // A malformed URL is told in the network's terms, not as a name.
  const std::string url = Parse({"--start", "--port", "rfc2217://host"}).usageError;
  EXPECT_EQ(url.rfind("--port 'rfc2217://host': ", 0), 0u) << url;
  EXPECT_EQ(url.find(noSuchPort), std::string::npos) << url;
}

// Every option of the table parses in its place, by each of its spellings:
// one that goes with a command only with it (each of its commands), and
// alone it is told which it goes with; any other alone. One that takes a
// value is incomplete without.
TEST(CommandLine, EveryOptionOfTheTableParsesInItsPlace) {
  // A value that each option taking one accepts, then the options it needs
  // besides its command; an option that takes no value but needs others has
  // "" first.
  const std::map<std::string, std::vector<std::string>> kUse = {
      {"--cradles", {"", "--serve"}},
      {"--port", {"COM1"}},
      {"--file", {"a.bin"}},
      {"--map", {"a.nm"}},
      {"--image-sha256", {std::string(64, 'a'), "--file", "a.bin"}},
      {"--data-dir", {"d"}},
      {"--grace", {"25"}},
      {"--line-log", {"l"}},
      {"--probe-interval", {"500", "--serve"}},
      {"--record-to", {"postgresql://zorvan@db/line"}},
      {"--since", {"2026-05-04 09:12"}},
      {"--until", {"today"}},
      {"--outcome", {"interrupted"}},
      {"--procedure", {"%"}},
      {"--lang", {"en"}},
  };
  const std::vector<OptionInfo> table = OptionTable();
  ASSERT_FALSE(table.empty());
  for (const OptionInfo& option : table) {
    for (const char* spelling : {option.name, option.shortName}) {
      if (spelling == nullptr) continue;
      SCOPED_TRACE(spelling);
      const auto use = kUse.find(option.name);
      ASSERT_EQ(use != kUse.end() && !use->second.front().empty(), option.value != nullptr);
      std::vector<std::string> args = {spelling};
      std::vector<std::string> besides;
      if (use != kUse.end()) {
        if (option.value != nullptr) args.push_back(use->second.front());
        besides.assign(use->second.begin() + 1, use->second.end());
      }
      std::vector<std::vector<std::string>> places;  // what it is given with
      if (option.goesWith == 0) places.push_back(besides);
      for (const auto& [bit, command] :
           {std::pair{kWithStart, "--start"}, {kWithHistory, "--history"}, {kWithDoctor, "--doctor"}}) {
        if ((option.goesWith & bit) == 0) continue;
        std::vector<std::string> with = {command};
        with.insert(with.end(), besides.begin(), besides.end());
        places.push_back(with);
      }
      if (option.goesWith != 0) {
        std::vector<std::string> alone = args;
        alone.insert(alone.end(), besides.begin(), besides.end());
        EXPECT_EQ(Parse(alone).usageError,
                  std::string(option.name) + " goes with " + CommandsText(option.goesWith))
            << Joined(alone);
      }
      for (const std::vector<std::string>& rest : places) {
        std::vector<std::string> all = rest;
        all.insert(all.end(), args.begin(), args.end());
        const CommandLine line = Parse(all);
        EXPECT_EQ(line.usageError, "") << Joined(all);
        EXPECT_NE(Describe(line), Describe(Parse(rest))) << Joined(all) << ": it changes nothing";
      }
      if (option.value != nullptr) {
        EXPECT_EQ(Parse({"--start", spelling}).usageError,
                  std::string("unknown or incomplete option '") + spelling + "'");
      }
    }
  }
  EXPECT_EQ(CommandsText(kWithStart | kWithHistory), "--start or --history");
}

// --since and --until as moments of local time: a day alone from its
// first moment, and for --until to its end.
TEST(CommandLine, TimesAreLocalAndADayCountsWhole) {
  const char* old = ::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  struct Case {
    const char* text;
    bool until;
    std::int64_t ms;
  };
  const Case cases[] = {
      {"2026-05-04", false, 1777845600000},  // 2026-05-03T22:00Z
      {"2026-05-04", true, 1777932000000},   // the next day's first moment
      {"2026-05-04 09:12", false, 1777878720000}, {"2026-05-04T09:12:30", true, 1777878750000},
      {"2026-12-31", true, 1798758000000},  // into the next year
      {"2026-03-29", true, 1774821600000},  // a day of 23 hours
  };
  for (const Case& c : cases) {
    std::int64_t ms = 0;
    EXPECT_TRUE(ParseTimeBound(c.text, c.until, &ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
  std::int64_t ms = 0;
  for (const char* bad : {"2026-05-04 9:12", "2026-05-04 09:12:", "2026-05-32", "2026-02-29",
                          "today ", "", "2026-05-04x09:12", "2026-03-29 02:30"}) {
    EXPECT_FALSE(ParseTimeBound(bad, false, &ms)) << bad;
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// Each of the help's lists of options is the table's: each listed option's
// name, value and entry, in the table's order, with its lines aligned.
TEST(CommandLine, TheHelpListsTheTablesOptions) {
  const ScopedLanguage english(Language::kEnglish);
  const std::string help = HelpText();
  // Each list follows the line that announces it.
  const std::pair<const char * OptionInfo::*, const char*> lists[] = {
      {&OptionInfo::entry, "exactly as pressing Start would:\n"},
      {&OptionInfo::historyEntry, "--history prints the records, newest last; its options:\n"}};
  for (const auto& [entryOf, announce] : lists) {
    size_t at = help.find(announce);
    ASSERT_NE(at, std::string::npos) << announce;
    int listed = 0;
    for (const OptionInfo& option : OptionTable()) {
      if (option.*entryOf == nullptr) continue;
      ++listed;
      std::string head = std::string("\n  ") + option.name;
      if (option.shortName != nullptr) head += std::string(", ") + option.shortName;
      if (option.value != nullptr) head += std::string(" ") + option.value;
      const size_t found = help.find(head + " ", at);
      ASSERT_NE(found, std::string::npos) << head;
      const std::string entry = option.*entryOf;
      const std::string firstLine = entry.substr(0, entry.find('\n'));
      const size_t line = help.find(firstLine, found);
      EXPECT_EQ(line, std::max(found + 1 + 15, found + head.size() + 2)) << head;
      if (entry.find('\n') != std::string::npos) {
        const std::string second = entry.substr(entry.find('\n') + 1);
        EXPECT_EQ(
            help.find("\n" + std::string(15, ' ') + second.substr(0, second.find('\n')), line),
            line + firstLine.size())
            << head;
      }
      at = found + 1;
    }
    EXPECT_GT(listed, 0);
  }
}

}  // namespace

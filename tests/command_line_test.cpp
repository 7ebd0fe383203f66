// The command line parsed in-process, without starting the program: the
// front end and the options each line gives, every option of the table in
// its place, each kind of bad usage with its complaint, and the help's list
// of options made from the same table.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/help.h"

namespace {

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zorvan");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Parse(c.args)), c.parsed) << Joined(c.args);
  }
}

TEST(CommandLine, BadUsageSaysWhatIsWrongFirst) {
  const std::string startOnly =
      "--port, --file, --image-sha256, --no-file, --map, --grace, --quiet, --events, "
      "--line-log, --serve and --probe-interval go with --start";
  const std::string pinned = "--image-sha256 goes with --file and takes 64 hexadecimal digits";
  const std::string noFile = "--no-file goes with neither --file nor --map nor --image-sha256";
  const std::string sha = std::string(64, '0');
  const std::string probe = "--probe-interval goes with --serve and takes 100 to 60000 ms";
  const std::string noSuchPort =
      "no such port name (COM1 to COM9, a device path, rfc2217://HOST:PORT or "
      "socket://HOST:PORT)";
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
      {{"--port", "COM1"}, startOnly},
      // The first rule broken is told, in the help's order.
      {{"--port", "COM10"}, startOnly},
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
      {{"--start", "--port", "COM1", "--port", "com1"}, "the port 'com1' is given twice"},
      {{"--start", "--port", "/dev/x", "--port", "COM2", "--port", "/dev/x"},
       "the port '/dev/x' is given twice"},
      {{"--start", "--port", "COM1", "--port", "COM2", "--line-log", "l"},
       "--line-log goes with one --port only"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.frontEnd, FrontEnd::kCommand) << Joined(c.args);
    EXPECT_EQ(line.usageError, c.complaint) << Joined(c.args);
  }
  // A malformed URL is told in the network's terms, not as a name.
  const std::string url = Parse({"--start", "--port", "rfc2217://host"}).usageError;
  EXPECT_EQ(url.rfind("--port 'rfc2217://host': ", 0), 0u) << url;
  EXPECT_EQ(url.find(noSuchPort), std::string::npos) << url;
}

// Every option of the table parses in its place, by each of its spellings:
// one that goes with --start only with it (the complaint without it names
// exactly those), any other alone; one that takes a value is incomplete
// without.
TEST(CommandLine, EveryOptionOfTheTableParsesInItsPlace) {
  // A value that each option taking one accepts, and the options it needs
  // besides --start.
  const std::map<std::string, std::vector<std::string>> kUse = {
      {"--port", {"COM1"}},  {"--file", {"a.bin"}},
      {"--map", {"a.nm"}},   {"--image-sha256", {std::string(64, 'a'), "--file", "a.bin"}},
      {"--data-dir", {"d"}}, {"--grace", {"25"}},
      {"--line-log", {"l"}}, {"--probe-interval", {"500", "--serve"}},
      {"--lang", {"en"}},
  };
  // The complaint names exactly the options that go with --start.
  const std::string startOnly = Parse({"--quiet"}).usageError;
  const auto names = [&startOnly](const std::string& name) {
    return startOnly.find(name + ",") != std::string::npos ||
           startOnly.find(name + " ") != std::string::npos;
  };
  const std::vector<OptionInfo> table = OptionTable();
  ASSERT_FALSE(table.empty());
  for (const OptionInfo& option : table) {
    EXPECT_EQ(names(option.name), option.needsStart) << option.name << ": " << startOnly;
    for (const char* spelling : {option.name, option.shortName}) {
      if (spelling == nullptr) continue;
      SCOPED_TRACE(spelling);
      const auto use = kUse.find(option.name);
      ASSERT_EQ(use != kUse.end(), option.value != nullptr);
      // What the option needs besides, then the option and its value.
      std::vector<std::string> rest;
      if (option.needsStart) rest.push_back("--start");
      std::vector<std::string> args = {spelling};
      if (use != kUse.end()) {
        args.push_back(use->second.front());
        rest.insert(rest.end(), use->second.begin() + 1, use->second.end());
      }
      if (option.needsStart) {
        std::vector<std::string> alone = args;
        alone.insert(alone.end(), rest.begin() + 1, rest.end());
        EXPECT_EQ(Parse(alone).usageError, startOnly) << Joined(alone);
      }
      std::vector<std::string> all = rest;
      all.insert(all.end(), args.begin(), args.end());
      const CommandLine line = Parse(all);
      EXPECT_EQ(line.usageError, "") << Joined(all);
      EXPECT_NE(Describe(line), Describe(Parse(rest))) << Joined(all) << ": it changes nothing";
      if (option.value != nullptr) {
        EXPECT_EQ(Parse({"--start", spelling}).usageError,
                  std::string("unknown or incomplete option '") + spelling + "'");
      }
    }
  }
}

// The help's list of --start's options is the table's: each listed option's
// name, value and entry, in the table's order, with its lines aligned.
TEST(CommandLine, TheHelpListsTheTablesOptions) {
  const std::string help = HelpText();
  size_t at = 0;
  int listed = 0;
  for (const OptionInfo& option : OptionTable()) {
    if (option.entry == nullptr) continue;
    ++listed;
    std::string head = std::string("\n  ") + option.name;
    if (option.shortName != nullptr) head += std::string(", ") + option.shortName;
    if (option.value != nullptr) head += std::string(" ") + option.value;
    const size_t found = help.find(head + " ", at);
    ASSERT_NE(found, std::string::npos) << head;
    const std::string entry = option.entry;
    const std::string firstLine = entry.substr(0, entry.find('\n'));
    const size_t line = help.find(firstLine, found);
    EXPECT_EQ(line, std::max(found + 1 + 15, found + head.size() + 2)) << head;
    if (entry.find('\n') != std::string::npos) {
      const std::string second = entry.substr(entry.find('\n') + 1);
      EXPECT_EQ(help.find("\n" + std::string(15, ' ') + second.substr(0, second.find('\n')), line),
                line + firstLine.size())
          << head;
    }
    at = found + 1;
  }
  EXPECT_GT(listed, 0);
}

}  // namespace

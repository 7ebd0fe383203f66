/*
 * Turns argv into a CommandLine and names the front end that is to act on it. Reading takes two
 * steps: each argument is looked up in one table, whose row stores the value as typed, and once
 * all are read the combination is checked and the typed values are converted. The first complaint
 * found ends the checks and becomes usageError, which sends the run to the command front end
 * whatever else was asked. The same table supplies the option texts for other code, and small
 * helpers settle the language and whether the stored image path applies.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/station_settings.h"
#include "app/zorvanDlg.h"
#include "cli/history_view.h"
#include "exchange/result.h"
#include "platform/digest.h"
#include "platform/net_url.h"
#include "platform/port_names.h"
#include "records/line_server.h"

namespace {

// What the options give, as the table's rows set it: the command line and
// the values checked once every option has been read.
struct OptionRow;
// The strings wait here unconverted because their checks can depend on an option that comes later:
// in "--probe-interval 500 --serve" the value is read before --serve is known. Complaint moves
// them into line once the whole command line has been seen.
struct Given {
  CommandLine line;
  std::optional<std::string> lang;           // as given
  std::optional<std::string> grace;          // as given
  std::optional<std::string> probeInterval;  // as given
  std::optional<std::string> since;          // as given
  std::optional<std::string> until;          // as given
  std::vector<std::string> procedures;       // as given
  std::optional<std::string> imageSha256;    // as given
  std::vector<const OptionRow*> given;       // every option given, in order
  int actions = 0;                           // options given other than --lang and --stations
};

// One option (command_line.h) and what it sets.
struct OptionRow {
  // The initialisers give name, short name, value name, goesWith and help texts in that order. A
  // null value name means that the option takes no argument, and apply then gets a null pointer. A
  // goesWith of 0 ties the option to no command, as with --data-dir.
  OptionInfo info;
  void (*apply)(Given& given, const char* value);
};

// The listed options first, in the help's order.
const OptionRow kOptions[] = {
    {{"--port", nullptr, "PORT", kWithStart | kWithHistory | kWithDoctor,
      "COM1 to COM9, a device path such as /dev/ttyUSB0, or a\n"
      "port on a serial device server: rfc2217://HOST:PORT or\n"
      "socket://HOST:PORT (default: the port chosen in the window\n"
      "last time); given more than once, one exchange per port at\n"
      "once (below)",
      "only the exchanges on this port, device or cradle (COMn in\n"
      "any case); given more than once, on any of them"},
     [](Given& g, const char* v) { g.line.ports.push_back(v); }},
    {{"--file", nullptr, "PATH", kWithStart,
      "firmware image for a '$' exchange; its symbol map is PATH\n"
      "with the extension .nm. It must exist and be readable before\n"
      "the port is opened. Its SHA-256 and size are taken then, and\n"
      "each download proves that the bytes it reads still have that\n"
      "SHA-256: an image changed since is refused (exit status 5),\n"
      "nothing sent after the probe's answer. Without --file one\n"
      "exchange takes the path stored for the window; serving and\n"
      "several ports take none"},
     [](Given& g, const char* v) { g.line.file = v; }},
    {{"--map", nullptr, "PATH", kWithStart,
      "the image's symbol map instead (the station board passes the\n"
      "map that its Browse button chose)"},
     [](Given& g, const char* v) { g.line.map = v; }},
    {{"--image-sha256", nullptr, "HEX", kWithStart,
      "the --file image's SHA-256 (64 hex digits) as it\n"
      "was chosen, in place of the one it has now: a download of\n"
      "any other image is refused as above (the station board\n"
      "passes the SHA-256 taken when its image was chosen)"},
     [](Given& g, const char* v) { g.imageSha256 = v; }},
    {{"--no-file", nullptr, nullptr, kWithStart,
      "no firmware image: a '$' exchange is refused at once, with a\n"
      "line saying to choose an image (the stored path is not used)"},
     [](Given& g, const char*) { g.line.noFile = true; }},
    {{"--quiet", "-q", nullptr, kWithStart, "no progress on standard error"},
     [](Given& g, const char*) { g.line.quiet = true; }},
    {{"--events", nullptr, nullptr, kWithStart,
      "JSON Lines on standard output instead of the transcript, one\n"
      "object a line, flushed at once: start, phase, progress, line,\n"
      "box and end (outcome, exit status, bytes, seconds, file, the\n"
      "image's SHA-256, the run id of its record), as\n"
      "events.schema.json in the documentation describes"},
     [](Given& g, const char*) { g.line.events = true; }},
    {{"--data-dir", nullptr, "DIR", 0, "folder of the data files for this run"},
     [](Given& g, const char* v) { g.line.dataDir = v; }},
    {{"--grace", nullptr, "MS", kWithStart,
      "how long an answer of the handheld may come late, 0 to 1000\n"
      "ms (default: the GRACE setting, else 25, or 200 on a\n"
      "network port, whose answers come a round trip later). A USB\n"
      "serial adapter holds what it receives up to its latency\n"
      "timer (often 16 ms); 0 reads each answer once, right after the\n"
      "protocol's pause, and suits only ports without such delay"},
     [](Given& g, const char* v) { g.grace = v; }},
    {{"--line-log", nullptr, "FILE", kWithStart,
      "write every byte sent and received, every pause and\n"
      "every purge to FILE as it happens, one line each with its\n"
      "time in microseconds since the start: '<us> > hex' sent,\n"
      "'<us> < hex' received, '<us> # text' the rest. A write is\n"
      "timed when its bytes reach the driver"},
     [](Given& g, const char* v) { g.line.lineLog = v; }},
    {{"--serve", nullptr, nullptr, kWithStart,
      "keep serving: after each exchange wait for the next handheld\n"
      "and run again, until interrupted (below)"},
     [](Given& g, const char*) { g.line.serve = true; }},
    {{"--cradles", nullptr, nullptr, kWithStart,
      "with --serve, instead of --port: a station for every cradle\n"
      "(USB socket, /dev/serial/by-path) and for each one plugged\n"
      "in later, named by its label (usb-1.2.3); an unplugged\n"
      "cradle's station waits for it (below)"},
     [](Given& g, const char*) { g.line.cradles = true; }},
    {{"--probe-interval", nullptr, "MS", kWithStart,
      "while serving, the pause between two probes for the\n"
      "next handheld, 100 to 60000 ms (default: the PROBEINTERVAL\n"
      "setting of the stations, else 1000)"},
     [](Given& g, const char* v) { g.probeInterval = v; }},
    {{"--record-to", nullptr, "URI", kWithStart | kWithHistory,
      "the line's server that the records of this run go to\n"
      "(default: the RECORDTO setting): a libpq URI,\n"
      "postgresql://USER@HOST[:PORT]/DATABASE[?sslmode=require];\n"
      "the password only from ~/.pgpass (PGPASSFILE), never in the URI",
      "the line's server that --push sends to (default: the\n"
      "RECORDTO setting)"},
     [](Given& g, const char* v) { g.line.recordTo = v; }},
    {{"--since", nullptr, "TIME", kWithHistory, nullptr,
      "only the exchanges that began at TIME or later: YYYY-MM-DD,\n"
      "YYYY-MM-DD HH:MM[:SS] (local time), or today"},
     [](Given& g, const char* v) { g.since = v; }},
    {{"--until", nullptr, "TIME", kWithHistory, nullptr,
      "only those that began before TIME; a day alone counts\n"
      "whole (--until today: up to now)"},
     [](Given& g, const char* v) { g.until = v; }},
    {{"--outcome", nullptr, "NAME", kWithHistory, nullptr,
      "only those that ended so: succeeded, failed, no-answer,\n"
      "port-failed, device-lost or interrupted; given more than\n"
      "once, any of them"},
     [](Given& g, const char* v) { g.line.outcomes.push_back(v); }},
    {{"--procedure", nullptr, "NAME", kWithHistory, nullptr,
      "only those of this procedure: 'code download', 'data\n"
      "download' or 'data upload' (or its character: $, #, %); given\n"
      "more than once, any of them"},
     [](Given& g, const char* v) { g.procedures.push_back(v); }},
    {{"--summary", nullptr, nullptr, kWithHistory, nullptr,
      "instead of the records, per station, per image and per\n"
      "day: the exchanges, those that succeeded, those that did\n"
      "not by the step they failed at, and the share that succeeded"},
     [](Given& g, const char*) { g.line.summary = true; }},
    {{"--csv", nullptr, nullptr, kWithHistory, nullptr,
      "the records (or the summary) as CSV, every column, a header\n"
      "line first"},
     [](Given& g, const char*) { g.line.csv = true; }},
    {{"--json", nullptr, nullptr, kWithHistory, nullptr,
      "the records (or the summary) as JSON Lines, one object a\n"
      "line"},
     [](Given& g, const char*) { g.line.json = true; }},
    {{"--push", nullptr, nullptr, kWithHistory, nullptr,
      "send the records that wait for the line's server now and\n"
      "say how many went; exit status 1 while some still wait"},
     [](Given& g, const char*) { g.line.push = true; }},
    {{"--start", nullptr, nullptr, 0, nullptr}, [](Given& g, const char*) { g.line.start = true; }},
    {{"--help", "-h", nullptr, 0, nullptr}, [](Given& g, const char*) { g.line.help = true; }},
    {{"--version", nullptr, nullptr, 0, nullptr},
     [](Given& g, const char*) { g.line.version = true; }},
    {{"--list-ports", nullptr, nullptr, 0, nullptr},
     [](Given& g, const char*) { g.line.listPorts = true; }},
    {{"--data-dir-path", nullptr, nullptr, 0, nullptr},
     [](Given& g, const char*) { g.line.dataDirPath = true; }},
    {{"--history", nullptr, nullptr, 0, nullptr},
     [](Given& g, const char*) { g.line.history = true; }},
    {{"--doctor", nullptr, nullptr, 0, nullptr},
     [](Given& g, const char*) { g.line.doctor = true; }},
    {{"--lang", nullptr, "zh|en", 0, nullptr}, [](Given& g, const char* v) { g.lang = v; }},
    // The board; it takes --lang and nothing else (checked before the rows).
    {{"--stations", nullptr, nullptr, 0, nullptr}, [](Given&, const char*) {}},
};

// The match is exact, so "--port=COM1" finds nothing and a value has to be an argument of its own.
// The pointer leads into the constant table, which outlives every parse, so Given can keep it.
const OptionRow* FindOption(const std::string& arg) {
  for (const OptionRow& row : kOptions) {
    if (arg == row.info.name || (row.info.shortName && arg == row.info.shortName)) return &row;
  }
  return nullptr;
}

// Takes the result of FindOption as it is: a null row matches no name.
bool Is(const OptionRow* row, const char* name) {
  return row != nullptr && std::strcmp(row->info.name, name) == 0;
}

// The board's command line: --stations and --lang with its value, nothing
// else, and --stations at least once.
bool AsksForBoard(int argc, const char* const* argv) {
  // "--lang en --stations" gives true; "--lang en" alone leaves this false, and so does an empty
  // command line. Any other option, or a --lang without its value, ends the search with false.
  bool board = false;
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = FindOption(argv[i]);
    if (Is(row, "--stations")) {
      board = true;
    } else if (Is(row, "--lang") && i + 1 < argc) {
      // Steps over the language, so that its text is not looked up as an option.
      ++i;
    } else {
      return false;
    }
  }
  return board;
}

// A time in milliseconds: decimal digits, no more of them than the largest
// value has, from least to most (--grace, --probe-interval).
bool ParseMilliseconds(const std::string& text, DWORD least, DWORD most, DWORD* ms) {
  // These tests come before std::stoul, which throws on text without digits or on a number too
  // large, and would accept a sign or leading spaces. With a largest value of 60000 five
  // characters are allowed, so "000100" is refused for its length although it means 100.
  if (text.empty() || text.size() > std::to_string(most).size() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long value = std::stoul(text);
  // The length alone lets too much through: 99999 has as many digits as 60000 and is refused here.
  // Both ends of the range are accepted, and *ms stays as it was on failure.
  if (value < least || value > most) return false;
  *ms = static_cast<DWORD>(value);
  return true;
}

// The language of --lang into the command line when it names one; false
// when it is given and names none.
bool TakeLanguage(Given& g) {
  // Without --lang nothing is wrong and line.language stays empty, which leaves the choice to
  // ChooseLanguage.
  if (!g.lang) return true;
  Language language = Language::kChinese;
  if (!ParseLanguageName(*g.lang, &language)) return false;
  g.line.language = language;
  return true;
}

// What is wrong with the ports of a run (not those of --history, a filter
// that may name a cradle or a device no longer there).
std::string PortsComplaint(const CommandLine& line) {
  if (line.history && !line.start) return "";
  for (const std::string& port : line.ports) {
    // A name that names no port never opens, whatever the machine has:
    // COM10, COM0, an empty name, a malformed URL.
    if (ResolvePortName(port.c_str()).empty()) {
      // The general reason, for a name that is no URL. For one that looks like a URL, ParseUrl is
      // called just to give its own reason; the parsed parts are not used.
      std::string why =
          "no such port name (COM1 to COM9, a device path, a cradle's label such as "
          "usb-1.2.3, rfc2217://HOST:PORT or socket://HOST:PORT)";
      netport::Url url;
      if (netport::LooksLikeUrl(port.c_str())) netport::ParseUrl(port, &url, &why);
      return "--port '" + port + "': " + why;
    }
  }
  if (line.ports.size() < 2) return "";
  // Several stations: each port once, and no --line-log, which names one
  // file.
  if (line.lineLog) return "--line-log goes with one --port only";
  std::vector<std::string> seen;
  for (const std::string& port : line.ports) {
    // Ports are compared by their canonical names, so that two spellings with the same canonical
    // name count as one port. The complaint quotes the second one as it was typed.
    const std::string key = CanonicalPortName(port);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return "the port '" + port + "' is given twice";
    }
    seen.push_back(key);
  }
  return "";
}

// What is wrong with --history's options, or "": each is read into the
// command line as it is checked.
std::string HistoryComplaint(Given& g) {
  CommandLine& line = g.line;
  if (g.since) {
    std::int64_t ms = 0;
    if (!ParseTimeBound(*g.since, false, &ms)) return "--since: " + std::string(kTimeForms);
    line.sinceMs = ms;
  }
  if (g.until) {
    std::int64_t ms = 0;
    // The flag is true here and false for --since, because a day alone means its beginning as a
    // lower bound, while as an upper bound the day counts whole.
    if (!ParseTimeBound(*g.until, true, &ms)) return "--until: " + std::string(kTimeForms);
    line.untilMs = ms;
  }
  // The names are checked and stay in line.outcomes as text; kNone is the answer that marks a name
  // as unknown.
  for (const std::string& outcome : line.outcomes) {
    if (OutcomeFromName(outcome) == ExchangeOutcome::kNone) {
      return "--outcome '" + outcome +
             "': succeeded, failed, no-answer, port-failed, device-lost or interrupted";
    }
  }
  for (const std::string& procedure : g.procedures) {
    // A single character is tried as a mode first: it counts when its procedure name leads back to
    // a mode. "$" passes this way and is kept as the mode, while "code download" is longer than
    // one character and goes through ProcedureMode directly. A single character that fails the
    // first test is still tried as a name, and 0 means that neither fitted.
    const char mode = procedure.size() == 1 && ProcedureMode(ProcedureName(procedure[0])) != 0
                          ? procedure[0]
                          : ProcedureMode(procedure);
    if (mode == 0) {
      return "--procedure '" + procedure +
             "': 'code download', 'data download' or 'data upload' ($, # or %)";
    }
    // Stored by name whichever way it was given, so "$" and "code download" end up as the same
    // filter.
    line.procedures.push_back(ProcedureName(mode));
  }
  if (line.csv && line.json) return "--csv and --json do not go together";
  // HistoryFiltered looks at the command line, so this test has to follow the steps above that
  // store the time bounds and the procedures in it.
  if (line.push && (line.summary || line.csv || line.json || HistoryFiltered(line))) {
    return "--push sends the records; it takes no filter, --summary, --csv or --json";
  }
  return "";
}

// What is wrong with the options read, or "" when nothing is. The language
// is taken first, so that bad usage too is told in it.
std::string Complaint(Given& g) {
  CommandLine& line = g.line;
  // A bad --lang is remembered and not told yet. If one of the checks before the test of
  // languageNamed fails as well, that complaint is the one the user gets.
  const bool languageNamed = TakeLanguage(g);
  // The commands given, as the same bits that goesWith uses, so that one mask test answers whether
  // an option has a command it belongs to.
  const unsigned commands = (line.start ? kWithStart : 0u) | (line.history ? kWithHistory : 0u) |
                            (line.doctor ? kWithDoctor : 0u);
  for (const OptionRow* row : g.given) {
    const unsigned goesWith = row->info.goesWith;
    // One command in common is enough: --port passes with --history although it also goes with
    // --start. With "--serve --history" the masks share nothing and the complaint reads "--serve
    // goes with --start". The help lifts this rule, but the checks of values further down still
    // apply to it.
    if (goesWith != 0 && (goesWith & commands) == 0 && !line.help) {
      return std::string(row->info.name) + " goes with " + CommandsText(goesWith);
    }
  }
  if (line.noFile && (line.file || line.map || g.imageSha256)) {
    return "--no-file goes with neither --file nor --map nor --image-sha256";
  }
  if (g.imageSha256) {
    if (!line.file || !IsSha256Hex(*g.imageSha256)) {
      return "--image-sha256 goes with --file and takes 64 hexadecimal digits";
    }
    std::string hex = *g.imageSha256;
    // Brings the digest to lower case, so that it is passed on in one spelling. The lambda takes
    // unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    line.imageSha256 = hex;
  }
  if (g.probeInterval) {
    DWORD ms = 0;
    // --serve is tested first, so without it even a value in range is refused; the message
    // therefore names both conditions. When the option is absent, probeIntervalMs is left unset
    // here.
    if (!line.serve ||
        !ParseMilliseconds(*g.probeInterval, kMinProbeIntervalMs, kMaxProbeIntervalMs, &ms)) {
      return "--probe-interval goes with --serve and takes " + std::to_string(kMinProbeIntervalMs) +
             " to " + std::to_string(kMaxProbeIntervalMs) + " ms";
    }
    line.probeIntervalMs = ms;
  }
  if (line.serve && line.lineLog) {
    return "--line-log names one exchange's file; it does not go with --serve";
  }
  // From here on --cradles implies --serve and an empty list of ports. UsesStoredImage relies on
  // the first when it asks about serve and not about cradles.
  if (line.cradles && (!line.serve || !line.ports.empty())) {
    return "--cradles goes with --serve and names the ports itself: no --port";
  }
  if (!languageNamed) return "--lang takes zh or en";
  // A grace of 0 is a valid value and differs from no --grace at all: the first sets graceMs to 0,
  // the second leaves it unset.
  if (g.grace) {
    DWORD ms = 0;
    if (!ParseMilliseconds(*g.grace, 0, CTransferDlg::MaxAnswerGraceMs(), &ms)) {
      return "--grace takes 0 to " + std::to_string(CTransferDlg::MaxAnswerGraceMs()) + " ms";
    }
    line.graceMs = ms;
  }
  if (const std::string c = PortsComplaint(line); !c.empty()) return c;
  if (line.recordTo) {
    std::string why;
    // This checks the URI and changes nothing: the table's row has already put it into the command
    // line as typed.
    if (!CheckServerUri(*line.recordTo, &why)) return "--record-to: " + why;
  }
  // Called without --history too. The loop over the given options has by then refused the options
  // that belong to --history alone, unless --help was given, in which case their values are still
  // checked here.
  return HistoryComplaint(g);
}

}  // namespace

// The board is recognised by a look at the whole command line before the options are applied,
// since --stations is valid only when nothing but --lang stands beside it. After that each option
// is applied in order, so a single value given twice keeps the last one, while --port, --outcome
// and --procedure collect theirs.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  Given g;
  const bool board = AsksForBoard(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionRow* row = FindOption(arg);
    // Three cases end the reading: an unknown option, one whose value is missing because it is the
    // last argument, and --stations next to anything but --lang. The null test has to stay first,
    // as the second case reads the row.
    if (row == nullptr || (row->info.value && i + 1 >= argc) || (Is(row, "--stations") && !board)) {
      // Reading stops here, so a --lang that came earlier is taken now to tell the error in that
      // language; one further on is not seen. A name that is no language leaves the choice open
      // and adds no complaint.
      TakeLanguage(g);
      g.line.frontEnd = FrontEnd::kCommand;
      g.line.usageError = "unknown or incomplete option '" + arg + "'";
      return g.line;
    }
    // Moves i on to the value, which the test above has made sure exists. The value is taken
    // whatever it looks like: "--port --quiet" gives a port named "--quiet".
    row->apply(g, row->info.value ? argv[++i] : nullptr);
    g.given.push_back(row);
    // --lang and --stations are left out because they go with the window and the board; counting
    // them would send "--lang en" to the command front end.
    if (!Is(row, "--lang") && !Is(row, "--stations")) ++g.actions;
  }
  g.line.usageError = Complaint(g);
  // The error is tested as well as the count: "--lang fr" alone has no action but still goes to
  // the command front end, which tells the bad usage.
  if (!g.line.usageError.empty() || g.actions > 0) {
    g.line.frontEnd = FrontEnd::kCommand;
  } else {
    g.line.frontEnd = board ? FrontEnd::kBoard : FrontEnd::kWindow;
  }
  return g.line;
}

// The path stored for the window serves one exchange that names no image. No port at all counts
// like one here, while several ports, --serve and --no-file each rule the stored path out.
bool UsesStoredImage(const CommandLine& line) {
  return !line.file && !line.noFile && !line.serve && line.ports.size() <= 1;
}

// The command line comes first, then the stored setting, then the environment. The Chinese set
// below is a start value for the call and no default: when StoredLanguage returns false, the
// environment decides.
Language ChooseLanguage(const CommandLine& line) {
  if (line.language) return *line.language;
  Language language = Language::kChinese;
  if (StoredLanguage(&language)) return language;
  return LanguageFromEnvironment();
}

// The names come in the order of the list below, whatever the option: the bits for --start and
// --history give "--start or --history". A mask of 0 gives an empty text, and Complaint does not
// ask for one.
std::string CommandsText(unsigned goesWith) {
  std::string text;
  for (const auto& [bit, name] : {std::pair{kWithStart, "--start"}, {kWithHistory, "--history"}, {kWithDoctor, "--doctor"}}) {
    if ((goesWith & bit) != 0) text += (text.empty() ? "" : " or ") + std::string(name);
  }
  return text;
}

// Copies the descriptions without their apply functions, in the order of the table. Moving a row
// of kOptions therefore moves the option for the callers of this function too.
std::vector<OptionInfo> OptionTable() {
  std::vector<OptionInfo> table;
  for (const OptionRow& row : kOptions) table.push_back(row.info);
  return table;
}

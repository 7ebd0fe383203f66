#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/station_settings.h"
#include "app/zorvanDlg.h"
#include "platform/digest.h"
#include "platform/net_port.h"
#include "platform/port_names.h"

namespace {

// What the options give, as the table's rows set it: the command line and
// the values checked once every option has been read.
struct Given {
  CommandLine line;
  std::optional<std::string> lang;           // as given
  std::optional<std::string> grace;          // as given
  std::optional<std::string> probeInterval;  // as given
  std::optional<std::string> imageSha256;    // as given
  bool startOnly = false;                    // an option that goes with --start was given
  int actions = 0;                           // options given other than --lang and --stations
};

// One option (command_line.h) and what it sets.
struct OptionRow {
  OptionInfo info;
  void (*apply)(Given& given, const char* value);
};

// The listed options first, in the help's order.
const OptionRow kOptions[] = {
    {{"--port", nullptr, "PORT", true,
      "COM1 to COM9, a device path such as /dev/ttyUSB0, or a\n"
      "port on a serial device server: rfc2217://HOST:PORT or\n"
      "socket://HOST:PORT (default: the port chosen in the window\n"
      "last time); given more than once, one exchange per port at\n"
      "once (below)"},
     [](Given& g, const char* v) { g.line.ports.push_back(v); }},
    {{"--file", nullptr, "PATH", true,
      "firmware image for a '$' exchange; its symbol map is PATH\n"
      "with the extension .nm. It must exist and be readable before\n"
      "the port is opened. Its SHA-256 and size are taken then, and\n"
      "each download proves that the bytes it reads still have that\n"
      "SHA-256: an image changed since is refused (exit status 5),\n"
      "nothing sent after the probe's answer. Without --file one\n"
      "exchange takes the path stored for the window; serving and\n"
      "several ports take none"},
     [](Given& g, const char* v) { g.line.file = v; }},
    {{"--map", nullptr, "PATH", true,
      "the image's symbol map instead (the station board passes the\n"
      "map that its Browse button chose)"},
     [](Given& g, const char* v) { g.line.map = v; }},
    {{"--image-sha256", nullptr, "HEX", true,
      "the --file image's SHA-256 (64 hex digits) as it\n"
      "was chosen, in place of the one it has now: a download of\n"
      "any other image is refused as above (the station board\n"
      "passes the SHA-256 taken when its image was chosen)"},
     [](Given& g, const char* v) { g.imageSha256 = v; }},
    {{"--no-file", nullptr, nullptr, true,
      "no firmware image: a '$' exchange is refused at once, with a\n"
      "line saying to choose an image (the stored path is not used)"},
     [](Given& g, const char*) { g.line.noFile = true; }},
    {{"--quiet", "-q", nullptr, true, "no progress on standard error"},
     [](Given& g, const char*) { g.line.quiet = true; }},
    {{"--events", nullptr, nullptr, true,
      "JSON Lines on standard output instead of the transcript, one\n"
      "object a line, flushed at once: start, phase, progress, line,\n"
      "box and end (outcome, exit status, bytes, seconds, file, the\n"
      "image's SHA-256), as events.schema.json in the documentation\n"
      "describes"},
     [](Given& g, const char*) { g.line.events = true; }},
    {{"--data-dir", nullptr, "DIR", false, "folder of the data files for this run"},
     [](Given& g, const char* v) { g.line.dataDir = v; }},
    {{"--grace", nullptr, "MS", true,
      "how long an answer of the handheld may come late, 0 to 1000\n"
      "ms (default: the GRACE setting, else 25, or 200 on a\n"
      "network port, whose answers come a round trip later). A USB\n"
      "serial adapter holds what it receives up to its latency\n"
      "timer (often 16 ms); 0 reads each answer once, right after the\n"
      "protocol's pause, and suits only ports without such delay"},
     [](Given& g, const char* v) { g.grace = v; }},
    {{"--line-log", nullptr, "FILE", true,
      "write every byte sent and received, every pause and\n"
      "every purge to FILE as it happens, one line each with its\n"
      "time in microseconds since the start: '<us> > hex' sent,\n"
      "'<us> < hex' received, '<us> # text' the rest. A write is\n"
      "timed when its bytes reach the driver"},
     [](Given& g, const char* v) { g.line.lineLog = v; }},
    {{"--serve", nullptr, nullptr, true,
      "keep serving: after each exchange wait for the next handheld\n"
      "and run again, until interrupted (below)"},
     [](Given& g, const char*) { g.line.serve = true; }},
    {{"--probe-interval", nullptr, "MS", true,
      "while serving, the pause between two probes for the\n"
      "next handheld, 100 to 60000 ms (default: the PROBEINTERVAL\n"
      "setting of the stations, else 1000)"},
     [](Given& g, const char* v) { g.probeInterval = v; }},
    {{"--start", nullptr, nullptr, false, nullptr},
     [](Given& g, const char*) { g.line.start = true; }},
    {{"--help", "-h", nullptr, false, nullptr}, [](Given& g, const char*) { g.line.help = true; }},
    {{"--version", nullptr, nullptr, false, nullptr},
     [](Given& g, const char*) { g.line.version = true; }},
    {{"--list-ports", nullptr, nullptr, false, nullptr},
     [](Given& g, const char*) { g.line.listPorts = true; }},
    {{"--data-dir-path", nullptr, nullptr, false, nullptr},
     [](Given& g, const char*) { g.line.dataDirPath = true; }},
    {{"--history", nullptr, nullptr, false, nullptr},
     [](Given& g, const char*) { g.line.history = true; }},
    {{"--lang", nullptr, "zh|en", false, nullptr}, [](Given& g, const char* v) { g.lang = v; }},
    // The board; it takes --lang and nothing else (checked before the rows).
    {{"--stations", nullptr, nullptr, false, nullptr}, [](Given&, const char*) {}},
};

const OptionRow* FindOption(const std::string& arg) {
  for (const OptionRow& row : kOptions) {
    if (arg == row.info.name || (row.info.shortName && arg == row.info.shortName)) return &row;
  }
  return nullptr;
}

bool Is(const OptionRow* row, const char* name) {
  return row != nullptr && std::strcmp(row->info.name, name) == 0;
}

// The board's command line: --stations and --lang with its value, nothing
// else, and --stations at least once.
bool AsksForBoard(int argc, const char* const* argv) {
  bool board = false;
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = FindOption(argv[i]);
    if (Is(row, "--stations")) {
      board = true;
    } else if (Is(row, "--lang") && i + 1 < argc) {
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
  if (text.empty() || text.size() > std::to_string(most).size() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long value = std::stoul(text);
  if (value < least || value > most) return false;
  *ms = static_cast<DWORD>(value);
  return true;
}

// The language of --lang into the command line when it names one; false
// when it is given and names none.
bool TakeLanguage(Given& g) {
  if (!g.lang) return true;
  Language language = Language::kChinese;
  if (!ParseLanguageName(*g.lang, &language)) return false;
  g.line.language = language;
  return true;
}

// What is wrong with the options read, or "" when nothing is. The language
// is taken first, so that bad usage too is told in it.
std::string Complaint(Given& g) {
  CommandLine& line = g.line;
  const bool languageNamed = TakeLanguage(g);
  if (g.startOnly && !line.start && !line.help) {
    return "--port, --file, --image-sha256, --no-file, --map, --grace, --quiet, --events, "
           "--line-log, --serve and --probe-interval go with --start";
  }
  if (line.noFile && (line.file || line.map || g.imageSha256)) {
    return "--no-file goes with neither --file nor --map nor --image-sha256";
  }
  if (g.imageSha256) {
    if (!line.file || !IsSha256Hex(*g.imageSha256)) {
      return "--image-sha256 goes with --file and takes 64 hexadecimal digits";
    }
    std::string hex = *g.imageSha256;
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    line.imageSha256 = hex;
  }
  if (g.probeInterval) {
    DWORD ms = 0;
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
  if (!languageNamed) return "--lang takes zh or en";
  if (g.grace) {
    DWORD ms = 0;
    if (!ParseMilliseconds(*g.grace, 0, CTransferDlg::MaxAnswerGraceMs(), &ms)) {
      return "--grace takes 0 to " + std::to_string(CTransferDlg::MaxAnswerGraceMs()) + " ms";
    }
    line.graceMs = ms;
  }
  for (const std::string& port : line.ports) {
    // A name that names no port never opens, whatever the machine has:
    // COM10, COM0, an empty name, a malformed URL.
    if (ResolvePortName(port.c_str()).empty()) {
      std::string why =
          "no such port name (COM1 to COM9, a device path, rfc2217://HOST:PORT or "
          "socket://HOST:PORT)";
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
    const std::string key = CanonicalPortName(port);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return "the port '" + port + "' is given twice";
    }
    seen.push_back(key);
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  Given g;
  const bool board = AsksForBoard(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionRow* row = FindOption(arg);
    if (row == nullptr || (row->info.value && i + 1 >= argc) || (Is(row, "--stations") && !board)) {
      TakeLanguage(g);
      g.line.frontEnd = FrontEnd::kCommand;
      g.line.usageError = "unknown or incomplete option '" + arg + "'";
      return g.line;
    }
    row->apply(g, row->info.value ? argv[++i] : nullptr);
    g.startOnly = g.startOnly || row->info.needsStart;
    if (!Is(row, "--lang") && !Is(row, "--stations")) ++g.actions;
  }
  g.line.usageError = Complaint(g);
  if (!g.line.usageError.empty() || g.actions > 0) {
    g.line.frontEnd = FrontEnd::kCommand;
  } else {
    g.line.frontEnd = board ? FrontEnd::kBoard : FrontEnd::kWindow;
  }
  return g.line;
}

bool UsesStoredImage(const CommandLine& line) {
  return !line.file && !line.noFile && !line.serve && line.ports.size() <= 1;
}

Language ChooseLanguage(const CommandLine& line) {
  if (line.language) return *line.language;
  Language language = Language::kChinese;
  if (StoredLanguage(&language)) return language;
  return LanguageFromEnvironment();
}

std::vector<OptionInfo> OptionTable() {
  std::vector<OptionInfo> table;
  for (const OptionRow& row : kOptions) table.push_back(row.info);
  return table;
}

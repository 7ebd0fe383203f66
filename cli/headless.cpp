#include "cli/headless.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/datadir.h"
#include "app/interrupted.h"
#include "app/mappath.h"
#include "app/station_settings.h"
#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "cli/port_list.h"
#include "cli/stations.h"
#include "exchange/events.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/history_log.h"
#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/line_trace.h"
#include "platform/net_port.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sleep.h"
#include "zorvan_version.h"

namespace {

// On a terminal the progress line is redrawn at most this often; on a pipe
// or file a plain line is written at most this often.
constexpr std::int64_t kTerminalRedrawMs = 100;
constexpr std::int64_t kPlainIntervalMs = 1000;

// Clears the line the cursor is on (carriage return, erase to its end).
const char kClearLine[] = "\r\033[K";

const char kHelp[] =
    "Usage: zorvan [--start [--port PORT] [--file PATH [--map PATH]] [--data-dir DIR] [--grace "
    "MS]\n"
    "               [--quiet] [--events] [--line-log FILE] [--serve [--probe-interval MS]]]\n"
    "       zorvan [--data-dir DIR] --data-dir-path | --list-ports | --history |\n"
    "       --version | --help\n"
    "       zorvan [--lang zh|en] [--stations]\n"
    "\n"
    "Moves files between this computer and a handheld terminal over a serial\n"
    "line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld\n"
    "chooses what happens: firmware into its flash ('$'), a data file to it\n"
    "('#') or a data file from it ('%').\n"
    "\n"
    "Without options the window opens. With --start one exchange runs without a\n"
    "window, exactly as pressing Start would:\n"
    "  --port PORT  COM1 to COM9, a device path such as /dev/ttyUSB0, or a\n"
    "               port on a serial device server: rfc2217://HOST:PORT or\n"
    "               socket://HOST:PORT (default: the port chosen in the window\n"
    "               last time); given more than once, one exchange per port at\n"
    "               once (below)\n"
    "  --file PATH  firmware image for a '$' exchange (default: the stored\n"
    "               path); its symbol map is PATH with the extension .nm.\n"
    "               It must exist and be readable before the port is opened.\n"
    "  --map PATH   the image's symbol map instead (the station board passes the\n"
    "               map that its Browse button chose)\n"
    "  --quiet      no progress on standard error\n"
    "  --events     JSON Lines on standard output instead of the transcript, one\n"
    "               object a line, flushed at once: start, phase, progress, line,\n"
    "               box and end (outcome, exit status, bytes, seconds, file), as\n"
    "               events.schema.json in the documentation describes\n"
    "  --data-dir DIR  folder of the data files for this run\n"
    "  --grace MS   how long an answer of the handheld may come late, 0 to 1000\n"
    "               ms (default: the GRACE setting, else 25, or 200 on a\n"
    "               network port, whose answers come a round trip later). A USB\n"
    "               serial adapter holds what it receives up to its latency\n"
    "               timer (often 16 ms); 0 reads each answer once, right after the\n"
    "               protocol's pause, and suits only ports without such delay\n"
    "  --line-log FILE  write every byte sent and received, every pause and\n"
    "               every purge to FILE as it happens, one line each with its\n"
    "               time in microseconds since the start: '<us> > hex' sent,\n"
    "               '<us> < hex' received, '<us> # text' the rest. A write is\n"
    "               timed when its bytes reach the driver\n"
    "  --serve      keep serving: after each exchange wait for the next handheld\n"
    "               and run again, until interrupted (below)\n"
    "  --probe-interval MS  while serving, the pause between two probes for the\n"
    "               next handheld, 100 to 60000 ms (default: the PROBEINTERVAL\n"
    "               setting of the stations, else 1000)\n"
    "--data-dir-path prints the folder of the data files and creates it when\n"
    "it is the per-user folder; when the folder cannot be used it says why\n"
    "and exits 1.\n"
    "Stored settings are read but never written.\n"
    "\n"
    "Output: each transcript line goes to standard output as soon as it is\n"
    "written (UTF-8); the line that the window shows while data moves is not\n"
    "printed: its outcome is. Message\n"
    "boxes go to standard error as 'caption: text'. Progress goes to standard\n"
    "error: on a terminal one line updated in place (phase: erasing sector N\n"
    "of M, sending or receiving; a bar, percent, bytes done of the total,\n"
    "rate, time left), otherwise a plain line at most once a second; at the\n"
    "end one summary line (bytes, time, average rate). The total is the\n"
    "count the window starts from: a firmware image goes in whole blocks of\n"
    "16 KiB, so 65536 bytes of image count as 81920.\n"
    "\n"
    "Signals: SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run at the next pause:\n"
    "nothing more is sent, the port is closed, no file on this computer is\n"
    "left changed, and the transcript so far is printed with a last line\n"
    "saying where the exchange was interrupted.\n"
    "\n"
    "Several handhelds at once: --port repeated (zorvan --start --port COM1\n"
    "--port COM2 ...) runs one station per port, each a zorvan process of its\n"
    "own with --file, --map, --data-dir, --grace, --serve and --probe-interval\n"
    "passed on (not --line-log). On a terminal standard error shows one\n"
    "progress line per station, redrawn in place; the stations' transcript\n"
    "lines go to standard output, each after its port ('COM2: order.dat'),\n"
    "and on a pipe only those are written. With\n"
    "--events the stations' events go to standard output, each with a \"port\"\n"
    "field. A signal is passed on to every station, and each stops as one run\n"
    "does. At the end a table on standard error gives each station's port,\n"
    "device, procedure, file, bytes, seconds and outcome. The exit status is\n"
    "0 when every station succeeded; the stations' own status when they all\n"
    "ended with the same one (3: no port opened, 4: no handheld answered);\n"
    "otherwise 1, and the table says which failed; 128 + the signal's number\n"
    "when interrupted.\n"
    "\n"
    "Serving: with --serve a station does not end after its exchange. It waits\n"
    "for the next handheld by probing the port as Start does, once every\n"
    "--probe-interval, and runs the exchange the handheld chooses when one\n"
    "answers; a probe that finds no handheld (or a port that no longer opens)\n"
    "is neither shown nor recorded. CAUTION: a probe is a lone carriage return.\n"
    "A handheld that sits on the line but is not in its transfer screen may\n"
    "take it as a press of its Enter key, once every interval. Serve only\n"
    "where handhelds are put on the line ready to transfer. A port that cannot\n"
    "be opened at the first probe ends the station as one run does. Serving\n"
    "ends with a signal; the summary then counts the exchanges that each\n"
    "station did and failed, and the exit status is 128 + the signal's number.\n"
    "With --events a station writes a \"wait\" event each time it begins to\n"
    "wait, then start to end for each exchange.\n"
    "\n"
    "The station board (zorvan --stations) shows several stations in one\n"
    "window: a row each, with Start, Stop, Start all, serving on or off and the\n"
    "firmware image; it keeps its stations under their own key in the settings.\n"
    "\n"
    "Exit status:\n"
    "  0    the transfer succeeded\n"
    "  1    the transfer failed (the transcript's last line says why)\n"
    "  2    bad usage (a port name such as COM10 that no machine has included)\n"
    "  3    the port could not be opened or set up, or its device went away\n"
    "       during the exchange (unplugged, or the far end hung up)\n"
    "  4    the handheld did not answer\n"
    "  5    the --file image or its symbol map (.nm) does not exist or cannot\n"
    "       be read, or the --line-log file cannot be written (all checked\n"
    "       before the port is opened)\n"
    "  130, 143, 129  interrupted by SIGINT, SIGTERM, SIGHUP\n"
    "\n"
    "History: every exchange, in the window or not, appends one line to\n"
    "$XDG_STATE_HOME/zorvan/history.log (~/.local/state/zorvan/history.log),\n"
    "tab-separated: local time, port, device, procedure, file, bytes, seconds,\n"
    "outcome. At 1 MiB it moves to history.log.1. --history prints both.\n"
    "\n"
    "Ports: COMn is the device that ~/.config/zorvan/dosdevices/comn links to\n"
    "($XDG_CONFIG_HOME/zorvan/... when that variable is set), otherwise\n"
    "/dev/ttyS<n-1>. For example, to put a USB adapter on COM1:\n"
    "  mkdir -p ~/.config/zorvan/dosdevices\n"
    "  ln -s /dev/ttyUSB0 ~/.config/zorvan/dosdevices/com1\n"
    "A COMn may stand for a network port: the link's target is the URL\n"
    "  ln -sfn rfc2217://cradle-3:4001 ~/.config/zorvan/dosdevices/com3\n"
    "rfc2217:// sets the server's line to 115200 8N1 and checks its replies;\n"
    "socket:// carries bytes only (the server's own line settings apply).\n"
    "--list-ports shows what COM1 to COM9 stand for and whether they open, and\n"
    "the serial devices that no COM port stands for, with the command that maps\n"
    "each.\n"
    "Settings live in ~/.config/zorvan/registry.reg.\n"
    "\n"
    "Language: the window, the transcript and the messages are in Chinese when\n"
    "the locale is Chinese (the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG\n"
    "that is set starts with zh), otherwise in English. A text value\n"
    "\"LANGUAGE\" in the settings (zh or en) overrides the locale, and --lang\n"
    "zh|en overrides both. --lang alone opens the window. Nothing that goes\n"
    "over the line depends on the language; the events' outcome values and\n"
    "the exit status do not either.\n"
    "\n"
    "Data files ('#' and '%') live in the folder that holds the zorvan program\n"
    "when that is a folder of your own. An installed program (in a folder you\n"
    "cannot write, or under /usr, /opt, /bin or /sbin) uses ~/.local/share/zorvan\n"
    "($XDG_DATA_HOME/zorvan when that variable is set), made at start. A text\n"
    "value \"DATADIR\" in the settings names another folder; --data-dir overrides\n"
    "both for one run. --data-dir-path prints the folder in use and exits.\n";

struct HeadlessOptions {
  std::string port;  // UTF-8, empty for the stored choice
  std::string file;  // UTF-8, empty for the stored path
  bool hasPort = false;
  bool hasFile = false;
  std::vector<std::string> ports;  // every --port given, in order
  bool start = false;
  bool quiet = false;
  bool history = false;
  bool help = false;
  bool version = false;
  std::string dataDir;  // as given, for --data-dir
  bool hasDataDir = false;
  bool dataDirPath = false;
  bool listPorts = false;
  std::string lineLog;  // as given, for --line-log
  bool hasLineLog = false;
  bool events = false;    // --events: JSON Lines on standard output
  std::string graceText;  // as given, for --grace
  DWORD grace = 0;        // ms, with hasGrace
  bool hasGrace = false;
  std::string map;  // UTF-8, for --map
  bool hasMap = false;
  bool serve = false;             // --serve: wait for the next handheld after each exchange
  std::string probeIntervalText;  // as given, for --probe-interval
  DWORD probeInterval = 0;        // ms, with hasProbeInterval
  bool hasProbeInterval = false;
  std::string lang;       // as given, for --lang (read at start: ChooseLanguage)
  bool hasLang = false;
  int actions = 0;        // options given other than --lang
};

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

// One command-line option: its spellings, whether it takes a value, whether
// it only means something with --start, and what it sets.
struct OptionRow {
  const char* name;
  const char* shortName;  // nullptr when none
  bool takesValue;
  bool needsStart;
  void (*apply)(HeadlessOptions& options, const char* value);
};

const OptionRow kOptions[] = {
    {"--help", "-h", false, false, [](HeadlessOptions& o, const char*) { o.help = true; }},
    {"--history", nullptr, false, false, [](HeadlessOptions& o, const char*) { o.history = true; }},
    {"--start", nullptr, false, false, [](HeadlessOptions& o, const char*) { o.start = true; }},
    {"--port", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.port = v;
       o.ports.push_back(v);
       o.hasPort = true;
     }},
    {"--file", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.file = v;
       o.hasFile = true;
     }},
    {"--quiet", "-q", false, true, [](HeadlessOptions& o, const char*) { o.quiet = true; }},
    {"--events", nullptr, false, true, [](HeadlessOptions& o, const char*) { o.events = true; }},
    {"--version", nullptr, false, false, [](HeadlessOptions& o, const char*) { o.version = true; }},
    {"--data-dir", nullptr, true, false,
     [](HeadlessOptions& o, const char* v) {
       o.dataDir = v;
       o.hasDataDir = true;
     }},
    {"--data-dir-path", nullptr, false, false,
     [](HeadlessOptions& o, const char*) { o.dataDirPath = true; }},
    {"--list-ports", nullptr, false, false,
     [](HeadlessOptions& o, const char*) { o.listPorts = true; }},
    {"--line-log", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.lineLog = v;
       o.hasLineLog = true;
     }},
    {"--grace", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.graceText = v;
       o.hasGrace = true;
     }},
    {"--map", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.map = v;
       o.hasMap = true;
     }},
    {"--serve", nullptr, false, true, [](HeadlessOptions& o, const char*) { o.serve = true; }},
    {"--probe-interval", nullptr, true, true,
     [](HeadlessOptions& o, const char* v) {
       o.probeIntervalText = v;
       o.hasProbeInterval = true;
     }},
    {"--lang", nullptr, true, false,
     [](HeadlessOptions& o, const char* v) {
       o.lang = v;
       o.hasLang = true;
     }},
};

const OptionRow* FindOption(const std::string& arg) {
  for (const OptionRow& row : kOptions) {
    if (arg == row.name || (row.shortName && arg == row.shortName)) return &row;
  }
  return nullptr;
}

int Usage(const std::string& complaint) {
  std::fprintf(stderr, "zorvan: %s\n%s", complaint.c_str(), GbkToUtf8(kHelp).c_str());
  return kExitUsage;
}

bool CheckStationPorts(const HeadlessOptions& options, int* exitCode);

// A port name that could name a port: COM1 to COM9, a device path, or a
// well-formed network port URL. COM10,
// COM0, an empty name and the like never open, whatever the machine has.
bool PortNameCanExist(const std::string& port) {
  return IsComPortName(port.c_str()) || (!port.empty() && port[0] == '/') ||
         !PortUrl(port.c_str()).empty();
}

// Parses the options; false with *exitCode set for bad usage.
bool ParseOptions(int argc, char** argv, HeadlessOptions* options, int* exitCode) {
  bool startOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionRow* row = FindOption(arg);
    if (row == nullptr || (row->takesValue && i + 1 >= argc)) {
      *exitCode = Usage("unknown or incomplete option '" + arg + "'");
      return false;
    }
    row->apply(*options, row->takesValue ? argv[++i] : nullptr);
    startOnly = startOnly || row->needsStart;
    if (std::strcmp(row->name, "--lang") != 0) ++options->actions;
  }
  if (startOnly && !options->start && !options->help) {
    *exitCode = Usage(
        "--port, --file, --map, --grace, --quiet, --events, --line-log, --serve and "
        "--probe-interval go with --start");
    return false;
  }
  if (options->hasProbeInterval &&
      (!options->serve ||
       !ParseMilliseconds(options->probeIntervalText, kMinProbeIntervalMs, kMaxProbeIntervalMs,
                          &options->probeInterval))) {
    *exitCode = Usage("--probe-interval goes with --serve and takes " +
                      std::to_string(kMinProbeIntervalMs) + " to " +
                      std::to_string(kMaxProbeIntervalMs) + " ms");
    return false;
  }
  if (options->serve && options->hasLineLog) {
    *exitCode = Usage("--line-log names one exchange's file; it does not go with --serve");
    return false;
  }
  Language language = Language::kChinese;
  if (options->hasLang && !ParseLanguageName(options->lang, &language)) {
    *exitCode = Usage("--lang takes zh or en");
    return false;
  }
  if (options->hasGrace && !ParseMilliseconds(options->graceText, 0,
                                              CTransferDlg::MaxAnswerGraceMs(), &options->grace)) {
    *exitCode =
        Usage("--grace takes 0 to " + std::to_string(CTransferDlg::MaxAnswerGraceMs()) + " ms");
    return false;
  }
  for (const std::string& port : options->ports) {
    if (!PortNameCanExist(port)) {
      netport::Url url;
      std::string why =
          "no such port name (COM1 to COM9, a device path, rfc2217://HOST:PORT or "
          "socket://HOST:PORT)";
      if (netport::LooksLikeUrl(port.c_str())) netport::ParseUrl(port, &url, &why);
      *exitCode = Usage("--port '" + port + "': " + why);
      return false;
    }
  }
  return CheckStationPorts(*options, exitCode);
}

// Several --port options: each port once (COMn in any case counts as one),
// and no --line-log, which names one file.
bool CheckStationPorts(const HeadlessOptions& options, int* exitCode) {
  if (options.ports.size() < 2) return true;
  if (options.hasLineLog) {
    *exitCode = Usage("--line-log goes with one --port only");
    return false;
  }
  std::vector<std::string> seen;
  for (const std::string& port : options.ports) {
    std::string key = port;
    if (IsComPortName(port.c_str())) {
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      *exitCode = Usage("the port '" + port + "' is given twice");
      return false;
    }
    seen.push_back(key);
  }
  return true;
}

// Prints the data folder (made when it is the per-user one): 0, or 1 when
// there is none to use.
int PrintDataDir() {
  DataDirChoice choice;
  if (PrepareDataDir(&choice) == CString(kNoDataDir)) {
    std::fprintf(stderr, "zorvan: %s\n", DataDirLine(choice).c_str());
    return kExitFailure;
  }
  // A folder that is missing, or that this user cannot read and write, is
  // no folder for data files: say why rather than print it.
  const std::string shown = choice.path.empty() ? "/" : choice.path;
  struct stat st;
  int err = 0;
  if (::stat(shown.c_str(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  } else if (::access(shown.c_str(), R_OK | W_OK | X_OK) != 0) {
    err = errno;
  }
  if (err != 0) {
    std::fprintf(stderr, "zorvan: %s: %s\n", DataDirLine(choice).c_str(), std::strerror(err));
    return kExitFailure;
  }
  std::puts(shown.c_str());
  return kExitSuccess;
}

// The transcript as a terminal shows it: UTF-8 in the program's language,
// with plain line ends.
std::string TranscriptText(const std::string& gbk) {
  const std::string text = ShownText(GbkToUtf8(gbk));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// What a headless run shows while it goes: transcript lines on standard
// output as they are shown, progress on standard error.
class Console : public ProgressSink {
 public:
  // With events, standard output carries the events instead of the
  // transcript.
  Console(bool quiet, EventStream* events)
      : m_quiet(quiet),
        m_terminal(::isatty(STDERR_FILENO) != 0),
        m_sameTerminal(m_terminal && ::isatty(STDOUT_FILENO) != 0 && events == nullptr),
        m_events(events) {}

  // What the start event tells besides the state: the answer grace and the
  // image path in the file box (UTF-8).
  void SetRunInfo(unsigned graceMs, const std::string& image) {
    m_graceMs = graceMs;
    m_image = image;
  }

  // A new press of Start. With hold, nothing of it is shown until the probe
  // has chosen a procedure: a serving station's look for the next handheld
  // that finds none stays unseen (its transcript line, its box, its events).
  void BeginRound(bool hold) {
    m_holding = hold;
    m_heldBoxes.clear();
    m_eventsStarted = false;
    m_printed.clear();
    m_drawn = false;
    m_lastPhase = ProgressPhase::kIdle;
    m_lastSector = -1;
    m_lastDone = -1;
  }

  // True while nothing of the current press is shown: it has found no
  // handheld yet.
  bool Holding() const { return m_holding; }

  // Shows what was held back after all, from state on.
  void Release(const ProgressState& state) {
    m_holding = false;
    OnProgress(state);
    for (const auto& box : m_heldBoxes) ShowBox(box.first, box.second);
    m_heldBoxes.clear();
  }

  // A message box (UTF-8): on standard error and as a box event, or held.
  void Box(const std::string& caption, const std::string& text) {
    if (m_holding) {
      m_heldBoxes.emplace_back(caption, text);
    } else {
      ShowBox(caption, text);
    }
  }

  void OnProgress(const ProgressState& state) override {
    if (m_holding) {
      if (!state.probed || EventProcedure(state.result) == nullptr) return;
      m_holding = false;
    }
    if (m_events != nullptr) {
      if (!m_eventsStarted) m_events->Start(state, m_graceMs, m_image);
      m_eventsStarted = true;
      m_events->Progress(state);
    }
    if (m_quiet) return;
    const bool shown = state.phase == ProgressPhase::kErasing ||
                       state.phase == ProgressPhase::kSending ||
                       state.phase == ProgressPhase::kReceiving;
    if (!shown) {
      if (state.phase == ProgressPhase::kEnded) EndProgressLine();
      return;
    }
    const bool newPhase = state.phase != m_lastPhase;
    const bool finished =
        state.phase == ProgressPhase::kErasing
            ? state.sector != m_lastSector
            : state.doneBytes == state.totalBytes && state.doneBytes != m_lastDone;
    const std::int64_t since = state.nowMs - m_lastDrawMs;
    if (m_terminal) {
      if (m_drawn && !newPhase && !finished && since < kTerminalRedrawMs) return;
      std::string line = FormatProgressLine(state, true);
      // A line longer than the terminal would wrap, and the next redraw
      // would start on the wrapped part.
      winsize ws = {};
      if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 &&
          line.size() >= ws.ws_col) {
        line.resize(ws.ws_col - 1u);
      }
      std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
      m_lineOpen = true;
    } else {
      if (m_drawn && since < kPlainIntervalMs) return;
      std::fprintf(stderr, "%s\n", FormatProgressLine(state, false).c_str());
    }
    std::fflush(stderr);
    m_drawn = true;
    m_lastDrawMs = state.nowMs;
    m_lastPhase = state.phase;
    m_lastSector = state.sector;
    m_lastDone = state.doneBytes;
  }

  void OnTranscript(const CString& log) override {
    if (!m_holding) PrintTranscript(log.str(), false);
  }

  // Prints what is new in the transcript: its complete lines but a
  // progress line at the end (which the outcome will replace), or at the
  // end of the run all of it.
  void PrintTranscript(const std::string& log, bool whole) {
    std::string stable = log;
    if (!whole) {
      const size_t end = log.rfind("\r\n");
      stable.resize(end == std::string::npos ? 0 : end + 2);
      for (const char* progress : kProgressLines) {
        if (EndsWith(stable, progress)) stable.resize(stable.size() - std::strlen(progress));
      }
    }
    // The transcript only grows; should it ever not, the rest waits for the
    // end of the run.
    if (stable.compare(0, m_printed.size(), m_printed) != 0) {
      if (!whole) return;
      m_printed.clear();
    }
    if (stable.size() == m_printed.size()) return;
    const std::string text = TranscriptText(stable.substr(m_printed.size()));
    if (m_lineOpen && m_sameTerminal) {
      std::fputs(kClearLine, stderr);
      std::fflush(stderr);
      m_drawn = false;
    }
    if (m_events != nullptr) {
      for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        m_events->Line(text.substr(start, end - start));
        start = end + 1;
      }
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    m_printed = stable;
  }

  // A line of the program's own (UTF-8): on standard output, or as a line
  // event.
  void PrintOwnLine(const std::string& text) {
    if (m_events != nullptr) {
      m_events->Line(text);
    } else {
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
    }
  }

  // Ends an open progress line on the terminal, so that the next text
  // starts on a line of its own.
  void EndProgressLine() {
    if (!m_lineOpen) return;
    std::fputs(kClearLine, stderr);
    std::fflush(stderr);
    m_lineOpen = false;
    m_drawn = false;
  }

  void PrintSummary(const ProgressState& state) {
    if (m_quiet) return;
    EndProgressLine();
    const std::string summary = FormatProgressSummary(state);
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    std::fflush(stderr);
  }

 private:
  void ShowBox(const std::string& caption, const std::string& text) {
    EndProgressLine();
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (m_events != nullptr) m_events->Box(caption, text);
  }

  const bool m_quiet;
  const bool m_terminal;
  const bool m_sameTerminal;
  EventStream* const m_events;
  bool m_eventsStarted = false;
  unsigned m_graceMs = 0;
  std::string m_image;
  bool m_lineOpen = false;
  bool m_drawn = false;
  std::int64_t m_lastDrawMs = 0;
  ProgressPhase m_lastPhase = ProgressPhase::kIdle;
  long m_lastSector = -1;
  long m_lastDone = -1;
  std::string m_printed;  // the transcript printed so far (GBK)
  bool m_holding = false;
  std::vector<std::pair<std::string, std::string>> m_heldBoxes;  // caption, text
};

// Chooses the port for this run only: a COMn item of the list, or a device
// path added as an item of its own (the list would otherwise turn it to
// capitals).
void ChoosePort(CTransferDlg& dlg, const std::string& port) {
  const CString gbk(Utf8ToGbk(port));
  if (IsComPortName(port.c_str())) {
    CString upper(gbk);
    upper.MakeUpper();
    if (dlg.m_ctlPort.SelectString(-1, upper) == CB_ERR) dlg.m_ctlPort.SetCurSel(-1);
    return;
  }
  dlg.m_ctlPort.ModifyStyle(CBS_UPPERCASE, 0);
  const int index = dlg.m_ctlPort.AddString(gbk);
  dlg.m_ctlPort.SetCurSel(index);
}

// Puts the image path into the file box and leaves it, so the map path
// follows by the same rule as for a typed path.
void ChooseFile(CTransferDlg& dlg, const std::string& file) {
  dlg.SetDlgItemText(IDC_FILE, CString(Utf8ToGbk(file)));
  CWnd* pFile = dlg.GetDlgItem(IDC_FILE);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE, EN_KILLFOCUS),
                  reinterpret_cast<LPARAM>(pFile->m_hWnd));
}

// The image named on the command line opens for reading as the download
// will open it; false with the reason on standard error otherwise.
bool ImageReadable(const std::string& path) {
  CFile image;
  if (image.Open(CString(Utf8ToGbk(path)), CFile::modeRead | CFile::typeBinary)) return true;
  std::fprintf(stderr, "zorvan: cannot read the image '%s': %s\n", path.c_str(),
               image.LastError().c_str());
  return false;
}

// The symbol map that goes with the image named on the command line (--map,
// else by the rule for a typed path) opens for reading as the download will
// open it; false with the reason and the way to make one on standard error
// otherwise. Checked with the image, before any port is opened, so that no
// handheld is woken for a download that cannot go on.
bool MapReadable(const HeadlessOptions& options) {
  const CString map = options.hasMap
                          ? CString(Utf8ToGbk(options.map))
                          : EditingMapPath(CString(Utf8ToGbk(options.file)), CString());
  if (map.IsEmpty()) return true;  // no name part: the image check speaks for it
  CFile file;
  if (file.Open(map, CFile::modeRead | CFile::typeBinary)) return true;
  std::fprintf(stderr,
               "zorvan: cannot read the symbol map '%s': %s\n"
               "zorvan: the entry address is read from it; make it from the program the image "
               "was built from: %s\n",
               GbkToUtf8(map.str()).c_str(), file.LastError().c_str(),
               GbkToUtf8(MapMakingCommand(map).str()).c_str());
  return false;
}

// Seconds since the exchange began.
double ElapsedSeconds() {
  return static_cast<double>(ProgressNowMs() - CurrentProgress().startMs) / 1000.0;
}

// What a serving station has done so far.
struct ServeCounts {
  int done = 0;                  // exchanges that succeeded
  int failed = 0;                // exchanges that did not, an interrupted one included
  std::int64_t waitSinceMs = 0;  // when the station began to wait
};

// Ends an interrupted run: ends the exchange (interrupted.h), then prints
// the transcript so far and where the exchange stood. A serving station
// interrupted while it waits for a handheld ends with an end event of its
// own: no exchange was in progress.
void EndInterrupted(int signo, CTransferDlg* dlg, Console& console, EventStream* events,
                    ServeCounts* serving) {
  const std::string stood = EndInterruptedExchange(dlg, signo);
  if (serving != nullptr && console.Holding()) {
    ExchangeResult result;
    result.outcome = ExchangeOutcome::kInterrupted;
    result.port = CurrentResult().port;
    result.signal = signo;
    result.text = std::string("interrupted by ") + InterruptSignalName(signo) +
                  " while waiting for a handheld";
    std::fprintf(stderr, "zorvan: %s\n", result.text.c_str());
    if (events != nullptr) {
      events->End(result, InterruptExitStatus(signo),
                  static_cast<double>(ProgressNowMs() - serving->waitSinceMs) / 1000.0);
    }
    return;
  }
  if (serving != nullptr) ++serving->failed;
  console.EndProgressLine();
  if (dlg != nullptr) console.PrintTranscript(dlg->m_strLog.str(), false);
  console.PrintOwnLine("zorvan: " + stood);
  if (events != nullptr) {
    const ExchangeResult& result = CurrentResult();
    events->End(result, InterruptExitStatus(signo), ElapsedSeconds());
  }
}

// Shows the end of an exchange: the rest of its transcript, the progress
// summary, a device that went away and the end event. Returns the exit
// status the exchange stands for.
int FinishExchange(CTransferDlg& dlg, Console& console, EventStream* events) {
  console.PrintTranscript(dlg.m_strLog.str(), true);
  console.PrintSummary(CurrentProgress());
  const ExchangeResult& result = CurrentResult();
  if (result.outcome == ExchangeOutcome::kDeviceLost) {
    std::fprintf(stderr, "zorvan: the device %s went away during the %s\n", result.device.c_str(),
                 ProcedureName(result.mode));
  }
  // The line under the outcome, on standard error too; a box already
  // carries its own.
  if (!result.hint.empty() && !result.box) std::fprintf(stderr, "zorvan: %s\n", result.hint.c_str());
  const int status = ExitStatusFor(result);
  if (events) events->End(result, status, ElapsedSeconds());
  return status;
}

void PrintServeCounts(const ServeCounts& counts) {
  std::fprintf(stderr, "zorvan: served %d handheld%s: %d done, %d failed\n",
               counts.done + counts.failed, counts.done + counts.failed == 1 ? "" : "s",
               counts.done, counts.failed);
  std::fflush(stderr);
}

// Keeps serving: presses Start, and again probeIntervalMs after each press
// ends, until a signal ends the process. A press whose probe found no
// handheld is held back unseen (Console::BeginRound); one that ran a
// procedure is shown and counted. Returns only when the port cannot be
// opened at the first press: that status.
int Serve(CTransferDlg& dlg, Console& console, EventStream* events, DWORD probeIntervalMs,
          ServeCounts& counts) {
  CWnd* pStart = dlg.GetDlgItem(IDC_START);
  bool announced = false;  // the current wait has been told
  for (bool first = true;; first = false) {
    if (!announced) {
      counts.waitSinceMs = ProgressNowMs();
      if (events != nullptr) events->Wait(probeIntervalMs);
      announced = true;
    }
    console.BeginRound(true);
    // The transcript shows one exchange at a time.
    dlg.m_strLog.Empty();
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                    reinterpret_cast<LPARAM>(pStart->m_hWnd));
    InterruptCheck();
    if (console.Holding()) {
      if (first && CurrentResult().outcome == ExchangeOutcome::kPortFailed) {
        console.Release(CurrentProgress());
        return FinishExchange(dlg, console, events);
      }
    } else {
      const int status = FinishExchange(dlg, console, events);
      ++(status == kExitSuccess ? counts.done : counts.failed);
      announced = false;
    }
    // Nothing of the pause belongs to an exchange.
    console.BeginRound(true);
    Sleep(probeIntervalMs);
  }
}

// Opens the --line-log file, truncated; nullptr with the reason on standard
// error when it cannot be written.
std::FILE* OpenLineLog(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    std::fprintf(stderr, "zorvan: cannot write the line log '%s': %s\n", path.c_str(),
                 std::strerror(errno));
  }
  return file;
}

int RunHeadless(int argc, char** argv, const HeadlessOptions& options) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> lineLog(nullptr, &std::fclose);
  if (options.hasLineLog) {
    lineLog.reset(OpenLineLog(options.lineLog));
    if (!lineLog) return kExitUnreadable;
  }
  // Declared after the file, so that it is written out before the file closes.
  std::unique_ptr<LineTrace> trace;
  if (lineLog) trace = std::make_unique<LineTrace>(lineLog.get());

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RegistrySetReadOnly(true);
  std::fprintf(stderr, "zorvan: %s\n", DataDirLine(CurrentDataDir()).c_str());

  std::unique_ptr<EventStream> events;
  if (options.events) events = std::make_unique<EventStream>(stdout);
  Console console(options.quiet, events.get());
  SetProgressSink(&console);
  CTransferDlg* running = nullptr;
  ServeCounts counts;
  ServeCounts* serving = options.serve ? &counts : nullptr;
  // While serving, a look for the next handheld that finds none is no
  // exchange and leaves no record.
  ExchangeRecord::SkipUnansweredProbes(options.serve);
  InterruptInstall([&](int signo) {
    EndInterrupted(signo, running, console, events.get(), serving);
    if (serving != nullptr) PrintServeCounts(counts);
    if (trace) trace->Flush();
  });

  AfxSetMessageBoxHook([&](const AfxMessageBoxRecord& box) {
    console.Box(ShownText(GbkToUtf8(box.caption.str())), ShownText(GbkToUtf8(box.text.str())));
    return IDOK;
  });
  const DWORD probeIntervalMs =
      options.hasProbeInterval ? options.probeInterval : LoadStationSettings().probeIntervalMs;

  int status = kExitFailure;  // a serving station's, should it end by itself
  return AfxRunWithApplication(argc, argv, [&]() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    running = &dlg;
    AfxPostCallback([&]() {
      InterruptCheck();
      if (options.hasPort) ChoosePort(dlg, options.port);
      if (options.hasFile) ChooseFile(dlg, options.file);
      if (options.hasMap) dlg.m_strMapFile = CString(Utf8ToGbk(options.map));
      if (options.hasGrace) {
        dlg.m_dwAnswerGraceMs = options.grace;
        dlg.m_bAnswerGraceSet = true;
      }
      dlg.UpdateData(TRUE);
      CString strPort;
      dlg.m_ctlPort.GetWindowText(strPort);
      console.SetRunInfo(dlg.AnswerGraceMsFor(strPort), GbkToUtf8(dlg.m_strFile.str()));
      CWnd* pStart = dlg.GetDlgItem(IDC_START);
      if (serving != nullptr) {
        status = Serve(dlg, console, events.get(), probeIntervalMs, counts);
      } else {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                        reinterpret_cast<LPARAM>(pStart->m_hWnd));
      }
      InterruptCheck();
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    InterruptCheck();
    running = nullptr;
    theApp.m_pMainWnd = nullptr;
    SetProgressSink(nullptr);
    if (serving != nullptr) return status;
    return FinishExchange(dlg, console, events.get());
  });
}

StationsOptions StationsOptionsFrom(const HeadlessOptions& options) {
  StationsOptions stations;
  stations.ports = options.ports;
  stations.file = options.file;
  stations.hasFile = options.hasFile;
  stations.dataDir = options.dataDir;
  stations.hasDataDir = options.hasDataDir;
  stations.grace = options.graceText;
  stations.hasGrace = options.hasGrace;
  stations.events = options.events;
  stations.quiet = options.quiet;
  stations.map = options.map;
  stations.hasMap = options.hasMap;
  stations.serve = options.serve;
  stations.probeInterval = options.probeIntervalText;
  stations.hasProbeInterval = options.hasProbeInterval;
  return stations;
}

int PrintHistory() {
  std::string text;
  std::string error;
  if (!HistoryRead(&text, &error)) {
    std::fprintf(stderr, "zorvan: %s\n", error.c_str());
    return kExitFailure;
  }
  if (text.empty()) {
    std::fprintf(stderr, "zorvan: no exchanges recorded yet in %s\n", HistoryLogPath().c_str());
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitSuccess;
}

}  // namespace

int ExitStatusFor(const ExchangeResult& result) {
  switch (result.outcome) {
    case ExchangeOutcome::kSucceeded:
      return kExitSuccess;
    case ExchangeOutcome::kPortFailed:
    case ExchangeOutcome::kDeviceLost:
      return kExitPort;
    case ExchangeOutcome::kNoAnswer:
      return kExitNoAnswer;
    case ExchangeOutcome::kInterrupted:
      return InterruptExitStatus(result.signal);
    case ExchangeOutcome::kNone:
    case ExchangeOutcome::kFailed:
      break;
  }
  return kExitFailure;
}

bool HandleCommandLine(int argc, char** argv, int* exitCode) {
  if (argc <= 1) return false;

  // Nothing on the command line writes the settings.
  RegistrySetReadOnly(true);
  HeadlessOptions options;
  if (!ParseOptions(argc, argv, &options, exitCode)) return true;
  // --lang alone opens the window in that language.
  if (options.actions == 0) {
    RegistrySetReadOnly(false);
    return false;
  }
  if (options.hasDataDir) SetDataDirOverride(options.dataDir.c_str());
  if (options.help) {
    std::printf("%s\n%s\n", GbkToUtf8(kHelp).c_str(), DataDirLine(CurrentDataDir()).c_str());
    *exitCode = kExitSuccess;
  } else if (options.version) {
    std::puts("zorvan " ZORVAN_VERSION);
    *exitCode = kExitSuccess;
  } else if (options.listPorts && !options.start) {
    ListPorts(stdout);
    std::printf("%s\n", DataDirLine(CurrentDataDir()).c_str());
    *exitCode = kExitSuccess;
  } else if (options.dataDirPath && !options.start) {
    *exitCode = PrintDataDir();
  } else if (options.history) {
    *exitCode = PrintHistory();
  } else if (!options.start) {
    *exitCode = Usage("nothing to do");
  } else if (options.hasFile && (!ImageReadable(options.file) || !MapReadable(options))) {
    *exitCode = kExitUnreadable;
  } else if (options.ports.size() > 1) {
    *exitCode = RunStations(StationsOptionsFrom(options));
  } else {
    *exitCode = RunHeadless(argc, argv, options);
  }
  return true;
}

#include "app/headless.h"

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
#include "app/events.h"
#include "app/history.h"
#include "app/interrupted.h"
#include "app/mappath.h"
#include "app/port_list.h"
#include "app/progress.h"
#include "app/stations.h"
#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/history_log.h"
#include "platform/interrupt.h"
#include "platform/line_trace.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "zorvan_version.h"

namespace {

// On a terminal the progress line is redrawn at most this often; on a pipe
// or file a plain line is written at most this often.
constexpr std::int64_t kTerminalRedrawMs = 100;
constexpr std::int64_t kPlainIntervalMs = 1000;

// Clears the line the cursor is on (carriage return, erase to its end).
const char kClearLine[] = "\r\033[K";

const char kHelp[] =
    "Usage: zorvan [--start [--port PORT] [--file PATH] [--data-dir DIR] [--grace MS]\n"
    "               [--quiet] [--events] [--line-log FILE]]\n"
    "       zorvan [--data-dir DIR] --data-dir-path | --list-ports | --history |\n"
    "       --version | --help\n"
    "\n"
    "Moves files between this computer and a handheld terminal over a serial\n"
    "line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld\n"
    "chooses what happens: firmware into its flash ('$'), a data file to it\n"
    "('#') or a data file from it ('%').\n"
    "\n"
    "Without options the window opens. With --start one exchange runs without a\n"
    "window, exactly as pressing Start would:\n"
    "  --port PORT  COM1 to COM9, or a device path such as /dev/ttyUSB0\n"
    "               (default: the port chosen in the window last time); given\n"
    "               more than once, one exchange per port at once (below)\n"
    "  --file PATH  firmware image for a '$' exchange (default: the stored\n"
    "               path); its symbol map is PATH with the extension .nm.\n"
    "               It must exist and be readable before the port is opened.\n"
    "  --quiet      no progress on standard error\n"
    "  --events     JSON Lines on standard output instead of the transcript, one\n"
    "               object a line, flushed at once: start, phase, progress, line,\n"
    "               box and end (outcome, exit status, bytes, seconds, file), as\n"
    "               events.schema.json in the documentation describes\n"
    "  --data-dir DIR  folder of the data files for this run\n"
    "  --grace MS   how long an answer of the handheld may come late, 0 to 1000\n"
    "               ms (default: the GRACE setting, else 25). A USB serial\n"
    "               adapter holds what it receives up to its latency timer\n"
    "               (often 16 ms); 0 reads each answer once, right after the\n"
    "               protocol's pause, and suits only ports without such delay\n"
    "  --line-log FILE  write every byte sent and received, every pause and\n"
    "               every purge to FILE as it happens, one line each with its\n"
    "               time in microseconds since the start: '<us> > hex' sent,\n"
    "               '<us> < hex' received, '<us> # text' the rest. A write is\n"
    "               timed when its bytes reach the driver\n"
    "--data-dir-path prints the folder of the data files and creates it when\n"
    "it is the per-user folder; when the folder cannot be used it says why\n"
    "and exits 1.\n"
    "Stored settings are read but never written.\n"
    "\n"
    "Output: each transcript line goes to standard output as soon as it is\n"
    "written (UTF-8); the line \"...正在下载......\" or \"...正在上传......\" that\n"
    "the window shows while data moves is not printed: its outcome is. Message\n"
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
    "own with --file, --data-dir and --grace passed on (not --line-log). On a\n"
    "terminal standard error shows one progress line per station, redrawn in\n"
    "place; the stations' transcript lines go to standard output, each after\n"
    "its port ('COM2: order.dat'), and on a pipe only those are written. With\n"
    "--events the stations' events go to standard output, each with a \"port\"\n"
    "field. A signal is passed on to every station, and each stops as one run\n"
    "does. At the end a table on standard error gives each station's port,\n"
    "device, procedure, file, bytes, seconds and outcome. The exit status is\n"
    "0 when every station succeeded; the stations' own status when they all\n"
    "ended with the same one (3: no port opened, 4: no handheld answered);\n"
    "otherwise 1, and the table says which failed; 128 + the signal's number\n"
    "when interrupted.\n"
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
    "--list-ports shows what COM1 to COM9 stand for and whether they open, and\n"
    "the serial devices that no COM port stands for, with the command that maps\n"
    "each.\n"
    "Settings live in ~/.config/zorvan/registry.reg.\n"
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
};

// --grace MS: decimal milliseconds, 0 to the largest grace.
bool ParseGrace(const std::string& text, DWORD* grace) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long value = std::stoul(text);
  if (value > CTransferDlg::MaxAnswerGraceMs()) return false;
  *grace = static_cast<DWORD>(value);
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

// A port name that could name a port: COM1 to COM9, or a device path. COM10,
// COM0, an empty name and the like never open, whatever the machine has.
bool PortNameCanExist(const std::string& port) {
  return IsComPortName(port.c_str()) || (!port.empty() && port[0] == '/');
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
  }
  if (startOnly && !options->start && !options->help) {
    *exitCode = Usage("--port, --file, --grace, --quiet, --events and --line-log go with --start");
    return false;
  }
  if (options->hasGrace && !ParseGrace(options->graceText, &options->grace)) {
    *exitCode =
        Usage("--grace takes 0 to " + std::to_string(CTransferDlg::MaxAnswerGraceMs()) + " ms");
    return false;
  }
  for (const std::string& port : options->ports) {
    if (!PortNameCanExist(port)) {
      *exitCode =
          Usage("--port '" + port + "': no such port name (COM1 to COM9, or a device path)");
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

// The transcript as a terminal shows it: UTF-8 with plain line ends.
std::string TranscriptText(const std::string& gbk) {
  const std::string text = GbkToUtf8(gbk);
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

  void OnProgress(const ProgressState& state) override {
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

  void OnTranscript(const CString& log) override { PrintTranscript(log.str(), false); }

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

// The symbol map that goes with the image named on the command line (by
// the rule for a typed path) opens for reading as the download will open
// it; false with the reason and the way to make one on standard error
// otherwise. Checked with the image, before any port is opened, so that no
// handheld is woken for a download that cannot go on.
bool MapReadable(const std::string& imagePath) {
  const CString map = EditingMapPath(CString(Utf8ToGbk(imagePath)), CString());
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

// Ends an interrupted run: ends the exchange (interrupted.h), then prints
// the transcript so far and where the exchange stood.
void EndInterrupted(int signo, CTransferDlg* dlg, Console& console, EventStream* events) {
  const std::string outcome = EndInterruptedExchange(dlg, signo);
  console.EndProgressLine();
  if (dlg != nullptr) console.PrintTranscript(dlg->m_strLog.str(), false);
  console.PrintOwnLine("zorvan: " + outcome);
  if (events != nullptr) {
    const ExchangeResult& result = CurrentResult();
    events->End(result, InterruptExitStatus(signo), ElapsedSeconds());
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
  InterruptInstall([&](int signo) {
    EndInterrupted(signo, running, console, events.get());
    if (trace) trace->Flush();
  });

  AfxSetMessageBoxHook([&](const AfxMessageBoxRecord& box) {
    console.EndProgressLine();
    const std::string caption = GbkToUtf8(box.caption.str());
    const std::string text = GbkToUtf8(box.text.str());
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (events) events->Box(caption, text);
    return IDOK;
  });

  return AfxRunWithApplication(argc, argv, [&]() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    running = &dlg;
    AfxPostCallback([&]() {
      InterruptCheck();
      if (options.hasPort) ChoosePort(dlg, options.port);
      if (options.hasFile) ChooseFile(dlg, options.file);
      if (options.hasGrace) dlg.m_dwAnswerGraceMs = options.grace;
      dlg.UpdateData(TRUE);
      console.SetRunInfo(dlg.m_dwAnswerGraceMs, GbkToUtf8(dlg.m_strFile.str()));
      CWnd* pStart = dlg.GetDlgItem(IDC_START);
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                      reinterpret_cast<LPARAM>(pStart->m_hWnd));
      InterruptCheck();
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    InterruptCheck();
    running = nullptr;
    theApp.m_pMainWnd = nullptr;
    SetProgressSink(nullptr);

    console.PrintTranscript(dlg.m_strLog.str(), true);
    console.PrintSummary(CurrentProgress());
    const ExchangeResult& result = CurrentResult();
    if (result.outcome == ExchangeOutcome::kDeviceLost) {
      std::fprintf(stderr, "zorvan: the device %s went away during the %s\n", result.device.c_str(),
                   ProcedureName(result.mode));
    }
    // The line under the outcome, on standard error too; a box already
    // carries its own.
    if (!result.hint.empty() && !result.box) {
      std::fprintf(stderr, "zorvan: %s\n", result.hint.c_str());
    }
    const int status = ExitStatusFor(result);
    if (events) events->End(result, status, ElapsedSeconds());
    return status;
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
  } else if (options.hasFile && (!ImageReadable(options.file) || !MapReadable(options.file))) {
    *exitCode = kExitUnreadable;
  } else if (options.ports.size() > 1) {
    *exitCode = RunStations(StationsOptionsFrom(options));
  } else {
    *exitCode = RunHeadless(argc, argv, options);
  }
  return true;
}

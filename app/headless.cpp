#include "app/headless.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "link/port_report.h"
#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Progress lines on a pipe or file come at most this often.
constexpr long kProgressIntervalMs = 500;

const char kHelp[] =
    "Usage: zorvan [--start [--port PORT] [--file PATH] [--grace MS]] | --list-ports\n"
    "       | --help\n"
    "\n"
    "Moves files between this computer and a handheld terminal over a serial\n"
    "line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld\n"
    "chooses what happens: firmware into its flash ('$'), a data file to it\n"
    "('#') or a data file from it ('%').\n"
    "\n"
    "Without options the window opens. With --start one exchange runs without a\n"
    "window, exactly as pressing Start would:\n"
    "  --port PORT  COM1 to COM9, or a device path such as /dev/ttyUSB0\n"
    "               (default: the port chosen in the window last time)\n"
    "  --file PATH  firmware image for a '$' exchange (default: the stored\n"
    "               path); its symbol map is PATH with the extension .nm\n"
    "  --grace MS   how long an answer of the handheld may come late, 0 to 1000\n"
    "               ms (default: the GRACE setting, else 25). A USB serial\n"
    "               adapter holds what it receives up to its latency timer\n"
    "               (often 16 ms); 0 reads each answer once, right after the\n"
    "               protocol's pause, and suits only ports without such delay\n"
    "The transcript goes to standard output, progress and message boxes to\n"
    "standard error. Stored settings are read but never written. Exit status:\n"
    "0 when the transfer succeeded, 1 for any other outcome, 2 for bad usage.\n"
    "\n"
    "Ports: COMn is the device that ~/.config/zorvan/dosdevices/comn links to\n"
    "($XDG_CONFIG_HOME/zorvan/... when that variable is set), otherwise\n"
    "/dev/ttyS<n-1>. For example, to put a USB adapter on COM1:\n"
    "  mkdir -p ~/.config/zorvan/dosdevices\n"
    "  ln -s /dev/ttyUSB0 ~/.config/zorvan/dosdevices/com1\n"
    "--list-ports shows what COM1 to COM9 stand for and whether they open, and\n"
    "the serial devices that no COM port stands for, with the command that maps\n"
    "each.\n"
    "Settings live in ~/.config/zorvan/registry.reg. Data files are read from\n"
    "and written to the folder that holds the zorvan program.\n";

struct HeadlessOptions {
  std::string port;  // UTF-8, empty for the stored choice
  std::string file;  // UTF-8, empty for the stored path
  bool hasPort = false;
  bool hasFile = false;
  DWORD grace = 0;  // ms, with hasGrace
  bool hasGrace = false;
};

// --grace MS: decimal milliseconds, 0 to kMaxAnswerGraceMs.
bool ParseGrace(const std::string& text, DWORD* grace) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long value = std::stoul(text);
  if (value > kMaxAnswerGraceMs) return false;
  *grace = static_cast<DWORD>(value);
  return true;
}

bool IsComName(const std::string& name) {
  return name.size() == 4 && (name[0] == 'C' || name[0] == 'c') &&
         (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
         name[3] >= '1' && name[3] <= '9';
}

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The transcript as a terminal shows it: UTF-8 with plain line ends.
std::string TranscriptText(const CString& log) {
  std::string text = GbkToUtf8(log.str());
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool EndsWithSuccess(const CString& log) {
  for (const char* line :
       {kCodeDownloadSucceededLine, kDataDownloadSucceededLine, kUploadSucceededLine}) {
    const size_t n = std::strlen(line);
    if (log.str().size() >= n && log.str().compare(log.str().size() - n, n, line) == 0) return true;
  }
  return false;
}

// Chooses the port for this run only: a COMn item of the list, or a device
// path added as an item of its own (the list would otherwise turn it to
// capitals).
void ChoosePort(CTransferDlg& dlg, const std::string& port) {
  const CString gbk(Utf8ToGbk(port));
  if (IsComName(port)) {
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

int RunHeadless(int argc, char** argv, const HeadlessOptions& options) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RegistrySetReadOnly(true);

  bool boxShown = false;
  AfxSetMessageBoxHook([&boxShown](const AfxMessageBoxRecord& box) {
    boxShown = true;
    std::fprintf(stderr, "%s: %s\n", GbkToUtf8(box.caption.str()).c_str(),
                 GbkToUtf8(box.text.str()).c_str());
    return IDOK;
  });

  const bool ttyProgress = ::isatty(STDERR_FILENO) != 0;
  long lastProgressMs = 0;
  bool progressOpen = false;
  AfxSetTextTraceHook([&](int nID, const CString& text) {
    if (nID != IDC_REMAIN) return;
    if (text.IsEmpty()) {
      if (progressOpen && ttyProgress) std::fputc('\n', stderr);
      progressOpen = false;
      return;
    }
    const long now = NowMs();
    if (!ttyProgress && now - lastProgressMs < kProgressIntervalMs) return;
    lastProgressMs = now;
    std::fprintf(stderr, ttyProgress ? "\r%s bytes to go   " : "%s bytes to go\n",
                 text.GetString());
    progressOpen = true;
  });

  return AfxRunWithApplication(argc, argv, [&]() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    AfxPostCallback([&]() {
      if (options.hasPort) ChoosePort(dlg, options.port);
      if (options.hasFile) ChooseFile(dlg, options.file);
      if (options.hasGrace) dlg.m_dwAnswerGraceMs = options.grace;
      CWnd* pStart = dlg.GetDlgItem(IDC_START);
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                      reinterpret_cast<LPARAM>(pStart->m_hWnd));
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;

    const std::string transcript = TranscriptText(dlg.m_strLog);
    std::fwrite(transcript.data(), 1, transcript.size(), stdout);
    std::fflush(stdout);
    return !boxShown && EndsWithSuccess(dlg.m_strLog) ? kExitSuccess : kExitFailure;
  });
}

}  // namespace

bool HandleCommandLine(int argc, char** argv, int* exitCode) {
  if (argc <= 1) return false;

  HeadlessOptions options;
  bool start = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      *exitCode = kExitSuccess;
      return true;
    }
    if (arg == "--list-ports") {
      ListPorts(stdout);
      *exitCode = kExitSuccess;
      return true;
    }
    if (arg == "--start") {
      start = true;
    } else if (arg == "--grace" && i + 1 < argc && ParseGrace(argv[i + 1], &options.grace)) {
      options.hasGrace = true;
      ++i;
    } else if ((arg == "--port" || arg == "--file") && i + 1 < argc) {
      std::string& value = arg == "--port" ? options.port : options.file;
      value = argv[++i];
      (arg == "--port" ? options.hasPort : options.hasFile) = true;
    } else {
      std::fprintf(stderr, "zorvan: unknown or incomplete option '%s'\n%s", arg.c_str(), kHelp);
      *exitCode = kExitUsage;
      return true;
    }
  }
  if (!start) {
    std::fprintf(stderr, "zorvan: --port, --file and --grace go with --start\n%s", kHelp);
    *exitCode = kExitUsage;
    return true;
  }
  *exitCode = RunHeadless(argc, argv, options);
  return true;
}

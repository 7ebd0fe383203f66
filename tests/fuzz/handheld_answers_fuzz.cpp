// The handheld's answers in every procedure, in-process: the dialog presses
// Start on a scripted port whose reads come from the input, so that the
// probe's mode character, the names, lengths, blocks, acknowledgements and
// prompts of the three procedures are all what the fuzzer makes them.
//
// Input: pieces, each a length byte and that many bytes. A read takes from
// the current piece; an empty one moves to the next (the handheld sent
// more); a purge drops the rest of the current piece (bytes that came
// before a command); once the pieces run out the line is gone, which ends
// each step at once. Pauses pass on a clock of their own, so that a run
// costs what its bytes cost, not the protocol's milliseconds. With
// ZORVAN_FUZZ_SHOW set, each run prints its transcript (to see what a seed
// drives).
#include <QApplication>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/datadir.h"
#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/serial_backend.h"
#include "platform/sleep.h"
#include "res/resource.h"

// ---- Pauses on a clock of their own (instead of platform/sleep_posix.cpp) --

namespace {
std::int64_t g_virtualNs = 0;
constexpr std::int64_t kNsPerMs = 1000000;
}  // namespace

void Sleep(DWORD dwMilliseconds) { g_virtualNs += static_cast<std::int64_t>(dwMilliseconds) * kNsPerMs; }
PauseMark PauseMarkNow() { return g_virtualNs; }
void SleepFrom(PauseMark mark, DWORD dwMilliseconds) {
  const std::int64_t until = mark + static_cast<std::int64_t>(dwMilliseconds) * kNsPerMs;
  if (until > g_virtualNs) g_virtualNs = until;
}
std::int64_t SleepSpinMarginNs() { return 0; }
void SetSleepIdleHook(SleepIdleHook) {}

namespace {

// The input, read as the handheld's side of the line.
struct Script {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  const std::uint8_t* piece = nullptr;  // the rest of the current piece
  std::size_t left = 0;

  bool Next() {
    if (at >= end) return false;
    // The length byte first, then what is left after it (in one call the
    // order of the two would be the compiler's to choose).
    const std::size_t length = *at++;
    left = std::min<std::size_t>(length, static_cast<std::size_t>(end - at));
    piece = at;
    at += left;
    return true;
  }
};
Script g_script;

class ScriptedPort final : public SerialBackend {
 public:
  bool GetState(DCB* dcb) override {
    *dcb = m_dcb;
    return true;
  }
  bool SetState(const DCB& dcb) override {
    m_dcb = dcb;
    return true;
  }
  bool Purge(DWORD flags) override {
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) g_script.left = 0;
    return true;
  }
  bool PushOutput() override { return true; }
  bool Write(const char*, DWORD n, DWORD* taken) override {
    *taken = n;
    return true;
  }
  bool Read(char* buffer, DWORD want, DWORD* got) override {
    *got = 0;
    if (g_script.left == 0 && !g_script.Next()) {
      errno = NoteFailure(EIO);  // the handheld has said all it will: the line is gone
      return false;
    }
    const std::size_t n = std::min<std::size_t>(want, g_script.left);
    std::copy(g_script.piece, g_script.piece + n, buffer);
    g_script.piece += n;
    g_script.left -= n;
    *got = static_cast<DWORD>(n);
    return true;
  }
  bool Close() override { return true; }

 private:
  DCB m_dcb{};
};

std::unique_ptr<SerialBackend> OpenScripted(const char*) { return std::make_unique<ScriptedPort>(); }

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Everything the runs write stays in one temporary folder.
  char folder[] = "/tmp/zorvan-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  g_dir = folder;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    ::setenv(variable, folder, 1);
  }
  // The history cannot be written there: nothing grows run after run.
  ::setenv("XDG_STATE_HOME", "/proc/zorvan-fuzz-none", 1);
  namespace fs = std::filesystem;
  fs::create_directories(g_dir + "/data");
  {
    // The image and its map for a code download, a data file for a data
    // download.
    std::string image(20000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    FILE* f = std::fopen((g_dir + "/main.bin").c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    f = std::fopen((g_dir + "/main.nm").c_str(), "wb");
    std::fputs("0003f0c8 T _start\n", f);
    std::fclose(f);
    f = std::fopen((g_dir + "/data/a.dat").c_str(), "wb");
    std::fwrite(image.data(), 1, 3000, f);
    std::fclose(f);
  }
  AfxSetResources(&ZorvanResources());
  RegistrySetReadOnly(true);
  SetDataDirOverride(g_dir + "/data");
  SetSerialOpenHookForTest(&OpenScripted);
  AfxSetMessageBoxHook([](const AfxMessageBoxRecord&) { return IDOK; });
  static QApplication* app = new QApplication(*argc, *argv);
  QApplication::setQuitOnLastWindowClosed(false);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  g_script = Script();
  g_script.at = bytes;
  g_script.end = bytes + size;
  // Windows nobody sees are never painted (as in a headless run).
  AfxRunUnseen(0, nullptr, []() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    AfxPostCallback([&dlg]() {
      dlg.m_dwAnswerGraceMs = 0;
      dlg.m_bAnswerGraceSet = true;
      dlg.m_strFile = CString((g_dir + "/main.bin").c_str());
      dlg.SetDlgItemText(IDC_FILE, dlg.m_strFile);
      dlg.m_strMapFile = CString((g_dir + "/main.nm").c_str());
      dlg.m_ctlPort.SetCurSel(0);
      CWnd* start = dlg.GetDlgItem(IDC_START);
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                      reinterpret_cast<LPARAM>(start->m_hWnd));
      dlg.EndDialog(IDCANCEL);
    });
    const INT_PTR result = dlg.DoModal();
    if (std::getenv("ZORVAN_FUZZ_SHOW")) {
      std::fprintf(stderr, "%d\n%s\n", static_cast<int>(result), dlg.m_strLog.GetString());
    }
    theApp.m_pMainWnd = nullptr;
    return 0;
  });
  // Objects the dialog left to be deleted later go now: no outer event loop
  // runs between two inputs to delete them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // An upload stored what the handheld sent: only the data file stays.
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_dir + "/data", ec)) {
    if (entry.path().filename() != "a.dat") fs::remove_all(entry.path(), ec);
  }
  return 0;
}

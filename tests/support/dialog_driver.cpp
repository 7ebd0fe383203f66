/*
 * Runs the transfer dialog for real and acts on it from a callback inside its own message loop.
 * PressStart builds on RunModal and Click: it hooks message boxes and control texts first, presses
 * Start within the body, and copies the results into an Exchange before the dialog goes away.
 */
#include "tests/support/dialog_driver.h"

#include <unistd.h>

#include <filesystem>

#include "app/zorvan.h"
#include "platform/codepage.h"
#include "tests/support/test_env.h"

namespace dlgtest {

INT_PTR RunModal(CTransferDlg& dlg, const std::function<void(CTransferDlg&)>& body) {
  CWnd* previous = theApp.m_pMainWnd;
  theApp.m_pMainWnd = &dlg;
  // Queued before DoModal, since that call returns only once the dialog has ended; the references
  // captured here stay valid because this function waits in it.
  AfxPostCallback([&]() {
    body(dlg);
    // A dialog that the body ended is hidden already; its result stands.
    if (dlg.m_hWnd != nullptr && dlg.IsWindowVisible()) dlg.EndDialog(IDCANCEL);
  });
  const INT_PTR result = dlg.DoModal();
  theApp.m_pMainWnd = previous;
  return result;
}

void Click(CWnd& dlg, int nID) {
  CWnd* pCtl = dlg.GetDlgItem(nID);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                  reinterpret_cast<LPARAM>(pCtl ? pCtl->m_hWnd : nullptr));
}

void KillFocus(CWnd& dlg, int nID) {
  CWnd* pCtl = dlg.GetDlgItem(nID);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(nID, EN_KILLFOCUS),
                  reinterpret_cast<LPARAM>(pCtl ? pCtl->m_hWnd : nullptr));
}

BoxRecorder::BoxRecorder() {
  AfxSetMessageBoxHook([this](const AfxMessageBoxRecord& box) {
    m_boxes.push_back(box);
    return IDOK;
  });
}

// The hook holds this object's address, so it must not outlive it.
BoxRecorder::~BoxRecorder() { AfxSetMessageBoxHook(nullptr); }

Exchange PressStart(const std::function<void(CTransferDlg&)>& setup) {
  static const int kInputControls[] = {IDC_BROWSE, IDC_START, IDC_EXIT,
                                       IDC_FILE,   IDC_PORT,  IDC_COMMSTRING};
  Exchange ex;
  BoxRecorder boxes;
  AfxSetTextTraceHook([&ex](int nID, const CString& text) {
    if (nID == IDC_REMAIN) ex.remain.push_back(text.str());
  });
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    // The Parts' exact answer windows: an answer read once, right after its
    // pause. Tests of late answers set a grace in setup.
    d.m_dwAnswerGraceMs = 0;
    setup(d);
    d.m_ctlPort.SetCurSel(0);
    // Counted after setup and the port selection, so only refreshes made by the click itself enter
    // the difference.
    const int before = d.m_nRefreshCount;
    Click(d, IDC_START);
    ex.refreshes = d.m_nRefreshCount - before;
    ex.log = d.m_strLog.str();
    ex.startEnabled = d.GetDlgItem(IDC_START)->IsWindowEnabled() != FALSE;
    ex.inputsEnabled = true;
    for (int id : kInputControls) {
      // One disabled control is enough to turn this false for good.
      ex.inputsEnabled = ex.inputsEnabled && d.GetDlgItem(id)->IsWindowEnabled() != FALSE;
    }
  });
  // The hook writes into the local ex, so it is cleared before returning.
  AfxSetTextTraceHook(nullptr);
  ex.boxes = boxes.boxes();
  return ex;
}

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

void MapCom1(const std::string& device) {
  const std::string dir = testenv::ZorvanConfigDir() + "/dosdevices";
  std::filesystem::create_directories(dir);
  // An existing link is removed first, because create_symlink throws when the name is taken.
  const std::string link = dir + "/com1";
  ::unlink(link.c_str());
  std::filesystem::create_symlink(device, link);
}

}  // namespace dlgtest

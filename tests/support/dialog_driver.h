// Drives the main dialog in-process under Qt's offscreen platform: runs it
// modally with a body that acts inside its modal loop, presses buttons
// through the message map, and records message boxes instead of showing
// them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/zorvanDlg.h"

namespace dlgtest {

// Runs dlg modally as the application's main window; body runs once the
// dialog is up (after its start-up focus sequence). Unless body ended it,
// the dialog is ended with IDCANCEL afterwards. Returns DoModal's result.
INT_PTR RunModal(CTransferDlg& dlg, const std::function<void(CTransferDlg&)>& body);

// Sends the notification of a control to the dialog, as the control would.
void Click(CWnd& dlg, int nID);
void KillFocus(CWnd& dlg, int nID);

// While alive, message boxes are recorded and answered with IDOK.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<AfxMessageBoxRecord>& boxes() const { return m_boxes; }

 private:
  std::vector<AfxMessageBoxRecord> m_boxes;
};

// What one press of Start left behind.
struct Exchange {
  std::string log;                  // the transcript, GBK
  std::vector<std::string> remain;  // every text IDC_REMAIN was given, in order
  int refreshes = 0;                // RefreshLog calls during the exchange
  std::vector<AfxMessageBoxRecord> boxes;
  bool startEnabled = false;   // the Start button afterwards
  bool inputsEnabled = false;  // all six input controls afterwards
};

// Runs the dialog, lets setup prepare it inside the modal loop, selects COM1
// (where the simulated handheld is linked) and presses Start once. The
// answer grace is 0 unless setup sets it.
Exchange PressStart(const std::function<void(CTransferDlg&)>& setup);

// GBK bytes of a UTF-8 text, for comparing with the program's texts.
std::string Gbk(const std::string& utf8);

// Maps COM1 to a device for the rest of the test program (dosdevices link).
void MapCom1(const std::string& device);

}  // namespace dlgtest

#include "app/zorvan.h"

#include "app/interrupted.h"
#include "app/zorvanDlg.h"

// Constructed during static initialisation: the application object first,
// then the program's directory, which OnInitDialog fills.
CTransferApp theApp;
CString g_strAppDir;

CTransferApp::CTransferApp() : CWinApp(nullptr) {}

BOOL CTransferApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();

  CTransferDlg dlg;
  m_pMainWnd = &dlg;
  // Logout or kill: a running exchange ends cleanly before the window closes.
  InstallWindowInterrupts(dlg);
  dlg.DoModal();
  // The dialog was the whole program; returning FALSE ends it.
  return FALSE;
}

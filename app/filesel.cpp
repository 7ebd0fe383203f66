// Choosing the code image: by the file dialog of the Browse button or by
// typing into the file box. Each way derives the symbol-map path by its own
// rule (app/mappath.h).
#include "app/mappath.h"
#include "app/zorvanDlg.h"
#include "platform/file.h"

namespace {

// Two entries: code images first (selected when the dialog opens), then all files.
const char kImageFilter[] = "目标代码文件 (*.bin)|*.bin|所有文件 (*.*)|*.*||";
// Without an image path whose folder exists, the dialog opens in the
// process's current directory.
const char kInitialDir[] = ".";

// The folder of the image in the file box, where the operator most likely
// looks again; kInitialDir when the box names none that exists.
CString InitialDirFor(const CString& strFile) {
  const CString folder = strFile.Left(NamePartStart(strFile));
  if (folder.IsEmpty() || !CFile::Exists(folder)) return kInitialDir;
  return folder;
}

}  // namespace

void CTransferDlg::OnBrowse() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kImageFilter,
                  AfxGetMainWnd());
  const CString strInitialDir = InitialDirFor(m_strFile);
  dlg.m_ofn.lpstrInitialDir = strInitialDir;
  // Cancel, or a dialog that failed, changes nothing.
  if (dlg.DoModal() != IDOK) return;

  m_strFile = dlg.GetPathName();
  m_strMapFile = BrowsingMapPath(m_strFile, dlg.GetFileName());
  UpdateData(FALSE);
}

void CTransferDlg::OnKillFocusFile() {
  UpdateData(TRUE);
  m_strMapFile = EditingMapPath(m_strFile, m_strMapFile);
}

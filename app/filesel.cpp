// Choosing the code image: by the file dialog of the Browse button or by
// typing into the file box. Each way derives the symbol-map path by its own
// rule (app/mappath.h).
#include "app/image_choice.h"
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

bool BrowseForImage(CWnd* parent, CString* path, CString* mapPath) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kImageFilter,
                  parent);
  // Opens in the folder of the image named now (path holds it on entry).
  const CString strInitialDir = InitialDirFor(*path);
  dlg.m_ofn.lpstrInitialDir = strInitialDir;
  // Cancel, or a dialog that failed, changes nothing.
  if (dlg.DoModal() != IDOK) return false;
  *path = dlg.GetPathName();
  *mapPath = BrowsingMapPath(*path, dlg.GetFileName());
  return true;
}

void CTransferDlg::OnBrowse() {
  if (!BrowseForImage(AfxGetMainWnd(), &m_strFile, &m_strMapFile)) return;
  UpdateData(FALSE);
}

void CTransferDlg::OnKillFocusFile() {
  UpdateData(TRUE);
  m_strMapFile = EditingMapPath(m_strFile, m_strMapFile);
}

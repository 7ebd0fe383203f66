// The answer grace's limits for the dialog's setting and the headless
// option: the serial conversation's own, and the default by port kind.
#include "app/zorvanDlg.h"
#include "link/comm.h"
#include "platform/port_names.h"

DWORD CTransferDlg::DefaultAnswerGraceMs() { return kDefaultAnswerGraceMs; }

DWORD CTransferDlg::MaxAnswerGraceMs() { return kMaxAnswerGraceMs; }

DWORD CTransferDlg::NetworkAnswerGraceMs() { return kNetworkAnswerGraceMs; }

DWORD CTransferDlg::AnswerGraceMsFor(LPCSTR pszPort) const {
  if (m_bAnswerGraceSet || PortUrl(pszPort).empty()) return m_dwAnswerGraceMs;
  return kNetworkAnswerGraceMs;
}

// The answer grace's limits for the dialog's setting and the headless
// option: the serial conversation's own.
#include "app/zorvanDlg.h"
#include "link/comm.h"

DWORD CTransferDlg::DefaultAnswerGraceMs() { return kDefaultAnswerGraceMs; }

DWORD CTransferDlg::MaxAnswerGraceMs() { return kMaxAnswerGraceMs; }

// The main dialog: construction, data exchange, start-up, painting while
// minimised, Exit, and the console operations the procedures report through.
#include "app/zorvanDlg.h"

#include <string>

#include "app/datadir.h"
#include "app/window_progress.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/interrupt.h"
#include "platform/serial.h"

const char* const kSeparatorLine = "--------------------\r\n";
const char* const kErrorCaption = "错误";
const char* const kCodeDownloadSucceededLine = "代码下载成功!\r\n";
const char* const kDataDownloadSucceededLine = "数据文件下载成功\r\n";
const char* const kUploadSucceededLine = "数据文件上传成功\r\n";
const char* const kCodeProgressLine = "代码文件正在下载......\r\n";
const char* const kDataDownloadProgressLine = "数据文件正在下载......\r\n";
const char* const kUploadProgressLine = "数据文件正在上传......\r\n";
const char* const kProgressLines[3] = {kCodeProgressLine, kDataDownloadProgressLine,
                                       kUploadProgressLine};

namespace {
// RefreshLog scrolls one more page for every this many refreshes.
constexpr int kRefreshesPerPage = 5;
// Ends the tooltip of a port item whose device is not there.
const char kPortMissingTip[] = " (设备不存在)";
}  // namespace

CTransferDlg::CTransferDlg(CWnd* pParent)
    : CDialog(CTransferDlg::IDD, pParent),
      m_nRefreshCount(0),
      m_hCom(INVALID_HANDLE_VALUE),
      m_strFile(""),
      m_strCommString(""),
      m_strLog(""),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

CTransferDlg::~CTransferDlg() {
  if (m_pProgressView) RemoveProgressSink(m_pProgressView.get());
}

void CTransferDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LOG, m_ctlLog);
  DDX_Control(pDX, IDC_PORT, m_ctlPort);
  DDX_CBString(pDX, IDC_COMMSTRING, m_strCommString);
  DDX_Text(pDX, IDC_FILE, m_strFile);
  DDX_Text(pDX, IDC_LOG, m_strLog);
}

BEGIN_MESSAGE_MAP(CTransferDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_START, CTransferDlg::OnStart)
ON_BN_CLICKED(IDC_EXIT, CTransferDlg::OnExit)
ON_BN_CLICKED(IDC_BROWSE, CTransferDlg::OnBrowse)
ON_EN_KILLFOCUS(IDC_FILE, CTransferDlg::OnKillFocusFile)
ON_CBN_DROPDOWN(IDC_PORT, CTransferDlg::OnDropDownPort)
ON_BN_CLICKED(IDC_STOP, CTransferDlg::OnStop)
END_MESSAGE_MAP()

BOOL CTransferDlg::OnInitDialog() {
  // 1. List items and a first exchange, which attaches the controls.
  CDialog::OnInitDialog();
  //    The devices the port items stand for (read again whenever the list
  //    opens).
  ShowPortDevices();

  // 2. The About item at the end of the system menu.
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  // 3. Large and small icon.
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // 4. Port, image path and line-settings text from the last run.
  LoadSettings();

  // 5. Show them.
  UpdateData(FALSE);

  // 6. Focus to the file box; the dialog manager then moves it to the first
  //    tab stop, so the box's kill-focus handler derives the map path.
  GotoDlgCtrl(GetDlgItem(IDC_FILE));

  // 7. The data folder: the program's own folder, or for an installed
  //    program a per-user one (app/datadir.h). The whole executable path is
  //    used, however long; a folder GBK cannot name exactly is never
  //    replaced by a look-alike.
  g_strAppDir = PrepareDataDir();

  // 8. Scrolling starts over.
  m_nRefreshCount = 0;

  // The bar and its text follow every exchange from now on.
  if (!m_pProgressView) {
    m_pProgressView = std::make_unique<WindowProgress>(*this);
    AddProgressSink(m_pProgressView.get());
  }

  return TRUE;
}

void CTransferDlg::ShowPortDevices() {
  for (int i = 0; i < m_ctlPort.GetCount(); ++i) {
    CString strPort;
    m_ctlPort.GetLBText(i, strPort);
    const bool bMissing = PortDeviceMissing(strPort);
    CString strTip(Utf8ToGbk(PortDeviceText(strPort)));
    if (bMissing) strTip += kPortMissingTip;
    m_ctlPort.SetItemTip(i, strTip);
    m_ctlPort.SetItemDimmed(i, bMissing);
  }
}

void CTransferDlg::OnDropDownPort() { ShowPortDevices(); }

void CTransferDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CTransferDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // Signed division truncating toward zero, as the icon is centred.
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CTransferDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CTransferDlg::OnExit() {
  if (m_hCom != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
  }
  AfxGetMainWnd()->DestroyWindow();
}

void CTransferDlg::OnStop() {
  if (!ExchangeRecord::InProgress()) return;
  InterruptRequestStop();
  // Taken: a second press would change nothing.
  if (CWnd* pStop = GetDlgItem(IDC_STOP)) pStop->EnableWindow(FALSE);
}

void CTransferDlg::OnCancel() {
  if (ExchangeRecord::InProgress()) {
    OnStop();
    return;
  }
  CDialog::OnCancel();
}

void CTransferDlg::RefreshLog() {
  UpdateData(FALSE);
  ProgressTranscriptShown(m_strLog);
  ++m_nRefreshCount;
  const int nPages = m_nRefreshCount / kRefreshesPerPage;
  for (int i = 0; i < nPages; ++i) {
    SendMessageA(m_ctlLog.m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
  }
}

CString CTransferDlg::ShowProgressLine(const CString& what, const char* progressLine) {
  m_strLog += what;
  m_strLog += "\r\n";
  const CString saved = m_strLog;
  m_strLog += progressLine;
  RefreshLog();
  PumpOneMessage();
  return saved;
}

void CTransferDlg::ShowErrorBox(const CString& text, UINT nType) {
  MessageBox(text, kErrorCaption, nType);
  // A box breaks its lines with LF alone; no GBK trail byte is one.
  std::string lines;
  for (const char c : text.str()) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  m_strLog += CString(lines) + "\r\n";
}

void CTransferDlg::EnableControls(bool bEnable) {
  static const int kInputControls[] = {IDC_BROWSE, IDC_START, IDC_EXIT,
                                       IDC_FILE,   IDC_PORT,  IDC_COMMSTRING};
  for (int nID : kInputControls) GetDlgItem(nID)->EnableWindow(bEnable ? TRUE : FALSE);
  // Stop is the other way round: usable exactly while the inputs are locked.
  if (CWnd* pStop = GetDlgItem(IDC_STOP)) pStop->EnableWindow(bEnable ? FALSE : TRUE);
}

void PumpOneMessage() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// The main dialog: holds the state of the program and every handler. The
// three transfer procedures are members too (transfer/), as is the Start
// handler (link/).
#pragma once

#include <memory>
#include <string>

#include "platform/afxwin.h"
#include "platform/language.h"
#include "res/resource.h"

// The program's directory without a trailing separator; data files live there.
extern CString g_strAppDir;

class CTransferDlg : public CDialog {
 public:
  explicit CTransferDlg(CWnd* pParent = nullptr);
  ~CTransferDlg() override;

  enum { IDD = IDD_MAIN };

  // Console operations used by the Start handler and the procedures.
  void RefreshLog();                  // show the transcript and scroll by the refresh count
  void EnableControls(bool bEnable);  // lock or unlock the six input controls
  // Appends what moves (an image path, a file name) as a line, then the
  // progress line that the outcome will replace; shows the transcript and
  // pumps once. Returns the transcript before the progress line, to which
  // the outcome is appended.
  CString ShowProgressLine(const CString& what, const char* progressLine);
  // Shows an error box (caption kErrorCaption) and keeps what it said in the
  // transcript, each of its lines a line there, so that the outcome stays
  // in view once the box is closed. The caller shows the transcript.
  void ShowErrorBox(const CString& text, UINT nType);

  // The three procedures the handheld chooses between.
  void DownloadCode();
  void DownloadDataFile();
  void UploadDataFile();

  // Stops the running exchange at its next safe point, as an interrupt
  // does (app/interrupted.h); nothing when none runs.
  void OnStop();

  int m_nRefreshCount;      // RefreshLog calls since start-up; drives the scrolling
  HANDLE m_hCom;            // the open port, else INVALID_HANDLE_VALUE
  CString m_strMapFile;     // symbol-map path derived from m_strFile
  CEdit m_ctlLog;           // IDC_LOG
  CComboBox m_ctlPort;      // IDC_PORT
  CString m_strFile;        // IDC_FILE: the code image path
  CString m_strCommString;  // hidden IDC_COMMSTRING: saved and restored, never applied
  CString m_strLog;         // the transcript shown in IDC_LOG
  HICON m_hIcon;            // window icon, minimised picture and drag icon
  DWORD m_dwAnswerGraceMs = DefaultAnswerGraceMs();  // hidden setting GRACE, in ms
  bool m_bAnswerGraceSet = false;                    // GRACE or --grace gave m_dwAnswerGraceMs
  // The SHA-256 (lowercase hex) that the image must still have when a
  // download reads it, pinned when it was chosen; empty: none. The window
  // pins nothing; a run without a window given an image pins it.
  std::string m_strImagePin;

  // The answer grace's default and the largest value a setting or option
  // may give, in milliseconds: the serial conversation's (link/comm.h).
  static DWORD DefaultAnswerGraceMs();
  static DWORD MaxAnswerGraceMs();
  // The default for a network port, whose answers come a round trip later.
  static DWORD NetworkAnswerGraceMs();
  // The grace an exchange on the named port gets: the one set by hand when
  // there is one, else the default for the port's kind.
  DWORD AnswerGraceMsFor(LPCSTR pszPort) const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Escape and the close box: during an exchange they stop it (no box,
  // which would stall the line); otherwise the dialog ends as usual.
  void OnCancel() override;

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnDestroy();
  void OnStart();
  void OnExit();
  void OnBrowse();
  void OnKillFocusFile();
  // The port list opens: each item's tooltip and dimming read again.
  void OnDropDownPort();
  // Each port item shows the device (or network port) it stands for as its
  // tooltip; an item whose device is not there is dimmed and says so, and
  // stays where it is.
  void ShowPortDevices();

  // Settings kept in the registry.
  void LoadSettings();
  void SaveSettings();

  // Shows the running exchange's phase, percent and time left beside the
  // bar (app/window_progress.h).
  std::unique_ptr<class WindowProgress> m_pProgressView;

  DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  enum { IDD = IDD_ABOUTBOX };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};

// The settings' key under HKEY_USERS, where every stored value lives.
extern const char* const kSettingsKey;
// A text value of the settings (GBK bytes up to the first zero); empty when
// absent or not text. Never creates or writes anything.
std::string ReadTextSetting(const char* name);
// A DWORD value of the settings into *value; false when absent or of
// another type. Never creates or writes anything.
bool ReadDwordSetting(const char* name, DWORD* value);
// The LANGUAGE setting into *language: "zh" or "en", set by hand; false
// when it is absent or names neither. A run's language is --lang, else
// this, else the user's locale.
bool StoredLanguage(Language* language);

// Texts shared by the Start handler, the procedures and headless runs.
extern const char* const kSeparatorLine;  // "--------------------\r\n"
extern const char* const kErrorCaption;   // "错误", every error box's caption
// The last line of the transcript after each procedure's success; nothing
// else ends a transcript with one of these.
extern const char* const kCodeDownloadSucceededLine;  // "代码下载成功!\r\n"
extern const char* const kDataDownloadSucceededLine;  // "数据文件下载成功\r\n"
extern const char* const kUploadSucceededLine;        // "数据文件上传成功\r\n"
// The progress line each procedure shows while data moves; its outcome line
// replaces it.
extern const char* const kCodeProgressLine;          // "代码文件正在下载......\r\n"
extern const char* const kDataDownloadProgressLine;  // "数据文件正在下载......\r\n"
extern const char* const kUploadProgressLine;        // "数据文件正在上传......\r\n"
// The three progress lines above.
extern const char* const kProgressLines[3];
// The line for a probe that found no handheld, and the boxes for a port that
// cannot be opened or set up.
extern const char* const kNoAnswerLine;               // "手持机无应答!\r\n"
extern const char* const kPortOpenFailedText;         // "打开串口失败!\n..."
extern const char* const kGetCommStateFailedText;     // "GetCommState失败!"
extern const char* const kSetCommStateFailedText;     // "SetCommState失败!"
extern const char* const kSetCommMaskFailedText;      // "SetCommMask失败!"
extern const char* const kSetCommTimeoutsFailedText;  // "SetCommTimeouts失败!"
// The line after an exchange that ended because its device went away:
// "串口设备已断开: " and the device.
extern const char* const kDeviceLostText;
CString DeviceLostLine(const CString& device);

// One turn of the message pump, never waiting: one message the layer posted
// if any, otherwise (at most every 40 ms) every window event that is ready,
// input and paints included (PeekMessageA in platform/afxwin.h).
void PumpOneMessage();

// The window classes the program is written against: application object,
// windows, modal dialogs built from templates, edits, combo boxes, menus,
// file dialogs, message boxes, data exchange and message maps, plus the few
// message calls the program makes directly. Implemented on Qt Widgets under
// platform/qt/; nothing here names Qt.
//
// Promises the program relies on:
// - A dialog is built from its template in the registered resources
//   (resources.h): dialog units become pixels from the dialog font's metrics,
//   each control is a real widget whose objectName is its id ("IDC_..." is
//   not known here, so the decimal id, e.g. "1005"), in template (tab) order.
// - Messages reach a window's message map: BN_CLICKED, EN_KILLFOCUS and
//   CBN_DROPDOWN (a combo box's list is about to open, before it shows) as
//   WM_COMMAND notifications, WM_SYSCOMMAND from the layer's system menu,
//   WM_PAINT, WM_QUERYDRAGICON and WM_DESTROY. What a map does not handle
//   gets the platform's default behaviour.
// - Dialog keyboard: Enter with the focus on anything but a push button sends
//   IDOK (OnOK); Escape and the close box send IDCANCEL (OnCancel); a push
//   button with the focus is clicked by Enter. No push button of a dialog
//   without BS_DEFPUSHBUTTON is a default button. While a procedure pumps
//   (PeekMessageA), Tab and Enter do nothing, but Escape and the close box
//   still send IDCANCEL, so that a busy dialog can be asked to stop.
// - DoModal runs a modal loop until EndDialog or DestroyWindow; the window
//   is destroyed (WM_DESTROY reaches OnDestroy while the controls still
//   exist) before DoModal returns.
// - MessageBox shows a modal box with the caption, text and icon asked for.
//   Under a test or headless run (AfxSetMessageBoxHook) the layer hands the
//   box to the hook instead of showing it.
// - PeekMessageA with PM_REMOVE never waits. It hands out one message the
//   layer posted, if any; otherwise, at most every 40 ms, it lets Qt deliver
//   every event that is ready (input, paints, timers) and reports that pass
//   as one WM_NULL message. DispatchMessageA handles a posted message and
//   ignores WM_NULL. A static's new text reaches its widget at the next pass.
//   PeekMessageA is also a safe point for interrupts (interrupt.h).
// - Disabling a control moves no focus: the control keeps its dialog's focus
//   while disabled (keys meanwhile reach no control) and has it again when
//   enabled, so Enter on a button that was pressed presses it again.
// - The windows stay drawn while the program pauses (Sleep) between pumps:
//   a pause with room for it repaints them with their current state, at
//   most every 40 ms; nothing else is handled there.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cstring.h"
#include "resources.h"
#include "wintypes.h"

class CWnd;
class CDataExchange;
class CMenu;

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

// ---- Message maps ----------------------------------------------------------
typedef void (CWnd::*AFX_PMSG)();

enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,   // void Handler()
  AfxSig_vwl,  // void Handler(UINT, LPARAM)
  AfxSig_hv,   // HCURSOR Handler()
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_*
  UINT nCode;     // notification code for WM_COMMAND
  UINT nID;       // control id for WM_COMMAND
  AfxSig nSig;
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static_assert(sizeof(ThisClass) > 0, "a complete class");                       \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, AfxSig_end, nullptr }                                                              \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// A handler's member pointer stored as AFX_PMSG; the router casts it back to
// the signature its entry names. Copied bit for bit (a member pointer's
// representation does not depend on its signature).
template <typename Pmsg>
AFX_PMSG AfxToPmsg(Pmsg pfn) {
  static_assert(sizeof(Pmsg) == sizeof(AFX_PMSG), "member pointers of one class share a size");
  AFX_PMSG stored;
  std::memcpy(&stored, &pfn, sizeof stored);
  return stored;
}

#define AFX_MSG_VV(fn) static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(fn))
#define AFX_MSG_VWL(fn) AfxToPmsg(static_cast<void (CWnd::*)(UINT, LPARAM)>(fn))
#define AFX_MSG_HV(fn) AfxToPmsg(static_cast<HCURSOR (CWnd::*)()>(fn))

#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, AfxSig_vwl, AFX_MSG_VWL(&ThisClass::OnSysCommand)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AfxSig_vv, AFX_MSG_VV(&ThisClass::OnPaint)},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, AfxSig_hv, AFX_MSG_HV(&ThisClass::OnQueryDragIcon)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AfxSig_vv, AFX_MSG_VV(&ThisClass::OnDestroy)},
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), AfxSig_vv, AFX_MSG_VV(&fn)},
#define ON_BN_CLICKED(id, fn) \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AfxSig_vv, AFX_MSG_VV(&fn)},
#define ON_EN_KILLFOCUS(id, fn) \
  {WM_COMMAND, EN_KILLFOCUS, static_cast<UINT>(id), AfxSig_vv, AFX_MSG_VV(&fn)},
#define ON_CBN_DROPDOWN(id, fn) \
  {WM_COMMAND, CBN_DROPDOWN, static_cast<UINT>(id), AfxSig_vv, AFX_MSG_VV(&fn)},

// ---- Basic helpers ---------------------------------------------------------
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }  // NOLINT
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
};

// ---- Windows ---------------------------------------------------------------
class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The window object attached to a handle (a temporary one for controls
  // that no member is attached to); nullptr for no handle.
  static CWnd* FromHandle(HWND hWnd);
  BOOL Attach(HWND hWnd);
  HWND Detach();

  // Messages: WindowProc routes through the message map, then to the
  // default handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT Default();  // the default handling of the message being handled

  // Text, state and children.
  void SetWindowText(LPCSTR lpszString);
  int GetWindowText(CString& rString) const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  BOOL ShowWindow(int nCmdShow);
  int GetDlgCtrlID() const;
  CWnd* GetDlgItem(int nID) const;
  void SetDlgItemText(int nID, LPCSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  void GetClientRect(LPRECT lpRect) const;
  BOOL IsIconic() const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  CMenu* GetSystemMenu(BOOL bRevert);
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();
  virtual BOOL DestroyWindow();

  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

  // Data exchange between members and controls (DoDataExchange).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  // Default handlers that a message map may replace.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  void OnDestroy();
  HCURSOR OnQueryDragIcon();

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // WM_COMMAND not handled by the map; TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // Handles a message through the message map; TRUE when an entry matched.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  friend struct AfxWindowAccess;  // the Qt side of the layer

 private:
  struct Current {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } m_current{WM_NULL, 0, 0};
  bool m_temporary = false;
};

class CEdit : public CWnd {};

class CComboBox : public CWnd {
 public:
  int AddString(LPCSTR lpszString);  // sorted where CBS_SORT; upper case where CBS_UPPERCASE
  int GetCount() const;
  int GetCurSel() const;       // CB_ERR (-1) with no selection
  int SetCurSel(int nSelect);  // an index naming no item clears the selection; CB_ERR
  int SelectString(int nStartAfter, LPCSTR lpszString);  // first item beginning with the text
  int GetLBText(int nIndex, CString& rString) const;
  void ResetContent();
  // The tooltip of one item (an addition of this layer); CB_ERR for no such item.
  int SetItemTip(int nIndex, LPCSTR lpszTip);
  // Draws one item in the disabled text colour, or as usual again (an
  // addition of this layer); the item stays selectable. CB_ERR for no such
  // item.
  int SetItemDimmed(int nIndex, BOOL bDimmed);
  BOOL IsItemDimmed(int nIndex) const;
};

// A progress bar: a position within a range, drawn as a filled bar.
class CProgressCtrl : public CWnd {
 public:
  void SetRange32(int nLower, int nUpper);
  int SetPos(int nPos);  // returns the previous position
  int GetPos() const;
};

class CMenu {
 public:
  HMENU m_hMenu = nullptr;
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;                    // 0 for a separator
  int GetMenuString(UINT nPos, CString& rString) const;  // by position
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  void EndDialog(int nResult);
  virtual BOOL OnInitDialog();
  void GotoDlgCtrl(CWnd* pWndCtrl);
  UINT GetTemplateId() const { return m_nIDTemplate; }
  BOOL DestroyWindow() override;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

  friend struct AfxWindowAccess;

 private:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;
  bool m_inModalLoop = false;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);

// Painting of a window's client area while it is handled (OnPaint).
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON hIcon);
  HDC m_hDC = nullptr;

 private:
  CWnd* m_pWnd;
};

// File-open and file-save dialogs.
struct OPENFILENAME {
  DWORD Flags;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD nFilterIndex;
};

class CFileDialog {
 public:
  CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();
  CString GetPathName() const;
  CString GetFileName() const;

  OPENFILENAME m_ofn;

  // What the dialog was given, for tests and the Qt side.
  BOOL IsOpenDialog() const { return m_bOpen; }
  const std::vector<std::pair<CString, CString>>& Filters() const { return m_filters; }
  const CString& DefaultExt() const { return m_defExt; }
  const CString& InitialFileName() const { return m_fileName; }

 private:
  BOOL m_bOpen;
  CString m_defExt;
  CString m_fileName;
  std::vector<std::pair<CString, CString>> m_filters;  // (shown name, pattern)
  CWnd* m_pParentWnd;
  CString m_pathName;
};

// ---- Application -----------------------------------------------------------
class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;
  virtual BOOL InitInstance();
  HICON LoadIcon(UINT nIDResource) const;
  BOOL Enable3dControlsStatic();
  void OnHelp();
  CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
BOOL AfxEnableControlContainer();

// Runs the application: makes the Qt application from argc/argv, calls the
// application object's InitInstance and returns the process exit code.
int AfxWinMain(int argc, char** argv);

// Makes the Qt application from argc/argv (the platform plugin chosen by the
// environment, e.g. QT_QPA_PLATFORM=offscreen) and runs body inside it;
// returns body's result. For the programs that run without the application
// object's InitInstance: one exchange without a window (under the offscreen
// platform) and the station board.
int AfxRunWithApplication(int argc, char** argv, const std::function<int()>& body);

// The same for a run whose windows nobody sees (a headless run under the
// offscreen platform): they behave as ever, texts, states and messages
// alike, but are never painted. A window that is painted costs a station
// most of its processor time while nothing looks at it. Their widgets take
// what the program sets at most once a second (AfxWindowsUnseen); the
// program reads its own texts back at once as ever.
int AfxRunUnseen(int argc, char** argv, const std::function<int()>& body);
// True inside AfxRunUnseen: a view of the program's state in a window may
// then be brought up to date as rarely as the layer hands it on.
bool AfxWindowsUnseen();

// Lets the application's event loop act on interrupts (interrupt.h) while
// it waits for input: a noted signal wakes it and runs the check. Needs an
// installed interrupt hook and a running application.
void AfxWatchInterrupts();

// ---- Message calls ---------------------------------------------------------
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int nIndex);

// ---- Hooks for tests and headless runs -------------------------------------
struct AfxMessageBoxRecord {
  CString text;
  CString caption;
  UINT type;
};
// While a hook is set, MessageBox calls it instead of showing a box and
// returns its answer.
using AfxMessageBoxHook = std::function<int(const AfxMessageBoxRecord&)>;
void AfxSetMessageBoxHook(AfxMessageBoxHook hook);

// While a hook is set, CFileDialog::DoModal calls it instead of showing a
// dialog: it returns IDOK with a chosen path (GBK) or IDCANCEL.
using AfxFileDialogHook = std::function<int(const CFileDialog& dlg, CString& chosenPath)>;
void AfxSetFileDialogHook(AfxFileDialogHook hook);

// Runs fn once the event loop next runs (from inside a modal loop too).
void AfxPostCallback(std::function<void()> fn);

// Called with the control id and new text whenever SetDlgItemText or
// SetWindowText changes a control's text (tests record the counters a
// procedure shows this way).
using AfxTextTraceHook = std::function<void(int nID, const CString& text)>;
void AfxSetTextTraceHook(AfxTextTraceHook hook);

// Called right before the texts the program set on statics reach their
// widgets (a pass over Qt's events, a repaint during a pause; statics take
// their texts only then): a view that the program brings up to date only
// now and then sets its texts here, so that every static shown at one
// moment shows the same state. One hook; nullptr for none.
using AfxTextsDueHook = std::function<void()>;
void AfxSetTextsDueHook(AfxTextsDueHook hook);

// Called with every message sent to a window through SendMessage or
// SendMessageA, before it is handled (tests count the scrolling this way).
using AfxSendTraceHook = std::function<void(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)>;
void AfxSetSendTraceHook(AfxSendTraceHook hook);

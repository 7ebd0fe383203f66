// The two dialog templates, the list items of the main dialog, and the
// string table.
#include "res/resource.h"

namespace {

// Positions and sizes count in the units of the IDD_MAIN template, which is 315 by 230. The
// progress bar (212 + 10) and the stop button (206 + 16) both end at 222, so anything placed lower
// soon needs a taller template. IDC_COMMSTRING lacks WS_VISIBLE and starts hidden; IDC_STOP starts
// disabled.
const AFX_DLGITEM kMainItems[] = {
    {AfxControlClass::Static, IDC_STATIC, "串口", 222, 14, 16, 8,
     WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP, WS_EX_TRANSPARENT, 0},
    {AfxControlClass::ComboBox, IDC_PORT, nullptr, 244, 12, 54, 78,
     WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | CBS_UPPERCASE | WS_VSCROLL | WS_TABSTOP,
     0, 0},
    // Lines break at the edit's width (no ES_AUTOHSCROLL), so that a long
    // path never hides the end of its line.
    {AfxControlClass::Edit, IDC_LOG, nullptr, 12, 12, 200, 160,
     WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER |
         WS_TABSTOP,
     0, 0},
    {AfxControlClass::Edit, IDC_FILE, nullptr, 12, 178, 148, 16,
     WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 0},
    {AfxControlClass::Button, IDC_BROWSE, "浏览...", 164, 178, 48, 16,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, WS_EX_CLIENTEDGE, 0},
    {AfxControlClass::Static, IDC_STATIC, "数据传送剩余字节数", 222, 55, 72, 8,
     WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP, WS_EX_TRANSPARENT, 0},
    {AfxControlClass::Static, IDC_REMAIN, "", 255, 69, 42, 12,
     WS_CHILD | WS_VISIBLE | SS_CENTER | WS_GROUP, WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT, 0},
    {AfxControlClass::Button, IDC_START, "启动", 245, 156, 48, 16,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, WS_EX_CLIENTEDGE, 0},
    {AfxControlClass::Button, IDC_EXIT, "退出", 245, 178, 48, 16,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, WS_EX_CLIENTEDGE, 0},
    {AfxControlClass::ComboBox, IDC_COMMSTRING, nullptr, 222, 32, 76, 49,
     WS_CHILD | CBS_DROPDOWN | CBS_SORT | CBS_UPPERCASE | WS_VSCROLL | WS_TABSTOP, 0, 0},
    // Below the original controls: what the running exchange is doing, its
    // bar, and the button that stops it.
    {AfxControlClass::Static, IDC_PHASE, "", 12, 201, 200, 8,
     WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP | SS_NOPREFIX, 0, 0},
    {AfxControlClass::Progress, IDC_PROGRESS, nullptr, 12, 212, 200, 10, WS_CHILD | WS_VISIBLE, 0,
     0},
    {AfxControlClass::Button, IDC_STOP, "停止", 245, 206, 48, 16,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, WS_EX_CLIENTEDGE, 0},
};

// The first item has no text: its picture comes from the last field, IDR_MAINFRAME. The upper text
// ends at 40 + 119 = 159 and the button beside it begins at 178, which leaves 19 units for a
// longer text.
const AFX_DLGITEM kAboutItems[] = {
    {AfxControlClass::Static, IDC_STATIC, nullptr, 11, 17, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON,
     0, IDR_MAINFRAME},
    {AfxControlClass::Static, IDC_STATIC, "手持机与PC通讯程序 V1.0", 40, 10, 119, 8,
     WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP | SS_NOPREFIX, 0, 0},
    {AfxControlClass::Static, IDC_STATIC, "串口下载固件与收发数据文件", 40, 25, 119, 8,
     WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP, 0, 0},
    {AfxControlClass::Button, IDOK, "确定", 178, 7, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
};

// The item counts come from sizeof, so a control added to either list is picked up without a
// change here. This works only while the lists are true arrays defined above; a pointer would give
// a wrong count.
const AFX_DLGTEMPLATE kDialogs[] = {
    {IDD_MAIN, "手持机与计算机的通讯程序 ", 0, 0, 315, 230,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
     WS_EX_APPWINDOW, "宋体", 9, kMainItems,
     static_cast<int>(sizeof kMainItems / sizeof kMainItems[0])},
    {IDD_ABOUTBOX, "关于通讯程序 ", 0, 0, 235, 55,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "宋体", 9, kAboutItems,
     static_cast<int>(sizeof kAboutItems / sizeof kAboutItems[0])},
};

// Each row adds one entry to the list of the named control in the named dialog. Both combo boxes
// have CBS_SORT, so the order shown follows the text and not these rows: "115200,n,8,1" comes
// before "38400,n,8,1", and a "COM10" would land between COM1 and COM2.
const AFX_DLGINIT kDlgInit[] = {
    {IDD_MAIN, IDC_PORT, "COM1"},
    {IDD_MAIN, IDC_PORT, "COM2"},
    {IDD_MAIN, IDC_PORT, "COM3"},
    {IDD_MAIN, IDC_PORT, "COM4"},
    {IDD_MAIN, IDC_PORT, "COM5"},
    {IDD_MAIN, IDC_PORT, "COM6"},
    {IDD_MAIN, IDC_PORT, "COM7"},
    {IDD_MAIN, IDC_PORT, "COM8"},
    {IDD_MAIN, IDC_PORT, "COM9"},
    {IDD_MAIN, IDC_COMMSTRING, "115200,n,8,1"},
    {IDD_MAIN, IDC_COMMSTRING, "38400,n,8,1"},
};

// The ampersand marks A as the access key when the string labels a menu item.
const AFX_STRINGRES kStrings[] = {
    {IDS_ABOUTBOX, "关于 zorvan(&A)..."},
};

}  // namespace

// A const object at namespace scope is private to its source file by default; extern lets this
// name link to a definition elsewhere. It stands outside the unnamed namespace for the same
// reason.
extern const AFX_ICONRES kMainFrameIcon;

const AFX_RESOURCES& ZorvanResources() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference. The entries are pairs of pointer and count in the order of the struct; the icon is
  // a single object, hence the literal 1.
  static const AFX_RESOURCES resources = {
      kDialogs,        static_cast<int>(sizeof kDialogs / sizeof kDialogs[0]),
      kDlgInit,        static_cast<int>(sizeof kDlgInit / sizeof kDlgInit[0]),
      kStrings,        static_cast<int>(sizeof kStrings / sizeof kStrings[0]),
      &kMainFrameIcon, 1,
  };
  return resources;
}

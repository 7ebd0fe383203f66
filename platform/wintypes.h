// Basic types, constants and records of the desktop platform that the
// program is written against: fixed-size integers where the program relies on
// their size (DWORD and LONG are 32 bits), opaque handles, and the serial
// records (DCB, COMMTIMEOUTS, OVERLAPPED). Values follow the platform's
// published documentation so that stored settings and the program's
// arithmetic behave the same here.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the other platform and program sources one shared vocabulary of scalars, handles, packed
// words, records and constants, with no state of its own. Only the word macros and the two
// little-endian helpers compute anything; the rest fixes names, widths and numeric values. Message
// values travel through it as halves: MAKEWPARAM packs two 16-bit parts into a WPARAM, and LOWORD
// and HIWORD take them out again. WPARAM and LPARAM have pointer width, so they can also carry an
// address.
typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t UINT;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCTSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles. HANDLE stands for kernel objects (here: an open serial
// port); the window handles name objects of the window layer.
typedef void* HANDLE;
// The struct is left incomplete so that each window handle kind is its own pointer type: passing
// an HDC where an HWND is expected does not compile. HCURSOR is the same type as HICON, and
// HANDLE, HMODULE and HINSTANCE are all void*, so the compiler cannot tell those apart.
struct HWND__;
typedef HWND__* HWND;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HDC__;
typedef HDC__* HDC;
struct HMENU__;
typedef HMENU__* HMENU;
struct HKEY__;
typedef HKEY__* HKEY;
typedef void* HMODULE;
typedef void* HINSTANCE;

// All bits set, so it is not null: a test against nullptr does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#define MAXDWORD 0xFFFFFFFFu
#define MAX_PATH 260

// Both halves are cut to a byte first, so a negative char cannot spread its sign bits over the
// other half. MAKEWORD(0x34, 0x12) gives 0x1234.
#define MAKEWORD(lo, hi) (static_cast<WORD>((static_cast<BYTE>(lo)) | (static_cast<WORD>(static_cast<BYTE>(hi)) << 8)))
// The high half is widened to DWORD before the shift; a bare WORD would be promoted to int and
// 0x8000 << 16 would overflow it. The result is signed, so a high half of 0x8000 or more gives a
// negative LONG.
#define MAKELONG(lo, hi) (static_cast<LONG>((static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
// The step through DWORD stops sign extension where WPARAM has 64 bits: MAKEWPARAM(1, 0x8000) is
// 0x80000001, not 0xFFFFFFFF80000001.
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
// The cast to DWORD drops anything above bit 31 first. For 0x12345678, LOWORD gives 0x5678 and
// HIWORD 0x1234.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD>(l) >> 16) & 0xFFFF))

// A DWORD as the platform lays it out in memory and in REG_DWORD values:
// four bytes, least significant first.
constexpr std::size_t kDwordBytes = 4;
// p must point to four readable bytes but needs no alignment, and the host's byte order does not
// matter. Bytes 78 56 34 12 give 0x12345678. The cast comes before the shift because a byte of
// 0x80 or more, promoted to int, would not fit when shifted by 24.
inline DWORD LoadLittleEndianDword(const BYTE* p) {
  DWORD n = 0;
  for (std::size_t i = 0; i < kDwordBytes; ++i) n |= static_cast<DWORD>(p[i]) << (8 * i);
  return n;
}
// The inverse of LoadLittleEndianDword; p must have room for four bytes. For 0x12345678 and i = 1
// the shift leaves 0x123456 and the cast keeps 0x56.
inline void StoreLittleEndianDword(BYTE* p, DWORD n) {
  for (std::size_t i = 0; i < kDwordBytes; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
}

// ---- File and serial calls -------------------------------------------------
#define GENERIC_READ 0x80000000u
// Has the same value as FILE_FLAG_OVERLAPPED. The two belong to different arguments of the open
// call, so they must not be mixed.
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_FLAG_OVERLAPPED 0x40000000u

#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

#define EV_RXCHAR 0x0001u

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
// The stop bit names are codes, not counts: one stop bit is 0, so a zeroed DCB asks for one.
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// Each CBR_ value is the rate itself, so BaudRate can be compared with plain numbers.
#define CBR_9600 9600u
#define CBR_19200 19200u
#define CBR_38400 38400u
#define CBR_57600 57600u
#define CBR_115200 115200u

#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2

// Line settings of a serial port.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  // Two bits wide, as is fRtsControl, to hold the control codes above; a value over 3 would lose
  // its upper bits on assignment.
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  // Pads the fifteen flag bits above to a full 32, so the fields below start in a fresh DWORD.
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
typedef DCB* LPDCB;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

struct OVERLAPPED {
  UINT_PTR Internal;
  UINT_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

// Only declared, so code using this header can pass a pointer to it but cannot create one.
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// ---- Registry --------------------------------------------------------------
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
// The root keys are fixed numbers dressed as pointers: compare them, never dereference them.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u)))
typedef HKEY* PHKEY;

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

// Success is zero, so a result used directly as a condition is true on failure.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L

// ---- Windows and messages --------------------------------------------------
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_ERASEBKGND 0x0014u
#define WM_QUERYDRAGICON 0x0037u
#define WM_ICONERASEBKGND 0x0027u
#define WM_SETICON 0x0080u
#define WM_KEYDOWN 0x0100u
#define WM_CHAR 0x0102u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_USER 0x0400u

#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_TOP 6
#define SB_BOTTOM 7

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// Notification codes carried in the high word of WM_COMMAND's wParam.
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define CBN_SELCHANGE 1
#define CBN_DROPDOWN 7

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDC_STATIC (-1)

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
// The icon is a number in this four-bit field, not a set of flags: 0x30 contains the bits of both
// 0x10 and 0x20. Mask first, then compare for equality.
#define MB_ICONMASK 0x000000F0u

#define MF_STRING 0x00000000u
#define MF_SEPARATOR 0x00000800u

#define CB_ERR (-1)

// Window styles used by the dialog templates.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
// Equals WS_BORDER | WS_DLGFRAME, so a test for a caption must find both bits set.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP; whether the window is a
// framed one or a control decides the meaning.
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u

#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u

// The low 16 style bits depend on the window class: 0x0080 is DS_MODALFRAME, ES_AUTOHSCROLL or
// SS_NOPREFIX.
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CENTER 0x0800u

#define ES_LEFT 0x0000u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u

#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u

#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_ICON 0x0003u
#define SS_NOPREFIX 0x0080u

#define CBS_DROPDOWN 0x0002u
// Contains the CBS_DROPDOWN bit, so testing that bit alone matches both kinds.
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_SORT 0x0100u
#define CBS_UPPERCASE 0x2000u

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

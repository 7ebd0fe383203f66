// Resources held as data: dialog templates, the list items that initialise
// their combo boxes, the string table and icons. The program's res/ library
// defines one AFX_RESOURCES table and hands it to AfxSetResources before any
// window is made; the window layer builds dialogs from it, and
// CString::LoadString reads its string table.
#pragma once

#include <cstdint>

#include "wintypes.h"

// Window classes of template controls.
enum class AfxControlClass { Static, Edit, Button, ComboBox, Progress };

struct AFX_DLGITEM {
  AfxControlClass cls;
  int id;            // control id; -1 for none
  const char* text;  // GBK; nullptr for none
  int x, y, cx, cy;  // dialog units
  DWORD style;       // WS_*, ES_*, BS_*, SS_*, CBS_* bits
  DWORD exStyle;     // WS_EX_* bits
  UINT iconId;       // SS_ICON statics: the icon resource shown
};

struct AFX_DLGTEMPLATE {
  UINT id;
  const char* caption;  // GBK
  int x, y, cx, cy;     // dialog units
  DWORD style;
  DWORD exStyle;
  const char* fontName;  // GBK face name
  int pointSize;
  const AFX_DLGITEM* items;  // in template (and tab) order
  int itemCount;
};

// One list item added to a combo box when its dialog initialises, in order.
struct AFX_DLGINIT {
  UINT dialogId;
  int controlId;
  const char* text;
};

struct AFX_STRINGRES {
  UINT id;
  const char* text;  // GBK
};

// One image of an icon: width × height pixels, row by row from the top,
// each 0xAARRGGBB.
struct AFX_ICONIMAGE {
  int width;
  int height;
  const std::uint32_t* pixels;
};

struct AFX_ICONRES {
  UINT id;
  const AFX_ICONIMAGE* images;
  int imageCount;
};

struct AFX_RESOURCES {
  const AFX_DLGTEMPLATE* dialogs;
  int dialogCount;
  const AFX_DLGINIT* dlgInit;
  int dlgInitCount;
  const AFX_STRINGRES* strings;
  int stringCount;
  const AFX_ICONRES* icons;
  int iconCount;
};

void AfxSetResources(const AFX_RESOURCES* resources);
const AFX_RESOURCES* AfxGetResources();

// Look-ups in the registered table; nullptr when absent.
const AFX_DLGTEMPLATE* AfxFindDialog(UINT id);
const char* AfxFindString(UINT id);
const AFX_ICONRES* AfxFindIcon(UINT id);

/*
 * Finds dialogs, strings and icons by scanning one registered table that is borrowed, not copied,
 * so it must outlive the pointers handed out.
 */
#include "resources.h"

#include "cstring.h"

namespace {
const AFX_RESOURCES* g_resources = nullptr;
}

void AfxSetResources(const AFX_RESOURCES* resources) { g_resources = resources; }

const AFX_RESOURCES* AfxGetResources() { return g_resources; }

const AFX_DLGTEMPLATE* AfxFindDialog(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->dialogCount; ++i) {
    // With duplicate ids the first entry wins.
    if (g_resources->dialogs[i].id == id) return &g_resources->dialogs[i];
  }
  return nullptr;
}

const char* AfxFindString(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->stringCount; ++i) {
    if (g_resources->strings[i].id == id) return g_resources->strings[i].text;
  }
  return nullptr;
}

const AFX_ICONRES* AfxFindIcon(UINT id) {
  if (!g_resources) return nullptr;
  for (int i = 0; i < g_resources->iconCount; ++i) {
    if (g_resources->icons[i].id == id) return &g_resources->icons[i];
  }
  return nullptr;
}

// A missing id, a null text and an empty text all replace the old contents with an empty string
// and return FALSE.
BOOL CString::LoadString(UINT nID) {
  const char* text = AfxFindString(nID);
  *this = text ? text : "";
  return text && *text ? TRUE : FALSE;
}

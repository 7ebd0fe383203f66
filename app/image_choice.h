// Choosing the firmware image with the file dialog, as the window's Browse
// button and the station board's both do: the same filter, the same first
// folder, and the map path by the browsing rule (mappath.h).
#pragma once

#include "platform/afxwin.h"

// Shows the dialog over parent, in the folder of the image *path names (the
// current folder when it names none that exists); on OK sets *path and
// *mapPath and returns true. Cancel, or a dialog that failed, changes
// nothing.
bool BrowseForImage(CWnd* parent, CString* path, CString* mapPath);

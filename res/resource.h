// Resource identifiers of the program.
#pragma once

#include "platform/resources.h"

#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDR_MAINFRAME 128

#define IDC_PORT 1000
#define IDC_LOG 1001
#define IDC_FILE 1002
#define IDC_BROWSE 1003
#define IDC_REMAIN 1004
#define IDC_START 1005
#define IDC_EXIT 1006
#define IDC_COMMSTRING 1009
#define IDC_STOP 1010
#define IDC_PROGRESS 1011
#define IDC_PHASE 1012

// The program's resource table: both dialog templates, their list items,
// the string table and the icon.
const AFX_RESOURCES& ZorvanResources();

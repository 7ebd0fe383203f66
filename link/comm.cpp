#include "link/comm.h"

OVERLAPPED g_ovWrite = {};
OVERLAPPED g_ovRead = {};
DWORD g_dwWritten = 0;

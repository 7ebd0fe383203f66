// Records shared by every exchange on the port. The overlapped records are
// all zero and never touched; g_dwWritten receives every write's count and is
// never read. Every step of a conversation follows the same pattern: purge
// the receive queue, write, pause a fixed time, read what has arrived.
#pragma once

#include "platform/serial.h"
#include "platform/sleep.h"
#include "platform/wintypes.h"

extern OVERLAPPED g_ovWrite;
extern OVERLAPPED g_ovRead;
extern DWORD g_dwWritten;

#include "link/comm.h"

#include <cstring>

OVERLAPPED g_ovWrite = {};
OVERLAPPED g_ovRead = {};
DWORD g_dwWritten = 0;

void SendCommand(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs) {
  PurgeComm(hCom, PURGE_RXCLEAR);
  WriteFile(hCom, command, count, &g_dwWritten, &g_ovWrite);
  Sleep(pauseMs);
}

DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax) {
  DWORD read = 0;
  ReadFile(hCom, answer, readMax, &read, &g_ovRead);
  return read;
}

DWORD CommandStep(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs, void* answer,
                  std::size_t areaSize, DWORD readMax) {
  SendCommand(hCom, command, count, pauseMs);
  std::memset(answer, 0, areaSize);
  return ReadAnswer(hCom, answer, readMax);
}

void SendReply(HANDLE hCom, const void* bytes, DWORD count) {
  PurgeComm(hCom, PURGE_RXCLEAR);
  WriteFile(hCom, bytes, count, &g_dwWritten, &g_ovWrite);
}

PauseMark WritePiece(HANDLE hCom, const void* bytes, DWORD count) {
  WriteFile(hCom, bytes, count, &g_dwWritten, &g_ovWrite);
  return PauseMarkNow();
}

bool AwaitByte(HANDLE hCom, unsigned char* byte) {
  for (long polls = 1;; ++polls) {
    unsigned char got = 0;
    DWORD read = 0;
    ReadFile(hCom, &got, 1, &read, &g_ovRead);
    // The pause falls after every thousandth read, whether or not it found
    // a byte.
    if (polls % kPollsPerPause == kPollsPerPause - 1) {
      Sleep(kPollPauseMs);
    }
    if (polls >= kPollLimit) {
      return false;
    }
    if (read == 1) {
      *byte = got;
      return true;
    }
  }
}

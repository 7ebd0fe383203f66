#include "link/comm.h"

#include <chrono>
#include <cstring>

#include "exchange/progress.h"

OVERLAPPED g_ovWrite = {};
OVERLAPPED g_ovRead = {};
DWORD g_dwWritten = 0;
DWORD g_dwAnswerGraceMs = kDefaultAnswerGraceMs;

namespace {

// Between two reads of an answer that has not fully arrived.
constexpr DWORD kAnswerRereadMs = 1;

// Reads what has arrived behind the got bytes already in answer, up to
// readMax bytes in all.
void ReadMore(HANDLE hCom, unsigned char* answer, DWORD readMax, DWORD* got) {
  DWORD read = 0;
  ReadFile(hCom, answer + *got, readMax - *got, &read, &g_ovRead);
  *got += read;
}

// The answer read: once at once, then again while fewer bytes than the
// step needs have arrived and the grace, counted from the end of the pause
// (now), has not passed. The need is the function's, or fixedNeed without one.
DWORD ReadUntilJudgeable(HANDLE hCom, unsigned char* answer, DWORD readMax, AnswerNeed need,
                         DWORD fixedNeed) {
  using Clock = std::chrono::steady_clock;
  DWORD got = 0;
  ReadMore(hCom, answer, readMax, &got);
  if (g_dwAnswerGraceMs == 0) {
    return got;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_dwAnswerGraceMs);
  while (got < readMax && got < (need ? need(answer, got) : fixedNeed) && Clock::now() < deadline &&
         !LineGone(hCom)) {
    Sleep(kAnswerRereadMs);
    ReadMore(hCom, answer, readMax, &got);
  }
  return got;
}

}  // namespace

bool LineGone(HANDLE hCom) {
  return SerialDeviceLost(hCom) || CurrentResult().outcome == ExchangeOutcome::kInterrupted;
}

void SendCommand(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs) {
  PurgeComm(hCom, PURGE_RXCLEAR);
  WriteFile(hCom, command, count, &g_dwWritten, &g_ovWrite);
  // No answer can come from a line that is gone: the step is judged at once.
  if (LineGone(hCom)) return;
  Sleep(pauseMs);
}

void ClearAnswer(void* answer, std::size_t areaSize) { std::memset(answer, 0, areaSize); }

DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax, AnswerNeed need) {
  return ReadUntilJudgeable(hCom, static_cast<unsigned char*>(answer), readMax, need, 0);
}

DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax, DWORD need) {
  return ReadUntilJudgeable(hCom, static_cast<unsigned char*>(answer), readMax, nullptr, need);
}

void SendReply(HANDLE hCom, const void* bytes, DWORD count) {
  PurgeComm(hCom, PURGE_RXCLEAR);
  WriteFile(hCom, bytes, count, &g_dwWritten, &g_ovWrite);
}

PauseMark WritePiece(HANDLE hCom, const void* bytes, DWORD count) {
  WriteFile(hCom, bytes, count, &g_dwWritten, &g_ovWrite);
  return LastWriteMark(hCom);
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
    if (polls >= kPollLimit || LineGone(hCom)) {
      return false;
    }
    if (read == 1) {
      *byte = got;
      return true;
    }
  }
}

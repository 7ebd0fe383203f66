// The serial conversation with the handheld. Every step follows the same
// pattern: purge the receive queue, write, pause a fixed time, read what has
// arrived. Replies are written without a pause, block data goes out in
// pieces paced from each write, and the data procedures wait for single
// bytes with a bounded poll.
//
// The overlapped records are all zero and never touched; g_dwWritten
// receives every write's count and is never read.
#pragma once

#include <cstddef>

#include "platform/serial.h"
#include "platform/sleep.h"
#include "platform/wintypes.h"

extern OVERLAPPED g_ovWrite;
extern OVERLAPPED g_ovRead;
extern DWORD g_dwWritten;

// Purges the receive queue, writes count bytes and pauses pauseMs: the
// command half of a step. The pause is the least time the handheld gets to
// answer.
void SendCommand(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs);

// Reads at most readMax bytes of what has arrived into answer: the answer
// half of a step. Returns the number of bytes read; the rest of the area is
// left as it was.
DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax);

// A whole step: SendCommand, then zero the answer area (areaSize bytes) and
// ReadAnswer. Returns the number of bytes read.
DWORD CommandStep(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs, void* answer,
                  std::size_t areaSize, DWORD readMax);

// The same for a command given as a literal: every byte of it goes out, a
// zero byte inside it included, but not the terminating zero.
template <std::size_t N>
DWORD CommandStep(HANDLE hCom, const char (&command)[N], DWORD pauseMs, void* answer,
                  std::size_t areaSize, DWORD readMax) {
  return CommandStep(hCom, command, N - 1, pauseMs, answer, areaSize, readMax);
}

// Purges the receive queue and writes count bytes; no pause, no read.
void SendReply(HANDLE hCom, const void* bytes, DWORD count);

// The same for a literal, as for CommandStep.
template <std::size_t N>
void SendReply(HANDLE hCom, const char (&reply)[N]) {
  SendReply(hCom, reply, N - 1);
}

// Writes count bytes of a paced stream (a piece of a block) and returns the
// mark its pause runs from: the moment the bytes were handed on. The caller
// may do its bookkeeping and then SleepFrom(mark, pause), so that the next
// piece leaves the pause after this one, never sooner, whatever the work in
// between.
PauseMark WritePiece(HANDLE hCom, const void* bytes, DWORD count);

// Waits for one byte: reads one at a time, pausing kPollPauseMs after every
// kPollsPerPause-th read, and gives up after kPollLimit reads. TRUE with the
// byte, FALSE when the wait timed out.
constexpr long kPollLimit = 1000000;  // reads
constexpr long kPollsPerPause = 1000;
constexpr DWORD kPollPauseMs = 2;
bool AwaitByte(HANDLE hCom, unsigned char* byte);

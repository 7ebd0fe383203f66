// The serial conversation with the handheld. Every step follows the same
// pattern: purge the receive queue, write, pause a fixed time, read what has
// arrived. Replies are written without a pause, block data goes out in
// pieces paced from each write, and the data procedures wait for single
// bytes with a bounded poll.
//
// The pause is the least time the handheld gets. A USB serial adapter holds
// what it receives for up to its latency timer before passing it on, so an
// answer can come after the pause: a read that judges an answer keeps
// reading, up to g_dwAnswerGraceMs after the pause, until it has the bytes
// its step needs to judge. With a grace of 0 it reads once, at once.
//
// A device that goes away ends each step at once: no pause after a write
// that it did not take, no grace, no poll (serial.h, SerialDeviceLost), so
// the exchange reaches its next judgement, fails it and ends. An exchange
// that was interrupted (its port closed under it at a safe point) ends the
// same way (LineGone).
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

// TRUE once nothing more can pass on hCom: its device went away, or the
// exchange was interrupted and its port closed.
bool LineGone(HANDLE hCom);

// Purges the receive queue, writes count bytes and pauses pauseMs: the
// command half of a step. The pause is the least time the handheld gets to
// answer.
void SendCommand(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs);

// Sets the areaSize bytes of an answer area to zero, so that bytes that do
// not arrive read as zero.
void ClearAnswer(void* answer, std::size_t areaSize);

// How long a read that judges an answer goes on waiting for it after the
// step's pause, in milliseconds. 0: a single read, at once. The Start
// handler sets it from the dialog's setting for each click.
extern DWORD g_dwAnswerGraceMs;

// How long an answer of the handheld may come after its step's pause when it
// passes through a USB serial adapter, in milliseconds; 0 reads each answer
// once, right after the pause. Largest value a setting may give.
constexpr DWORD kDefaultAnswerGraceMs = 25;
constexpr DWORD kMaxAnswerGraceMs = 1000;
// The same for a port on a serial device server (a network port): an
// answer comes a network round trip and the server's own delays later.
// Through ser2net's RFC 2217 port an answer came 42 to 81 ms after its
// command on loopback (the server sends it behind its acknowledgement of
// the step's purge, and TCP holds it for that segment's ACK), 82 ms and
// more with 20 ms of latency each way; this leaves room for a loaded
// machine (a setting overrides it as it does the other).
constexpr DWORD kNetworkAnswerGraceMs = 200;

// The handheld has this long from the probe's write to answer, ms.
constexpr DWORD kProbeAnswerMs = 20;

// How many bytes an answer needs before it can be judged, given the got
// bytes that have arrived so far (for answers whose length depends on how
// they begin).
using AnswerNeed = DWORD (*)(const unsigned char* answer, DWORD got);

// Reads at most readMax bytes of what has arrived into answer: the answer
// half of a step. Reads again (about every millisecond) while fewer than
// need bytes have arrived, until they have or the grace has passed. Returns
// the number of bytes read; the rest of the area is left as it was.
DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax, DWORD need);
DWORD ReadAnswer(HANDLE hCom, void* answer, DWORD readMax, AnswerNeed need);

// A whole step: SendCommand, then zero the answer area (areaSize bytes) and
// ReadAnswer. Returns the number of bytes read.
template <typename Need>
DWORD CommandStep(HANDLE hCom, const void* command, DWORD count, DWORD pauseMs, void* answer,
                  std::size_t areaSize, DWORD readMax, Need need) {
  SendCommand(hCom, command, count, pauseMs);
  ClearAnswer(answer, areaSize);
  return ReadAnswer(hCom, answer, readMax, need);
}

// The same for a command given as a literal: every byte of it goes out, a
// zero byte inside it included, but not the terminating zero.
template <std::size_t N, typename Need>
DWORD CommandStep(HANDLE hCom, const char (&command)[N], DWORD pauseMs, void* answer,
                  std::size_t areaSize, DWORD readMax, Need need) {
  return CommandStep(hCom, command, N - 1, pauseMs, answer, areaSize, readMax, need);
}

// Purges the receive queue and writes count bytes; no pause, no read.
void SendReply(HANDLE hCom, const void* bytes, DWORD count);

// The same for a literal, as for CommandStep.
template <std::size_t N>
void SendReply(HANDLE hCom, const char (&reply)[N]) {
  SendReply(hCom, reply, N - 1);
}

// Writes count bytes of a paced stream (a piece of a block) and returns the
// mark its pause runs from: the moment the write began handing the bytes to
// the driver (LastWriteMark), not the call's end, which on a busy machine
// comes tens of microseconds to milliseconds later. The caller
// may do its bookkeeping and then SleepFrom(mark, pause), so that the next
// piece leaves the pause after this one, never sooner, whatever the work in
// between.
PauseMark WritePiece(HANDLE hCom, const void* bytes, DWORD count);

// Writes pieces pieces of pieceBytes each, from data on, every one followed
// by a pause of pauseMs that runs from its write (WritePiece). afterPiece(i)
// runs inside piece i's pause, for the counter and the message pump. A
// line that is gone takes no more pieces.
template <typename AfterPiece>
void SendPacedPieces(HANDLE hCom, const unsigned char* data, int pieces, int pieceBytes,
                     DWORD pauseMs, AfterPiece afterPiece) {
  for (int i = 0; i < pieces && !LineGone(hCom); ++i) {
    const PauseMark sent = WritePiece(hCom, data + i * pieceBytes, static_cast<DWORD>(pieceBytes));
    afterPiece(i);
    SleepFrom(sent, pauseMs);
  }
}

// Waits for one byte: reads one at a time, pausing kPollPauseMs after every
// kPollsPerPause-th read, and gives up after kPollLimit reads or once the
// line is gone. TRUE with the byte, FALSE when the wait timed out.
constexpr long kPollLimit = 1000000;  // reads
constexpr long kPollsPerPause = 1000;
constexpr DWORD kPollPauseMs = 2;
bool AwaitByte(HANDLE hCom, unsigned char* byte);

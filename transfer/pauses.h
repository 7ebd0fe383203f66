// The procedures' pauses: how long the PC waits after each command before it
// reads the answer, and after each piece before the next, in ms. They pace
// the line as the handheld expects (it erases and programs flash within the
// long ones); the benchmarks add them up into the least time an exchange
// can take. The probe's pause is the serial conversation's (link/comm.h).
#pragma once

#include "platform/wintypes.h"

namespace codedownload {
constexpr DWORD kErasePauseMs = 1000;   // after each sector's erase command
constexpr DWORD kPromptPauseMs = 2;     // after the prompt before the blocks
constexpr DWORD kAnnouncePauseMs = 5;   // after a block's announcement
constexpr DWORD kPieceDelayMs = 2;      // after each piece of a block's data
constexpr DWORD kCheckPauseMs = 5;      // after a block's check
constexpr DWORD kCommitPauseMs = 1000;  // after a block's commit command
// Block data goes out in pieces that the handheld does not answer singly.
constexpr int kPieceBytes = 16;
}  // namespace codedownload

namespace datadownload {
constexpr DWORD kLengthPauseMs = 20;  // after the length command
constexpr DWORD kStartPauseMs = 20;   // after the start command
// Data goes out in pieces with a pause after each, which paces the line.
constexpr int kPieceSize = 16;  // bytes
constexpr DWORD kPieceDelayMs = 2;
}  // namespace datadownload

namespace dataupload {
constexpr DWORD kCommandPauseMs = 10;  // after each command
// The data phase takes at most this many bytes from the receive queue
// between two pauses.
constexpr long kBytesPerPause = 16;
constexpr DWORD kReceivePauseMs = 2;
}  // namespace dataupload

namespace nameexchange {
// Between each command of the name exchange and the read of its answer.
constexpr DWORD kNameStepPauseMs = 10;
}  // namespace nameexchange

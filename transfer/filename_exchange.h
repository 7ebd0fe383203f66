// What the transfer procedures share: for the two data file procedures, the
// step in which the handheld names a data file, the check that keeps that
// name inside the data directory, the data file path and their texts; for
// all three, the remaining-bytes display (ShowRemaining) and the line under
// a failed step (StepHint).
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/wintypes.h"

class CWnd;
class CTransferDlg;

// Every answer of the handheld is read into an area of this size; the
// received name is kept in one of the same size.
constexpr int kAnswerAreaSize = 100;  // bytes
constexpr int kNameAreaSize = 100;    // bytes
// The name, its two check bytes and the two bytes the verification writes
// behind them must fit the answer area.
constexpr long kMaxNameLength = kAnswerAreaSize - 4;  // bytes
// A data length travels as 8 decimal digits, so no data file may be longer.
constexpr LONG kMaxDataLength = 99999999;  // bytes
// Every file image is this much longer than its data: a last block's check
// bytes land there on upload.
constexpr LONG kFileImageSpare = 5;  // bytes
// One data block: 1024 data bytes, 2 check bytes, and room behind them for
// the 2 bytes a verification writes (and zero fill).
constexpr int kBlockDataSize = 1024;    // bytes
constexpr int kCheckSize = 2;           // bytes
constexpr int kBlockBufferSize = 1030;  // bytes

// Transcript lines both procedures write.
extern const char* const kNameCheckFailedLine;  // "文件名校验出错(n)\r\n"
extern const char* const kNameCheckFailedHint;  // the line under it
extern const char* const kOpenFailedPrefix;     // "打开文件"
extern const char* const kOpenFailedSuffix;     // "失败!\r\n"
extern const char* const kOutOfMemoryText;      // the message box text

// The PC's answer to a unit that failed its check.
inline constexpr char kRejectReply[] = "Err\r";

// The handheld names a data file ("nl\r", then "n\r"). TRUE with the name
// (zero-terminated, at most kMaxNameLength bytes) in name, an area of
// kNameAreaSize bytes. FALSE when the name failed its check or its length
// cannot be held: "Err\r" has then been sent.
bool ExchangeFileName(HANDLE hCom, char* name);

// TRUE when name (GBK) names a file inside the data directory: no drive, no
// control byte, and components split at either separator (a trail byte of a
// double-byte character is no separator) that are neither empty nor "." nor
// "..", so that it is not absolute and has no trailing separator. A
// subfolder must already exist for its files to open; bytes that are not
// valid GBK make a path that opens nothing.
bool IsSafeDataFileName(const char* name);

// TRUE when an upload may store a file under name: a safe name that leads
// neither to the running program nor to a file the window toolkit would
// read (CFile::IsToolkitFile; its plugin folders count when the data
// directory is the program's folder).
bool IsStorableDataFileName(const char* name);

// The path of a data file: g_strAppDir, the separator, the name.
CString DataFilePath(const char* name);

// The line for a data file that cannot be opened.
CString OpenFailedLine(const char* name);
// The line under it for a file the handheld asked for: a name that was
// refused, a file that is not in the data folder (which folder was looked
// in), one that is there but cannot be read, or a data folder that cannot
// be used. GBK, with its line end.
CString MissingDataFileHint(const char* name);
// The line under it when the data folder cannot be used at all (it does
// not exist, or GBK cannot name it); "" when it can.
CString UnusableDataFolderHint();

// The line under a failed step's line (GBK, with its line end): what the
// step was and what to do; kept as the result's hint. Nothing once the line
// is gone: the device went away or the exchange was stopped, and the line
// that follows the failure then says what to do.
CString StepHint(HANDLE hCom, const CString& hint);
// A hint with counts in it, formatted as printf formats.
CString FormatHint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a remaining-bytes count in IDC_REMAIN.
void ShowRemaining(CWnd& dlg, LONG remaining);

// A data procedure from its opening to its common ending: locks the inputs,
// opens the transcript with the separator line when it is not empty, runs
// the exchange, then clears IDC_REMAIN, shows the transcript and unlocks the
// inputs.
void RunDataProcedure(CTransferDlg& dlg, const std::function<void()>& exchange);

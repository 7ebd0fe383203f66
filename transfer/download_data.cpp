// Sends a data file that the handheld names, from the program's directory to
// the handheld, in blocks of 1024 bytes and their check, each acknowledged
// with one byte.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/zorvanDlg.h"
#include "exchange/progress.h"
#include "link/comm.h"
#include "link/crc16.h"
#include "platform/file.h"
#include "res/resource.h"
#include "transfer/filename_exchange.h"
#include "transfer/pauses.h"

namespace {

// Its pauses and pieces (pauses.h).
using datadownload::kLengthPauseMs;
using datadownload::kPieceDelayMs;
using datadownload::kPieceSize;
using datadownload::kStartPauseMs;
// The length command: "l", 8 digits, two check bytes.
constexpr int kLengthTextSize = 9;       // bytes
constexpr DWORD kLengthAnswerSize = 10;  // bytes
constexpr DWORD kStartAnswerSize = 9;    // bytes

const char kOverlongAnswer[] = "Overlong\r%";

// The length command's answer is judged by its first byte, unless that
// begins the refusal, which is judged whole.
DWORD LengthAnswerNeed(const unsigned char* answer, DWORD got) {
  return got > 0 && answer[0] == kOverlongAnswer[0] ? kLengthAnswerSize : 1;
}

constexpr unsigned char kAckAccepted = 13;
constexpr unsigned char kAckCheckError = 14;

// The lines under the outcome lines: the step in words and what to do.
const char kTooLargeHint[] = "数据文件超过 %ld 字节, 无法告知手持机其长度: 请换用较小的文件。\r\n";
const char kReadErrorHint[] =
    "数据文件没能按其长度完整读出(也许正被其他程序改写): 请等文件写完, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kOverlongHint[] =
    "手持机放不下这个 %ld 字节的文件: 请换用较小的文件, 或在手持机上选择其他文件。\r\n";
const char kLengthRefusedHint[] =
    "手持机没有接受文件长度: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kStartRefusedHint[] =
    "手持机没有回应开始传送的命令: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kAckTimeoutHint[] =
    "手持机没有确认收到数据块: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kAckCheckHint[] =
    "手持机收到的数据块未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, "
    "然后按启动。\r\n";
const char kAckForeignHint[] =
    "手持机对数据块的应答无法识别: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";

class DataDownload {
 public:
  explicit DataDownload(CTransferDlg& dlg) : m_dlg(dlg), m_hCom(dlg.m_hCom) {}

  // Runs the exchange up to its outcome line; the caller does the ending.
  // The file image goes with this object, on every path.
  void Run() {
    char name[kNameAreaSize];
    if (!ExchangeFileName(m_hCom, name)) {
      m_dlg.m_strLog +=
          ExchangeFailed("name", kNameCheckFailedLine) + StepHint(m_hCom, kNameCheckFailedHint);
      return;
    }
    ProgressFile(name);
    if (!Load(name)) {
      return;
    }
    if (!Announce()) {
      return;
    }

    // Progress line: every later outcome replaces it.
    m_strSaved = m_dlg.ShowProgressLine(name, kDataDownloadProgressLine);

    m_remaining = m_length;
    ProgressCounting(m_length, 0);
    const LONG fullBlocks = m_length / kBlockDataSize;
    for (LONG i = 0; i < fullBlocks; ++i) {
      if (!SendBlock(i * kBlockDataSize, kBlockDataSize, true)) {
        return;
      }
    }
    const int rest = static_cast<int>(m_length % kBlockDataSize);
    if (rest > 0 && !SendBlock(fullBlocks * kBlockDataSize, rest, false)) {
      return;
    }
    m_dlg.m_strLog = m_strSaved + ExchangeSucceeded(kDataDownloadSucceededLine);
  }

 private:
  // Opens the named file and reads all of it into the file image. FALSE
  // with the outcome reported when that fails.
  bool Load(const char* name) {
    CFile file;
    if (!IsSafeDataFileName(name) || !file.Open(DataFilePath(name), CFile::modeRead)) {
      m_dlg.m_strLog += ExchangeFailed("open", OpenFailedLine(name)) +
                        StepHint(m_hCom, MissingDataFileHint(name));
      return false;
    }
    // A length beyond 32 bits cannot be taken at all (-1); either way the
    // 8 digits of the length command could not announce it.
    m_length = file.GetLength();
    if (m_length < 0 || m_length > kMaxDataLength) {
      file.Close();
      m_dlg.m_strLog +=
          ExchangeFailed("open", "文件太大,无法下传!\r\n") +
          StepHint(m_hCom, FormatHint(kTooLargeHint, static_cast<long>(kMaxDataLength)));
      return false;
    }
    m_image.reset(new (std::nothrow) unsigned char[m_length + kFileImageSpare]);
    if (!m_image) {
      ExchangeFailedByBox("memory", kOutOfMemoryText);
      m_dlg.ShowErrorBox(kOutOfMemoryText, MB_ICONERROR);
      file.Close();
      return false;
    }
    // Asking for one byte more than the length shows a file that grew since
    // its length was taken; a short count shows one that shrank or could not
    // be read. Either way the handheld would get something other than the
    // file, so nothing is sent.
    const UINT read = file.Read(m_image.get(), static_cast<UINT>(m_length) + 1);
    file.Close();
    if (read != static_cast<UINT>(m_length)) {
      m_dlg.m_strLog +=
          ExchangeFailed("read", "读文件错误!\r\n") + StepHint(m_hCom, kReadErrorHint);
      return false;
    }
    return true;
  }

  // The length command and the start command. FALSE with the outcome
  // reported when the handheld does not consent.
  bool Announce() {
    unsigned char command[kAnswerAreaSize] = {};
    std::snprintf(reinterpret_cast<char*>(command), sizeof command, "l%08d",
                  static_cast<int>(m_length));
    Crc16Compute(command, kLengthTextSize, command + kLengthTextSize);
    CommandStep(m_hCom, command, kLengthTextSize + kCheckSize, kLengthPauseMs, m_answer,
                sizeof m_answer, kLengthAnswerSize, LengthAnswerNeed);
    if (m_answer[0] != '#') {
      if (std::memcmp(m_answer, kOverlongAnswer, kLengthAnswerSize) == 0) {
        m_dlg.m_strLog += ExchangeFailed("length", "文件长度大于接收缓冲!\r\n") +
                          StepHint(m_hCom, FormatHint(kOverlongHint, static_cast<long>(m_length)));
      } else {
        m_dlg.m_strLog +=
            ExchangeFailed("length", "通讯出错(l)!\r\n") + StepHint(m_hCom, kLengthRefusedHint);
      }
      return false;
    }

    CommandStep(m_hCom, "s\r", kStartPauseMs, m_answer, sizeof m_answer, kStartAnswerSize,
                kStartAnswerSize);
    if (std::memcmp(m_answer, "Receive:\r", kStartAnswerSize) != 0) {
      m_dlg.m_strLog +=
          ExchangeFailed("start", "通讯出错(s)!\r\n") + StepHint(m_hCom, kStartRefusedHint);
      return false;
    }
    return true;
  }

  // Sends the size data bytes at offset as one block and awaits its
  // acknowledgement. Pieces are always kPieceSize bytes while data is left,
  // so a short last piece carries the check bytes and zero fill behind the
  // data; a check that does not fit goes out as one 2-byte write. FALSE with
  // the outcome reported when the block is not accepted.
  bool SendBlock(LONG offset, int size, bool full) {
    std::memset(m_block, 0, sizeof m_block);
    std::memcpy(m_block, m_image.get() + offset, static_cast<size_t>(size));
    Crc16Compute(m_block, size, m_block + size);

    // Each pause runs from its piece's write, so the counter and the message
    // pump take none of the time between pieces.
    PurgeComm(m_hCom, PURGE_RXCLEAR);
    const int pieces = (size + kPieceSize - 1) / kPieceSize;
    SendPacedPieces(m_hCom, m_block, pieces, kPieceSize, kPieceDelayMs, [this](int) {
      m_remaining = std::max<LONG>(m_remaining - kPieceSize, 0);
      ShowRemaining(m_dlg, m_remaining);
      PumpOneMessage();
    });
    const int checkAt = pieces * kPieceSize;
    if (checkAt < size + kCheckSize) {
      SleepFrom(WritePiece(m_hCom, m_block + checkAt, kCheckSize), kPieceDelayMs);
    }

    // The handheld's acknowledgement: the first byte that arrives decides.
    unsigned char ack = 0;
    if (!AwaitByte(m_hCom, &ack)) {
      m_dlg.m_strLog =
          m_strSaved + ExchangeFailed("ack", "通讯超时(s)\r\n") + StepHint(m_hCom, kAckTimeoutHint);
      return false;
    }
    if (ack == kAckAccepted) {
      return true;
    }
    if (ack == kAckCheckError) {
      m_dlg.m_strLog =
          m_strSaved + ExchangeFailed("ack", "校验出错(s)!\r\n") + StepHint(m_hCom, kAckCheckHint);
      return false;
    }
    CString line;
    if (full && ack != 0) {
      line += static_cast<char>(ack);
    }
    m_dlg.m_strLog = m_strSaved + ExchangeFailed("ack", line + "通讯有误(s)!\r\n") +
                     StepHint(m_hCom, kAckForeignHint);
    return false;
  }

  CTransferDlg& m_dlg;
  HANDLE m_hCom;
  unsigned char m_answer[kAnswerAreaSize] = {};
  unsigned char m_block[kBlockBufferSize] = {};
  std::unique_ptr<unsigned char[]> m_image;
  LONG m_length = 0;
  LONG m_remaining = 0;
  CString m_strSaved;
};

}  // namespace

void CTransferDlg::DownloadDataFile() {
  RunDataProcedure(*this, [this]() { DataDownload(*this).Run(); });
}

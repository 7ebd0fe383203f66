// Receives a data file from the handheld, block by block with a check each,
// and stores it in the program's directory under the name the handheld gives,
// replacing or extending a file of that name as the handheld asks.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/zorvanDlg.h"
#include "exchange/progress.h"
#include "link/comm.h"
#include "link/crc16.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "res/resource.h"
#include "transfer/filename_exchange.h"
#include "transfer/pauses.h"

namespace {

// Its pauses (pauses.h).
using dataupload::kBytesPerPause;
using dataupload::kCommandPauseMs;
using dataupload::kReceivePauseMs;
constexpr DWORD kModeAnswerSize = 16;    // bytes
constexpr DWORD kLengthAnswerSize = 10;  // bytes: 8 digits, 2 check bytes
constexpr int kLengthDigits = 8;
constexpr DWORD kConsentAnswerSize = 1;  // bytes
constexpr int kFullBlockSize = kBlockDataSize + kCheckSize;  // bytes

const char kOverwriteAnswer[] = "Overlay\r%";
const char kAppendAnswer[] = "Superaddition\r%";
const char kWriteFailedPrefix[] = "写文件";

// The lines under the outcome lines: the step in words and what to do.
const char kModeHint[] =
    "手持机没有说明要覆盖还是追加文件: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kLengthCheckHint[] =
    "手持机发来的数据长度未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, "
    "然后按启动。\r\n";
const char kGoAheadHint[] =
    "手持机没有确认开始上传: 请检查串口线, 再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kReceiveTimeoutHint[] =
    "手持机中途停止发送, 电脑上的文件没有改动: 请检查串口线, 再将手持机重新置于传送界面, "
    "然后按启动。\r\n";
const char kBlockCheckHint[] =
    "收到的数据块未通过校验(线路受干扰?), 电脑上的文件没有改动: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
// A store that failed: the disk full, or another reason of the system's (%s).
const char kDiskFullHint[] =
    "数据文件夹所在的磁盘已满, 写入没有完成, 原有文件保持不变: 请腾出空间, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
const char kWriteFailedHint[] =
    "写入没有完成(%s), 原有文件保持不变: 请检查数据文件夹所在的磁盘, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";

// The line under a failed store's line, with the system's reason (err).
CString StoreFailedHint(int err) {
  if (err == ENOSPC || err == EDQUOT) return kDiskFullHint;
  return FormatHint(kWriteFailedHint, CString(Utf8ToGbk(std::strerror(err))).GetString());
}

// The line under the open-failure line of a file that cannot be stored.
CString StoreRefusedHint(const char* name) {
  if (!IsStorableDataFileName(name)) {
    return "这个文件名不能在电脑上使用(为空、在数据文件夹之外或是程序自己的文件), 已拒绝: "
           "请在手持机上换一个文件名。\r\n";
  }
  const CString folder = UnusableDataFolderHint();
  if (!folder.IsEmpty()) {
    return folder;
  }
  return CString("无法在数据文件夹 ") + g_strAppDir + " 中写入 " + name +
         ": 请确认文件夹存在并且可写, 或在手持机上换一个文件名。\r\n";
}

enum class UploadMode { kOverwrite, kAppend };

// The counter and the message pump owed for each data byte taken: one
// counter update (a byte less remaining, never below 0) and one pump per
// byte, done later and in the same order.
class Bookkeeping {
 public:
  Bookkeeping(CWnd& dlg, LONG remaining) : m_dlg(dlg), m_remaining(remaining) {}

  void Add() { ++m_owed; }

  void CatchUp() {
    for (; m_owed > 0; --m_owed) {
      m_remaining = std::max<LONG>(m_remaining - 1, 0);
      ShowRemaining(m_dlg, m_remaining);
      PumpOneMessage();
    }
  }

 private:
  CWnd& m_dlg;
  LONG m_remaining;
  LONG m_owed = 0;
};

// The mode answer is judged whole in the form its first byte begins; any
// other first byte fails it at once.
DWORD ModeAnswerNeed(const unsigned char* answer, DWORD got) {
  if (got > 0 && answer[0] == kOverwriteAnswer[0]) return sizeof kOverwriteAnswer - 1;
  if (got > 0 && answer[0] == kAppendAnswer[0]) return sizeof kAppendAnswer - 1;
  return 1;
}

// Writes and flushes all the data and closes the file; on any failure the
// file is closed regardless, *err takes the reason and FALSE is returned.
bool WriteAndClose(CFile& file, const unsigned char* data, LONG length, int* err) {
  if (file.Write(data, static_cast<UINT>(length)) && file.Flush()) {
    if (file.Close()) return true;
    *err = file.LastErrno();
    return false;
  }
  *err = file.LastErrno();
  file.Abort();
  return false;
}

// The upload length as atol reads it, except that a sign is refused (a
// negative length breaks the block arithmetic): -1 for a refused length.
LONG ParseDataLength(const unsigned char* digits) {
  const char* p = reinterpret_cast<const char*>(digits);
  while (std::isspace(static_cast<unsigned char>(*p))) {
    ++p;
  }
  if (*p == '-' || *p == '+') {
    return -1;
  }
  const long length = std::atol(p);
  return length <= kMaxDataLength ? static_cast<LONG>(length) : -1;
}

class DataUpload {
 public:
  explicit DataUpload(CTransferDlg& dlg) : m_dlg(dlg), m_hCom(dlg.m_hCom) {}
  DataUpload(const DataUpload&) = delete;
  DataUpload& operator=(const DataUpload&) = delete;
  // A run that stored nothing takes away what PrepareStore made.
  ~DataUpload() {
    m_file.Abort();
    if (!m_temp.IsEmpty()) {
      CFile::Remove(m_temp);
    }
  }

  // Runs the exchange up to its outcome line; the caller does the ending.
  // The file image goes with this object, on every path.
  void Run() {
    // 1. Replace or extend.
    CommandStep(m_hCom, "a\r", kCommandPauseMs, m_answer, sizeof m_answer, kModeAnswerSize,
                ModeAnswerNeed);
    if (std::memcmp(m_answer, kOverwriteAnswer, sizeof kOverwriteAnswer - 1) == 0) {
      m_mode = UploadMode::kOverwrite;
    } else if (std::memcmp(m_answer, kAppendAnswer, sizeof kAppendAnswer - 1) == 0) {
      m_mode = UploadMode::kAppend;
    } else {
      m_dlg.m_strLog += ExchangeFailed("mode", "\r\n通讯出错(a)\r\n") + StepHint(m_hCom, kModeHint);
      return;
    }

    // 2. The name, and a place for the file under it: a file the PC cannot
    // store is refused now, while the handheld still keeps its copy.
    if (!ExchangeFileName(m_hCom, m_name)) {
      m_dlg.m_strLog +=
          ExchangeFailed("name", kNameCheckFailedLine) + StepHint(m_hCom, kNameCheckFailedHint);
      return;
    }
    ProgressFile(m_name);
    if (!PrepareStore()) {
      SendReply(m_hCom, kRejectReply);
      m_dlg.m_strLog += ExchangeFailed("open", OpenFailedLine(m_name)) +
                        StepHint(m_hCom, StoreRefusedHint(m_name));
      return;
    }

    // 3. The length, verified, and the handheld's go-ahead. A length that has
    // not fully arrived is refused, even where its missing bytes, read as
    // zeros, would pass the check as the length 0.
    const DWORD lengthRead = CommandStep(m_hCom, "g\r", kCommandPauseMs, m_answer, sizeof m_answer,
                                         kLengthAnswerSize, kLengthAnswerSize);
    Crc16Append(m_answer, kLengthAnswerSize);
    LONG length = -1;
    if (lengthRead == kLengthAnswerSize && m_answer[kLengthAnswerSize] == 0 &&
        m_answer[kLengthAnswerSize + 1] == 0) {
      m_answer[kLengthDigits] = 0;
      m_answer[kLengthDigits + 1] = 0;
      length = ParseDataLength(m_answer);
    }
    if (length < 0) {
      SendReply(m_hCom, kRejectReply);
      m_dlg.m_strLog +=
          ExchangeFailed("length", "数据长度校验出错(g)\r\n") + StepHint(m_hCom, kLengthCheckHint);
      return;
    }
    CommandStep(m_hCom, "OK_g\r", kCommandPauseMs, m_answer, sizeof m_answer, kConsentAnswerSize,
                kConsentAnswerSize);
    if (m_answer[0] != '%') {
      m_dlg.m_strLog +=
          ExchangeFailed("okg", "通讯出错(OK_g)\r\n") + StepHint(m_hCom, kGoAheadHint);
      return;
    }

    // 4. Room for all of it: the file is written only once every block passed.
    m_image.reset(new (std::nothrow) unsigned char[length + kFileImageSpare]);
    if (!m_image) {
      ExchangeFailedByBox("memory", kOutOfMemoryText);
      m_dlg.ShowErrorBox(kOutOfMemoryText, MB_ICONERROR);
      return;
    }

    // 5. Progress line: every later outcome replaces it.
    m_dlg.RefreshLog();
    m_strSaved = m_dlg.ShowProgressLine(m_name, kUploadProgressLine);

    // 6. The data, then the file.
    SendReply(m_hCom, "s\r");
    if (!Receive(length)) {
      return;
    }
    ProgressStoring();
    Store(length);
  }

 private:
  // Receives length data bytes in blocks and answers each block. FALSE with
  // the outcome reported when a byte times out or a block fails its check.
  bool Receive(LONG length) {
    const LONG blocks = length / kBlockDataSize + (length % kBlockDataSize > 0 ? 1 : 0);
    const LONG expected = length + kCheckSize * blocks;
    LONG dataIndex = 0;
    int position = 0;
    std::memset(m_block, 0, sizeof m_block);

    // Each pause runs from the moment the byte before it was taken. The
    // bookkeeping of the bytes taken since the last pause (a counter update
    // and a message pump for each) is done at the start of the next pause,
    // or before a block is judged, so that it takes none of the time between
    // two pauses: what the handheld has sent meanwhile is taken at once.
    ProgressCounting(length, 0);
    PauseMark taken = PauseMarkNow();
    Bookkeeping pending(m_dlg, length);
    for (LONG received = 0; received < expected; ++received) {
      if (received % kBytesPerPause == kBytesPerPause - 1) {
        pending.CatchUp();
        SleepFrom(taken, kReceivePauseMs);
      }
      unsigned char byte = 0;
      if (!AwaitByte(m_hCom, &byte)) {
        pending.CatchUp();
        m_dlg.m_strLog = m_strSaved + ExchangeFailed("receive", "接收超时(s)\r\n") +
                         StepHint(m_hCom, kReceiveTimeoutHint);
        return false;
      }
      taken = PauseMarkNow();
      m_block[position++] = byte;
      // A last block's check bytes land behind the data, in the image's spare.
      if (position <= kBlockDataSize) {
        m_image[dataIndex++] = byte;
        pending.Add();
      }
      if (position == kFullBlockSize) {
        pending.CatchUp();
        if (!BlockIntact(position)) {
          return false;
        }
        SendReply(m_hCom, "NEXT\r");
        position = 0;
        std::memset(m_block, 0, sizeof m_block);
      }
    }

    pending.CatchUp();
    if (position != 0) {
      if (!BlockIntact(position)) {
        return false;
      }
      SendReply(m_hCom, "OK\r\0N");
    }
    return true;
  }

  // Verifies the unit of count bytes (data and check) in the block buffer;
  // a block that fails is answered "Err\r" and reported.
  bool BlockIntact(int count) {
    Crc16Append(m_block, count);
    if (m_block[count] == 0 && m_block[count + 1] == 0) {
      return true;
    }
    SendReply(m_hCom, kRejectReply);
    m_dlg.m_strLog =
        m_strSaved + ExchangeFailed("block", "校验出错(s)\r\n") + StepHint(m_hCom, kBlockCheckHint);
    return false;
  }

  // Opens what the data will be written to, before any of it arrives: for a
  // replacement, and for an extension of a file that does not exist yet, a
  // temporary file beside the target, which takes its place only once it is
  // complete on disk; for an extension of an existing file the target
  // itself, which must be a regular file. FALSE when the name may not be
  // stored or the file cannot be opened; nothing is left behind then, and a
  // run that ends before storing leaves no new file either.
  bool PrepareStore() {
    if (!IsStorableDataFileName(m_name)) {
      return false;
    }
    m_path = DataFilePath(m_name);
    if (m_mode == UploadMode::kOverwrite || !CFile::Exists(m_path)) {
      const CString temp = CFile::TemporaryPathFor(m_path);
      if (CFile::RefusesWrite(m_path) || !m_file.Open(temp, CFile::modeCreate | CFile::modeWrite)) {
        return false;
      }
      m_temp = temp;
      return true;
    }
    return OpenForExtending();
  }

  bool OpenForExtending() {
    if (!m_file.Open(m_path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite)) {
      return false;
    }
    if (!m_file.IsRegular()) {
      m_file.Abort();
      return false;
    }
    return true;
  }

  // Writes the received data to the file PrepareStore opened. What was there
  // before survives every failure, which the outcome line reports.
  void Store(LONG length) {
    bool stored;
    if (m_mode == UploadMode::kOverwrite) {
      stored = StoreReplacing(length);
    } else if (!m_temp.IsEmpty()) {
      stored = StoreNew(length);
    } else {
      stored = StoreExtending(length);
    }
    if (stored) {
      m_dlg.m_strLog = m_strSaved + ExchangeSucceeded(kUploadSucceededLine);
    } else {
      m_dlg.m_strLog = m_strSaved +
                       ExchangeFailed("store", kWriteFailedPrefix + m_path + kOpenFailedSuffix) +
                       StepHint(m_hCom, StoreFailedHint(m_storeErrno));
    }
  }

  bool StoreReplacing(LONG length) {
    if (!WriteAndClose(m_file, m_image.get(), length, &m_storeErrno)) return false;
    if (!CFile::Replace(m_temp, m_path)) {
      m_storeErrno = errno;
      return false;
    }
    m_temp.Empty();
    return true;
  }

  // An extension of a file that did not exist: the complete temporary file
  // becomes it, unless a file of that name has turned up meanwhile, which
  // is then extended instead.
  bool StoreNew(LONG length) {
    if (!WriteAndClose(m_file, m_image.get(), length, &m_storeErrno)) {
      return false;
    }
    if (CFile::PlaceNew(m_temp, m_path)) {
      m_temp.Empty();
      return true;
    }
    m_storeErrno = errno;
    return CFile::Exists(m_path) && OpenForExtending() && StoreExtending(length);
  }

  // An extension that fails is cut back. The file loses the permission to
  // run before it takes the data: what the handheld sends is never code.
  bool StoreExtending(LONG length) {
    const LONG oldLength = m_file.DropExecute() ? m_file.SeekToEnd() : -1;
    if (oldLength < 0) {
      m_storeErrno = m_file.LastErrno();
      return false;
    }
    if (!WriteAndClose(m_file, m_image.get(), length, &m_storeErrno)) {
      CFile::Truncate(m_path, oldLength);
      return false;
    }
    return true;
  }

  CTransferDlg& m_dlg;
  HANDLE m_hCom;
  UploadMode m_mode = UploadMode::kOverwrite;
  char m_name[kNameAreaSize] = {};
  unsigned char m_answer[kAnswerAreaSize] = {};
  unsigned char m_block[kBlockBufferSize] = {};
  std::unique_ptr<unsigned char[]> m_image;
  CString m_strSaved;
  CString m_path;          // the data file
  CFile m_file;            // where the data goes, open from the name on
  CString m_temp;          // the temporary file, until it is moved into place
  int m_storeErrno = EIO;  // why the store failed (errno)
};

}  // namespace

void CTransferDlg::UploadDataFile() {
  RunDataProcedure(*this, [this]() { DataUpload(*this).Run(); });
}

#include "transfer/filename_exchange.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/zorvanDlg.h"
#include "exchange/progress.h"
#include "link/comm.h"
#include "link/crc16.h"
#include "platform/file.h"
#include "platform/module.h"
#include "res/resource.h"
#include "transfer/pauses.h"

const char* const kNameCheckFailedLine = "文件名校验出错(n)\r\n";
const char* const kNameCheckFailedHint =
    "手持机发来的文件名未通过校验(线路受干扰?): 请检查串口线, 再将手持机重新置于传送界面, "
    "然后按启动。\r\n";
const char* const kOpenFailedPrefix = "打开文件";
const char* const kOpenFailedSuffix = "失败!\r\n";
const char* const kOutOfMemoryText = "内存不够,\n请关闭其它程序再试!";

namespace {

// Its pause (pauses.h).
using nameexchange::kNameStepPauseMs;
// The name length arrives as (at most) two decimal characters.
constexpr DWORD kNameLengthAnswerSize = 2;  // bytes
// Room for the counter text of IDC_REMAIN.
constexpr int kCounterTextSize = 20;  // bytes

// Bytes below this are control characters, which no file name holds.
constexpr unsigned char kFirstPrintable = 0x20;

// True when the length bytes at text are the name.
bool IsSameName(const char* text, size_t length, const char* name) {
  return std::strlen(name) == length && std::memcmp(text, name, length) == 0;
}

}  // namespace

bool ExchangeFileName(HANDLE hCom, char* name) {
  unsigned char answer[kAnswerAreaSize];

  // 1. The name length, read as atol reads it. Both characters must have
  // arrived: a missing or short answer would read as a shorter length.
  const DWORD lengthRead = CommandStep(hCom, "nl\r", kNameStepPauseMs, answer, sizeof answer,
                                       kNameLengthAnswerSize, kNameLengthAnswerSize);
  const long length = std::atol(reinterpret_cast<const char*>(answer));

  // 2. The name and its two check bytes. A length that is short or that the
  // answer area cannot hold (a sign makes it negative) is refused like a
  // name that fails its check: the name is asked for as usual, so that the
  // handheld hears "Err\r" where it expects it, but none of it is read.
  const bool fits = lengthRead == kNameLengthAnswerSize && length >= 0 && length <= kMaxNameLength;
  const int unit = fits ? static_cast<int>(length) + kCheckSize : 0;
  const DWORD nameRead = CommandStep(hCom, "n\r", kNameStepPauseMs, answer, sizeof answer,
                                     static_cast<DWORD>(unit), static_cast<DWORD>(unit));
  // A name that has not fully arrived is refused even where its missing
  // bytes, read as zeros, would pass the check.
  if (!fits || nameRead < static_cast<DWORD>(unit)) {
    SendReply(hCom, kRejectReply);
    return false;
  }
  Crc16Append(answer, unit);
  if (answer[unit] != 0 || answer[unit + 1] != 0) {
    SendReply(hCom, kRejectReply);
    return false;
  }

  // 3. The name ends at its first zero byte, if it holds one.
  std::memset(name, 0, kNameAreaSize);
  std::memcpy(name, answer, static_cast<size_t>(length));
  return true;
}

bool IsSafeDataFileName(const char* name) {
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const bool asciiLetter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (asciiLetter && name[1] == ':') {
    return false;
  }
  // Component by component, split at either separator; the trail byte of a
  // double-byte character is part of that character, never a separator. A
  // lead byte before a byte that cannot trail it stands alone, so that it
  // hides nothing. A leading separator makes an empty first component.
  const char* component = name;
  for (const char* p = name;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsGbkLeadByte(c) && IsGbkTrailByte(static_cast<unsigned char>(p[1]))) {
      ++p;
      continue;
    }
    if (c != '\0' && c < kFirstPrintable) {
      return false;
    }
    if (c == '\0' || IsDirSep(*p)) {
      const size_t length = static_cast<size_t>(p - component);
      if (length == 0 || IsSameName(component, length, ".") ||
          IsSameName(component, length, "..")) {
        return false;
      }
      if (c == '\0') {
        return true;
      }
      component = p + 1;
    }
  }
}

bool IsStorableDataFileName(const char* name) {
  if (!IsSafeDataFileName(name) ||
      CFile::IsToolkitFile(name, CFile::IsProgramFolder(g_strAppDir))) {
    return false;
  }
  return !CFile::IsProgramFile(DataFilePath(name));
}

CString DataFilePath(const char* name) { return g_strAppDir + CString(kDirSep) + name; }

CString OpenFailedLine(const char* name) {
  return kOpenFailedPrefix + DataFilePath(name) + kOpenFailedSuffix;
}

CString MissingDataFileHint(const char* name) {
  if (!IsSafeDataFileName(name)) {
    return "手持机要的文件名为空或指向数据文件夹之外, 已拒绝: 请在手持机上选择数据文件夹中的文件。"
           "\r\n";
  }
  const CString folder = UnusableDataFolderHint();
  if (!folder.IsEmpty()) {
    return folder;
  }
  if (CFile::Exists(DataFilePath(name))) {
    return CString("数据文件夹中有 ") + name + ", 但无法读取: 请确认它是普通文件并且可读。\r\n";
  }
  return CString("数据文件夹 ") + g_strAppDir + " 中没有文件 " + name +
         ": 请把文件放进该文件夹, 或在手持机上选择其他文件。\r\n";
}

CString UnusableDataFolderHint() {
  // A folder GBK cannot name stands in as /dev/null, which is no folder.
  if (CFile::Exists(g_strAppDir + kDirSep + ".")) {
    return CString();
  }
  return CString("数据文件夹 ") + g_strAppDir +
         " 不存在或无法使用: 请另选数据文件夹(DATADIR 设置或 --data-dir)。\r\n";
}

CString StepHint(HANDLE hCom, const CString& hint) {
  return LineGone(hCom) ? CString() : ExchangeHint(hint);
}

CString FormatHint(const char* format, ...) {
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  return text;
}

void RunDataProcedure(CTransferDlg& dlg, const std::function<void()>& exchange) {
  dlg.EnableControls(false);
  if (!dlg.m_strLog.IsEmpty()) {
    dlg.m_strLog += kSeparatorLine;
    dlg.RefreshLog();
  }
  exchange();
  dlg.SetDlgItemText(IDC_REMAIN, "");
  dlg.RefreshLog();
  dlg.EnableControls(true);
}

void ShowRemaining(CWnd& dlg, LONG remaining) {
  // The digits "%ld" gives, without printf's parsing at every piece.
  char text[kCounterTextSize];
  *std::to_chars(text, text + sizeof text - 1, static_cast<long>(remaining)).ptr = '\0';
  dlg.SetDlgItemText(IDC_REMAIN, text);
  ProgressRemaining(remaining);
}

// Downloads a code image into the handheld's flash: loads the image and its
// symbol map, frames the image as the image packet, erases the sectors the
// packet needs, then writes it in 16 KiB code blocks, each announced, sent in
// 16-byte pieces with its block check, confirmed and committed.

#include <cstdio>
#include <cstring>

#include "app/mappath.h"
#include "app/zorvanDlg.h"
#include "exchange/progress.h"
#include "link/comm.h"
#include "platform/digest.h"
#include "platform/file.h"
#include "res/resource.h"
#include "transfer/code_image.h"
#include "transfer/filename_exchange.h"
#include "transfer/pauses.h"

namespace {

// Its pauses and pieces (pauses.h).
using codedownload::kAnnouncePauseMs;
using codedownload::kCheckPauseMs;
using codedownload::kCommitPauseMs;
using codedownload::kErasePauseMs;
using codedownload::kPieceBytes;
using codedownload::kPieceDelayMs;
using codedownload::kPromptPauseMs;

constexpr int kPiecesPerBlock = codeimage::kBlockBytes / kPieceBytes;  // 1024

// Commands, counter texts and answers all pass through one small area.
constexpr int kCommandAreaBytes = 20;

// Each answer: how many bytes are read at most, and the leading bytes that
// must have arrived for it to pass (which are also all it needs to be judged).
struct Answer {
  DWORD readBytes;
  const char* expected;
  DWORD compared;
};
constexpr Answer kEraseAnswer = {4, "80\r", 3};
constexpr Answer kPromptAnswer = {2, ">", 1};
constexpr Answer kAnnounceAnswer = {7, "BDTM.\r", 6};
constexpr Answer kCheckAnswer = {6, "\0\0>", 3};
constexpr Answer kCommitAnswer = {5, "Ok\r>", 4};

const char kPromptCommand[] = "p\r";
const char kAnnounceCommand[] = "b\r";
// Ends the download on the handheld; nothing answers it.
const unsigned char kFinishBytes[] = {0x03, 0x6C, 0x0D, 0x71, 0x0D};

const char* const kCannotOpenText = "无法打开文件\n";
const char* const kTooLargeText = "文件太大,无法下传!\n";
const char* const kReadErrorText = "读文件错误!";
const char* const kNoEntryText = "\n文件中找不到入口地址!";
const char* const kImageChangedText = "映像文件在选定后已改动, 不能下传!\n";

// Second lines of the boxes: what is missing or wrong and what to do.
const char* const kNoImageHint = "文件框为空: 请先用\"浏览...\"选择固件映像文件(*.bin)。";
const char* const kImageUnreadableHint = "请检查路径和读取权限, 或用\"浏览...\"选择其他映像。";
const char* const kTooLargeHint = "映像超过 %ld 字节(1 MiB), 闪存装不下: 请选择其他映像。";
const char* const kImageReadHint = "映像文件 %s 没能完整读出: 请检查该文件, 或选择其他映像。";
const char* const kNoMapHint = "缺少符号表文件(入口地址从中读取), 可用 nm 生成:\n";
const char* const kMapReadHint = "符号表 %s 没能完整读出: 请检查该文件, 或用 nm 重新生成。";
const char* const kImageChangedHint =
    "选定时 SHA-256 为 %s, 现在为 %s: 请重新选择映像, 或重新启动命令。";
const char* const kNoEntryHint =
    "符号表中没有 %s 的行(形如 \"0003f0c8 T %s\"): 请用 nm 从生成映像的程序重新生成符号表。";

const char* const kEraseFailedLine = "\r\n通讯出错(80)\r\n";
const char* const kPromptFailedLine = "\r\n通讯出错(>)\r\n";
const char* const kAnnounceFailedLine = "通讯出错(BDTM.)\r\n";
const char* const kCheckFailedLine = "通讯出错(00>)\r\n";
const char* const kCommitFailedLine = "通讯出错(w)\r\n";

// The lines under them: the step in words and what to do. Once the erase
// began, the handheld's firmware is gone until a download completes.
const char* const kEraseFailedHint =
    "手持机没有确认擦除闪存第 %d/%d 扇区, 固件可能已经损坏: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动重新下载。\r\n";
const char* const kPromptFailedHint =
    "闪存已擦除, 但手持机没有给出提示符; 固件必须重新下载: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
const char* const kAnnounceFailedHint =
    "手持机没有接受第 %d/%d 块代码; 固件不完整, 必须重新下载: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
const char* const kCheckFailedHint =
    "手持机没有确认第 %d/%d 块代码的校验(线路受干扰?); 固件不完整, 必须重新下载: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";
const char* const kCommitFailedHint =
    "手持机没能把第 %d/%d 块代码写入闪存; 固件不完整, 必须重新下载: 请检查串口线, "
    "再将手持机重新置于传送界面, 然后按启动。\r\n";

class CodeDownload {
 public:
  explicit CodeDownload(CTransferDlg& dlg) : m_dlg(dlg), m_hCom(dlg.m_hCom) {}
  CodeDownload(const CodeDownload&) = delete;
  CodeDownload& operator=(const CodeDownload&) = delete;
  // Every path releases both areas explicitly; this only guards the rule.
  ~CodeDownload() { ReleaseAreas(); }

  void Run() {
    // 1-3. Lock the inputs, open the transcript, take the image path.
    m_dlg.EnableControls(false);
    if (!m_dlg.m_strLog.IsEmpty()) {
      m_dlg.m_strLog += kSeparatorLine;
      m_dlg.RefreshLog();
    }
    m_dlg.UpdateData(TRUE);
    ProgressFile(m_dlg.m_strFile);

    switch (Prepare()) {
      case Prepared::kReady:
        Exchange();
        CloseSteps();
        break;
      case Prepared::kNeedsClosing:
        CloseSteps();
        break;
      case Prepared::kEnded:
        // The box's lines, which the transcript keeps, shown as well.
        m_dlg.RefreshLog();
        break;
    }
  }

 private:
  enum class Prepared {
    kReady,         // packet and block buffer ready for the exchange
    kNeedsClosing,  // failed; the closing steps remain to be done
    kEnded,         // failed and already ended with the controls enabled
  };

  // Builds the image packet and finds the entry address. Every failure shows
  // its box; the order of box, clean-up and enabling follows each failure.
  Prepared Prepare() {
    // 4. The image file, at most 1 MiB.
    CFile image;
    if (!image.Open(m_dlg.m_strFile, CFile::modeRead | CFile::typeBinary)) {
      const CString hint =
          m_dlg.m_strFile.IsEmpty() ? CString(kNoImageHint) : "\n" + CString(kImageUnreadableHint);
      Box("image", kCannotOpenText + m_dlg.m_strFile + hint, MB_ICONWARNING);
      m_dlg.EnableControls(true);
      return Prepared::kEnded;
    }
    // A length beyond 32 bits cannot be taken at all (-1); too large either way.
    const LONG imageLength = image.GetLength();
    if (imageLength < 0 || imageLength > codeimage::kMaxImageBytes) {
      image.Close();
      Box("image",
          kTooLargeText + m_dlg.m_strFile + "\n" +
              FormatHint(kTooLargeHint, static_cast<long>(codeimage::kMaxImageBytes)),
          MB_ICONWARNING);
      m_dlg.EnableControls(true);
      return Prepared::kEnded;
    }
    m_n = imageLength;

    // 5. The packet's area and its length field.
    m_packet = codeimage::AllocateArea(static_cast<size_t>(codeimage::PacketAreaBytes(m_n)));
    if (m_packet == nullptr) {
      image.Close();
      Box("memory", kOutOfMemoryText, MB_ICONERROR);
      m_dlg.EnableControls(true);
      return Prepared::kEnded;
    }
    codeimage::StoreLengthField(m_packet, m_n);

    // 6. One read straight into the packet.
    const UINT imageRead = image.Read(m_packet + codeimage::kImageOffset, static_cast<UINT>(m_n));
    if (static_cast<LONG>(imageRead) < m_n) {
      image.Close();
      Box("image",
          kReadErrorText + ("\n" + FormatHint(kImageReadHint, m_dlg.m_strFile.GetString())),
          MB_ICONERROR);
      return Prepared::kNeedsClosing;
    }
    image.Close();

    // 6a. The bytes about to be sent, proved: their identity goes with the
    //     result, and an image pinned when it was chosen must still be that
    //     one; otherwise nothing goes to the handheld.
    const std::string sha256 = Sha256Hex(m_packet + codeimage::kImageOffset, m_n);
    ProgressImage(sha256, m_n);
    if (!m_dlg.m_strImagePin.empty() && sha256 != m_dlg.m_strImagePin) {
      Box(kImageChangedStep,
          kImageChangedText + m_dlg.m_strFile + "\n" +
              FormatHint(kImageChangedHint, ShortSha256(m_dlg.m_strImagePin).c_str(),
                         ShortSha256(sha256).c_str()),
          MB_ICONWARNING);
      return Prepared::kNeedsClosing;
    }

    // 7. Image check and the two zeros behind it.
    codeimage::SealImage(m_packet, m_n);

    // 8. The symbol map, read whole into the later code block buffer.
    CFile map;
    if (!map.Open(m_dlg.m_strMapFile, CFile::modeRead | CFile::typeBinary)) {
      Box("map",
          kCannotOpenText + m_dlg.m_strMapFile + "\n" + kNoMapHint +
              MapMakingCommand(m_dlg.m_strMapFile),
          MB_ICONWARNING);
      return Prepared::kNeedsClosing;
    }
    const LONG mapLength = map.GetLength();
    if (mapLength >= 0) {
      m_block =
          codeimage::AllocateArea(static_cast<size_t>(codeimage::BlockBufferBytes(mapLength)));
      if (m_block == nullptr) {
        ReleaseArea(m_packet);
        map.Close();
        Box("memory", kOutOfMemoryText, MB_ICONERROR);
        m_dlg.EnableControls(true);
        return Prepared::kEnded;
      }
    }
    // A length that cannot be taken counts as a failed read.
    const bool mapRead = mapLength >= 0 && static_cast<LONG>(map.Read(
                                               m_block, static_cast<UINT>(mapLength))) >= mapLength;
    if (!mapRead) {
      m_dlg.EnableControls(true);
      map.Close();
      ReleaseAreas();
      Box("map", kReadErrorText + ("\n" + FormatHint(kMapReadHint, m_dlg.m_strMapFile.GetString())),
          MB_ICONERROR);
      return Prepared::kEnded;
    }
    map.Close();

    // 9-11. The entry address, then the header check over bytes 0..7.
    std::uint32_t entry = 0;
    if (!codeimage::FindEntryAddress(m_block, mapLength, &entry)) {
      Box("entry",
          m_dlg.m_strMapFile + kNoEntryText + "\n" +
              FormatHint(kNoEntryHint, codeimage::kEntrySymbol, codeimage::kEntrySymbol),
          MB_ICONERROR);
      return Prepared::kNeedsClosing;
    }
    codeimage::SealHeader(m_packet, entry);
    return Prepared::kReady;
  }

  // Erases, writes every code block and finishes; ends with the outcome
  // line in the transcript. The first refused step ends the run: nothing
  // more goes to the handheld.
  void Exchange() {
    CString& log = m_dlg.m_strLog;

    // 1. Erase every sector the packet's area reaches.
    const std::int32_t sectors = codeimage::SectorCount(m_n);
    for (std::int32_t k = 0; k < sectors; ++k) {
      ProgressErasing(k, sectors);
      const int count = FormatCommand("e%x\r", codeimage::SectorAddress(k));
      if (!Step(count, kErasePauseMs, kEraseAnswer)) {
        log = log + ExchangeFailed("erase", kEraseFailedLine) +
              StepHint(m_hCom, FormatHint(kEraseFailedHint, k + 1, sectors));
        return;
      }
      // Between two sectors (a second each), so that Stop is taken before
      // the next one rather than after them all; no pause is shortened.
      PumpOneMessage();
    }

    // 2. The handheld's prompt.
    std::memcpy(m_area, kPromptCommand, sizeof kPromptCommand - 1);
    if (!Step(sizeof kPromptCommand - 1, kPromptPauseMs, kPromptAnswer)) {
      log = log + ExchangeFailed("prompt", kPromptFailedLine) + StepHint(m_hCom, kPromptFailedHint);
      return;
    }

    // 3. The image path stays; the progress line gives way to the outcome.
    const CString saved = m_dlg.ShowProgressLine(m_dlg.m_strFile, kCodeProgressLine);

    // 4. Bytes to go, in whole blocks.
    const std::int32_t blocks = codeimage::BlockCount(m_n);
    LONG remain = blocks * codeimage::kBlockBytes;
    ProgressCounting(remain, codeimage::kBlockBytes);

    // 5. Announce, data, check and commit, block by block.
    for (std::int32_t k = 0; k < blocks; ++k) {
      codeimage::FillCodeBlock(m_packet, m_n, k, m_block);

      std::memcpy(m_area, kAnnounceCommand, sizeof kAnnounceCommand - 1);
      if (!Step(sizeof kAnnounceCommand - 1, kAnnouncePauseMs, kAnnounceAnswer)) {
        log = saved + ExchangeFailed("announce", kAnnounceFailedLine) +
              StepHint(m_hCom, FormatHint(kAnnounceFailedHint, k + 1, blocks));
        return;
      }

      // Each pause runs from its piece's write, so the counter and the
      // message pump take none of the time between pieces. A counter shows
      // the count before its piece is subtracted.
      SendPacedPieces(m_hCom, m_block, kPiecesPerBlock, kPieceBytes, kPieceDelayMs, [&](int) {
        ShowRemaining(m_dlg, remain);
        PumpOneMessage();
        remain -= kPieceBytes;
      });

      const PauseMark sent =
          WritePiece(m_hCom, m_block + codeimage::kBlockBytes, codeimage::kBlockCheckBytes);
      ShowRemaining(m_dlg, remain);
      PumpOneMessage();
      SleepFrom(sent, kCheckPauseMs);
      if (!AnswerPasses(kCheckAnswer)) {
        log = saved + ExchangeFailed("blockcheck", kCheckFailedLine) +
              StepHint(m_hCom, FormatHint(kCheckFailedHint, k + 1, blocks));
        return;
      }

      const int count = FormatCommand("w%x\r", codeimage::BlockAddress(k));
      if (!Step(count, kCommitPauseMs, kCommitAnswer)) {
        log = saved + ExchangeFailed("commit", kCommitFailedLine) +
              StepHint(m_hCom, FormatHint(kCommitFailedHint, k + 1, blocks));
        return;
      }
    }

    // 6. Success; the finishing bytes get no answer.
    log = saved + ExchangeSucceeded(kCodeDownloadSucceededLine);
    WriteFile(m_hCom, kFinishBytes, sizeof kFinishBytes, &g_dwWritten, &g_ovWrite);
  }

  // Closing steps shared by the later failures and every end of the exchange.
  void CloseSteps() {
    m_dlg.SetDlgItemText(IDC_REMAIN, "");
    m_dlg.RefreshLog();
    m_dlg.EnableControls(true);
    ReleaseAreas();
  }

  // A failure of the step named step, told in a box; the transcript keeps
  // what it said.
  void Box(const char* step, const CString& text, UINT icon) {
    ExchangeFailedByBox(step, text);
    m_dlg.ShowErrorBox(text, MB_OK | icon);
  }

  // Formats a command with a flash address into the command area; returns
  // its length, which is what gets written (no terminating zero).
  int FormatCommand(const char* format, std::uint32_t address) {
    return std::snprintf(m_area, sizeof m_area, format, static_cast<unsigned>(address));
  }

  // One step of the exchange convention for the command in the area: purge,
  // write, pause, then judge what has arrived.
  bool Step(int commandBytes, DWORD pauseMs, const Answer& answer) {
    SendCommand(m_hCom, m_area, static_cast<DWORD>(commandBytes), pauseMs);
    return AnswerPasses(answer);
  }

  // Reads what has arrived into the command area, which is not cleared
  // first: the read count decides whether the compared bytes are there.
  bool AnswerPasses(const Answer& answer) {
    const DWORD nRead = ReadAnswer(m_hCom, m_area, answer.readBytes, answer.compared);
    return nRead >= answer.compared && std::memcmp(m_area, answer.expected, answer.compared) == 0;
  }

  static void ReleaseArea(unsigned char*& area) {
    codeimage::ReleaseArea(area);
    area = nullptr;
  }
  void ReleaseAreas() {
    ReleaseArea(m_packet);
    ReleaseArea(m_block);
  }

  CTransferDlg& m_dlg;
  HANDLE m_hCom;
  std::int32_t m_n = 0;               // image length
  unsigned char* m_packet = nullptr;  // image packet, n + 20 bytes
  unsigned char* m_block = nullptr;   // symbol map, then one code block and its check
  char m_area[kCommandAreaBytes] = {};
};

}  // namespace

void CTransferDlg::DownloadCode() {
  CodeDownload download(*this);
  download.Run();
}

// Code image download end to end: the dialog in-process under the offscreen
// platform presses Start against the simulated handheld on a pty; the tests
// look at the transcript, the message boxes, the remaining-bytes display, the
// bytes on the line and the handheld's flash afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/digest.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/packet_oracle.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/records_check.h"
#include "tests/support/test_env.h"
#include "transfer/code_image.h"

namespace {

using dlgtest::Gbk;
using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); this bounds the wait.
constexpr int kSimExitBoundMs = 60000;
constexpr size_t kBlock = oracle::kCodeBlockBytes;
constexpr std::uint32_t kEntry = 0x3F0C8;
const char kMap[] = "00050000 T _reset\n0003f0c8 T _start\n00060000 D data\n";
const char kSeparator[] = "--------------------\r\n";
const char kEarlierLog[] = "earlier line\r\n";

// Once blocks are being written, the second lines say that the firmware is
// gone (UTF-8).
using second_lines::kRetry;
using second_lines::kRetryThen;
const std::string kReload = u8"固件不完整, 必须重新下载: ";
const std::string kNoPromptHint =
    u8"闪存已擦除, 但手持机没有给出提示符; 固件必须重新下载: " + kRetry;

constexpr UINT kWarningBox = MB_OK | MB_ICONWARNING;
constexpr UINT kErrorBox = MB_OK | MB_ICONERROR;

using dlgtest::Exchange;

// Presses Start once with the file box on image and the map path set
// directly.
Exchange PressStart(const std::string& image, const std::string& map,
                    const std::string& logBefore = "") {
  return dlgtest::PressStart([&](CTransferDlg& d) {
    d.m_strLog = CString(logBefore);
    // As leaving the file box would: member and control agree.
    d.m_strFile = CString(Utf8ToGbk(image));
    d.SetDlgItemText(IDC_FILE, d.m_strFile);
    d.m_strMapFile = CString(Utf8ToGbk(map));
  });
}

using testenv::Pattern;

using oracle::BlockCount;
using oracle::SectorCount;

std::string Packet(const std::string& image) { return oracle::ImagePacket(image, kEntry); }

std::vector<std::string> WireSegments(const std::string& image) {
  return oracle::WireSegments(image, kEntry);
}

std::string Join(const std::vector<std::string>& segments, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < segments.size(); ++i) out += segments[i];
  return out;
}

// Index of a step's segment in WireSegments.
size_t EraseSegment(size_t k) { return 1 + k; }
size_t PromptSegment(size_t n) { return 1 + SectorCount(n); }
size_t AnnounceSegment(size_t n, size_t k) { return PromptSegment(n) + 1 + 3 * k; }

// The counter as a successful run shows it: before every piece, after every
// block check, then cleared.
std::vector<std::string> RemainTrace(size_t n) {
  const size_t blocks = BlockCount(n);
  std::vector<std::string> trace;
  long remain = static_cast<long>(blocks * kBlock);
  for (size_t k = 0; k < blocks; ++k) {
    for (size_t piece = 0; piece < kBlock / 16; ++piece, remain -= 16) {
      trace.push_back(std::to_string(remain));
    }
    trace.push_back(std::to_string(remain));
  }
  trace.push_back("");
  return trace;
}

std::string ReceivedWire(SimProcess& sim) { return sim.ReceivedWhenEnded(kSimExitBoundMs); }

// A file whose reported length exceeds what can be read from it: the kernel
// reports a page for these attribute files but they hold a few bytes.
std::string ShortReadingFile() {
  for (const char* path : {"/sys/kernel/uevent_seqnum", "/sys/kernel/profiling",
                           "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat st;
    if (::stat(path, &st) != 0) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    if (in.good() || in.eof()) {
      if (static_cast<off_t>(content.size()) < st.st_size) return path;
    }
  }
  return "";
}

class CodeDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("fw");
    m_image = m_dir + "/main.bin";
    m_map = m_dir + "/main.nm";
    testenv::WriteFile(m_map, kMap);
  }

  std::string WriteImage(size_t n) {
    const std::string image = Pattern(n, static_cast<unsigned>(n) + 1);
    testenv::WriteFile(m_image, image);
    return image;
  }

  void StartHandheld(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--mode", "$", "--once"};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }

  // The sim's verdict: 0 when the PC did what the handheld expected of it.
  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  // The flash from the base: the packet, then erased bytes.
  std::string FlashHead(size_t n) const {
    const sim::Bytes flash = m_sim.Flash();
    return std::string(flash.begin(), flash.begin() + static_cast<long>(std::min(n, flash.size())));
  }

  std::string m_dir;
  std::string m_image;
  std::string m_map;
  SimProcess m_sim;
};

// ---- Whole images -------------------------------------------------------------

TEST_F(CodeDownloadTest, ImageLandsInFlashAndTheTranscriptEndsInSuccess) {
  const std::string image = WriteImage(40000);  // 3 blocks, 1 sector
  // A map longer than the smallest code block buffer, the entry line last.
  std::string map;
  for (int i = 0; map.size() <= 20000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%08x T sym_%d\n", 0x50000 + 16 * i, i);
    map += line;
  }
  testenv::WriteFile(m_map, map + "0003f0c8 T _start\n");
  StartHandheld();

  const Exchange ex = PressStart(m_image, m_map, kEarlierLog);

  EXPECT_EQ(ex.log, kEarlierLog + std::string(kSeparator) + Gbk(m_image) +
                        std::string("\r\n代码下载成功!\r\n"));
  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  const std::vector<std::string> wire = WireSegments(image);
  EXPECT_TRUE(ReceivedWire(m_sim) == Join(wire, wire.size()))
      << "every byte the PC sent, finishing bytes last";

  std::string expectedFlash = Packet(image);
  expectedFlash.resize(4 * kBlock, '\xFF');  // three blocks, then untouched flash
  EXPECT_TRUE(FlashHead(expectedFlash.size()) == expectedFlash);
  EXPECT_EQ(FlashHead(12).substr(4, 4), std::string("\x00\x03\xF0\xC8", 4));

  EXPECT_EQ(ex.remain, RemainTrace(image.size()));
  // Separator, progress line, closing steps.
  EXPECT_EQ(ex.refreshes, 3);
  EXPECT_TRUE(ex.inputsEnabled);
  // The window's Start records what it loaded: the SHA-256 and size of the
  // image as read, in the result and the history (it pins nothing).
  EXPECT_EQ(CurrentResult().imageSha256, Sha256Hex(image.data(), image.size()));
  EXPECT_EQ(CurrentResult().imageBytes, 40000);
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.imageSha256, Sha256Hex(image.data(), image.size()));
  EXPECT_EQ(record.imageBytes, 40000);
}

class CodeDownloadSizeTest : public CodeDownloadTest,
                             public ::testing::WithParamInterface<size_t> {};

TEST_P(CodeDownloadSizeTest, ErasesAndWritesWhatThePacketNeeds) {
  const size_t n = GetParam();
  const std::string image = WriteImage(n);
  StartHandheld();

  const Exchange ex = PressStart(m_image, m_map);

  EXPECT_EQ(ex.log, Gbk(m_image) + std::string("\r\n代码下载成功!\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  const std::vector<std::string> wire = WireSegments(image);
  EXPECT_TRUE(ReceivedWire(m_sim) == Join(wire, wire.size()));

  // The last block carries the packet's end and 0xFF fill up to 16 KiB.
  std::string expectedFlash = Packet(image);
  expectedFlash.resize(BlockCount(n) * kBlock, '\xFF');
  EXPECT_TRUE(FlashHead(expectedFlash.size()) == expectedFlash);

  ASSERT_FALSE(ex.remain.empty());
  EXPECT_EQ(ex.remain.front(), std::to_string(BlockCount(n) * kBlock));
  EXPECT_EQ(ex.remain, RemainTrace(n));
  EXPECT_EQ(ex.refreshes, 2);
}

// 0: one block of 16 packet bytes; 16368: exactly one block, no fill;
// 16369: a second block of one byte; 65520: four full blocks but two sectors.
INSTANTIATE_TEST_SUITE_P(Sizes, CodeDownloadSizeTest, ::testing::Values(0, 16368, 16369, 65520),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return "image_" + std::to_string(info.param);
                         });

// ---- Failures before the first byte goes out ------------------------------

enum class Setup {
  kMissingImage,
  kFifoImage,
  kOversizedImage,
  kImageBeyond32Bits,
  kNoMemoryForPacket,
  kShortImageRead,
  kMissingMap,
  kFifoMap,
  kNoMemoryForBlocks,
  kShortMapRead,
  kNoEntryLine,
};

struct PrepFailure {
  const char* name;
  Setup setup;
  const char* text;  // UTF-8; "{image}" or "{map}" stand for the path, the
                     // lines after the program's own text are what to do
  UINT type;
  bool closingSteps;  // IDC_REMAIN cleared
};

// "{image}" and "{map}" in text replaced by those paths.
std::string WithPaths(std::string text, const std::string& image, const std::string& map) {
  for (size_t at; (at = text.find('{')) != std::string::npos;) {
    const size_t end = text.find('}', at);
    text.replace(at, end - at + 1, text.compare(at, end - at + 1, "{map}") == 0 ? map : image);
  }
  return text;
}

// A box's text as the transcript keeps it: each of its lines a line there.
std::string BoxLines(const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines + "\r\n";
}

void PrintTo(const PrepFailure& f, std::ostream* os) { *os << f.name; }

class PrepFailureTest : public CodeDownloadTest, public ::testing::WithParamInterface<PrepFailure> {
 protected:
  void TearDown() override { codeimage::SetAreaRefusalForTest(nullptr); }
};

TEST_P(PrepFailureTest, ShowsItsBoxAndSendsNothingAfterTheProbe) {
  const PrepFailure& f = GetParam();
  constexpr size_t kImageBytes = 100;  // packet area 120 bytes; block buffer 16400
  WriteImage(kImageBytes);
  std::string image = m_image;
  std::string map = m_map;
  std::unique_ptr<testenv::FifoGuard> fifo;  // a FIFO in a file's place, if any
  switch (f.setup) {
    case Setup::kMissingImage:
      image = m_dir + "/absent.bin";
      break;
    case Setup::kFifoImage:
      image = m_dir + "/pipe.bin";
      fifo = std::make_unique<testenv::FifoGuard>(image);
      break;
    case Setup::kFifoMap:
      map = m_dir + "/pipe.nm";
      fifo = std::make_unique<testenv::FifoGuard>(map);
      break;
    case Setup::kOversizedImage:
      WriteImage(1048577);
      break;
    case Setup::kImageBeyond32Bits:
      // Sparse: costs no disk.
      std::filesystem::resize_file(m_image, std::uintmax_t{5} << 30);
      break;
    case Setup::kNoMemoryForPacket:
      codeimage::SetAreaRefusalForTest([](std::size_t bytes) { return bytes == 120; });
      break;
    case Setup::kShortImageRead:
      image = ShortReadingFile();
      if (image.empty()) GTEST_SKIP() << "no file that reads shorter than its length";
      break;
    case Setup::kMissingMap:
      map = m_dir + "/absent.nm";
      break;
    case Setup::kNoMemoryForBlocks:
      codeimage::SetAreaRefusalForTest([](std::size_t bytes) { return bytes == 16400; });
      break;
    case Setup::kShortMapRead:
      map = ShortReadingFile();
      if (map.empty()) GTEST_SKIP() << "no file that reads shorter than its length";
      break;
    case Setup::kNoEntryLine:
      testenv::WriteFile(m_map, "00050000 T _reset\n   3f0c8 T _start\n0003f0c8 t _start\n");
      break;
  }
  StartHandheld({"--expect", "stopped"});

  const Exchange ex = PressStart(image, map, kEarlierLog);
  if (fifo) {
    ASSERT_TRUE(fifo->made());
    EXPECT_FALSE(fifo->fired()) << "the open blocked on the FIFO";
  }

  const std::string text = WithPaths(Gbk(f.text), Gbk(image), Gbk(map));
  ASSERT_EQ(ex.boxes.size(), 1u);
  EXPECT_EQ(ex.boxes[0].text.str(), text);
  EXPECT_EQ(ex.boxes[0].caption.str(), std::string("错误"));
  EXPECT_EQ(ex.boxes[0].type, f.type);

  // The transcript keeps what the box said, after the separator, and shows
  // it: in the closing steps, or right after the box.
  EXPECT_EQ(ex.log, kEarlierLog + std::string(kSeparator) + BoxLines(text));
  EXPECT_EQ(ex.refreshes, 2);
  if (f.closingSteps) {
    EXPECT_EQ(ex.remain, std::vector<std::string>{""});
  } else {
    EXPECT_TRUE(ex.remain.empty()) << "the display is never written";
  }
  EXPECT_TRUE(ex.inputsEnabled);

  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(ReceivedWire(m_sim), "\r");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrepFailureTest,
    ::testing::Values(
        PrepFailure{"F1_image_missing", Setup::kMissingImage,
                    u8"无法打开文件\n{image}\n请检查路径和读取权限, 或用\"浏览...\"选择其他映像。",
                    kWarningBox, false},
        // A FIFO or device would hold the open until a peer turns up.
        PrepFailure{"F1_image_is_a_fifo", Setup::kFifoImage,
                    u8"无法打开文件\n{image}\n请检查路径和读取权限, 或用\"浏览...\"选择其他映像。",
                    kWarningBox, false},
        PrepFailure{"F2_image_too_large", Setup::kOversizedImage,
                    u8"文件太大,无法下传!\n{image}\n"
                    u8"映像超过 1048576 字节(1 MiB), 闪存装不下: 请选择其他映像。",
                    kWarningBox, false},
        PrepFailure{"F2_image_beyond_32_bits", Setup::kImageBeyond32Bits,
                    u8"文件太大,无法下传!\n{image}\n"
                    u8"映像超过 1048576 字节(1 MiB), 闪存装不下: 请选择其他映像。",
                    kWarningBox, false},
        // The box's own text says what to do.
        PrepFailure{"F3_no_memory_for_packet", Setup::kNoMemoryForPacket,
                    u8"内存不够,\n请关闭其它程序再试!", kErrorBox, false},
        PrepFailure{"F4_image_reads_short", Setup::kShortImageRead,
                    u8"读文件错误!\n映像文件 {image} 没能完整读出: 请检查该文件, 或选择其他映像。",
                    kErrorBox, true},
        // The Part's text, then what is missing and the command that makes it.
        PrepFailure{"F5_map_missing", Setup::kMissingMap,
                    u8"无法打开文件\n{map}\n缺少符号表文件(入口地址从中读取), 可用 nm 生成:\n"
                    "nm absent.elf > absent.nm",
                    kWarningBox, true},
        PrepFailure{"F5_map_is_a_fifo", Setup::kFifoMap,
                    u8"无法打开文件\n{map}\n缺少符号表文件(入口地址从中读取), 可用 nm 生成:\n"
                    "nm pipe.elf > pipe.nm",
                    kWarningBox, true},
        PrepFailure{"F6_no_memory_for_blocks", Setup::kNoMemoryForBlocks,
                    u8"内存不够,\n请关闭其它程序再试!", kErrorBox, false},
        PrepFailure{"F7_map_reads_short", Setup::kShortMapRead,
                    u8"读文件错误!\n符号表 {map} 没能完整读出: 请检查该文件, 或用 nm 重新生成。",
                    kErrorBox, false},
        // The symbol it looked for, and how an entry line looks.
        PrepFailure{"F8_no_entry_line", Setup::kNoEntryLine,
                    u8"{map}\n文件中找不到入口地址!\n符号表中没有 _start 的行(形如 \"0003f0c8 T "
                    u8"_start\"): 请用 nm 从生成映像的程序重新生成符号表。",
                    kErrorBox, true}),
    [](const ::testing::TestParamInfo<PrepFailure>& info) { return std::string(info.param.name); });

TEST_F(CodeDownloadTest, LargestImageIsAccepted) {
  // Refused at the second erase so that the run stays short: the image got
  // past the size limit and the erasing began.
  const std::string image = WriteImage(1048576);
  StartHandheld({"--fail", "erase@1"});

  const Exchange ex = PressStart(m_image, m_map);

  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_EQ(ex.log, std::string("\r\n通讯出错(80)\r\n") +
                        Gbk(u8"手持机没有确认擦除闪存第 2/17 扇区, 固件可能已经损坏: " +
                            kRetryThen + u8"重新下载。\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(ReceivedWire(m_sim), std::string("\r") + "e50000\r" + "e60000\r");
}

// ---- Refused exchanges ----------------------------------------------------------

struct Refusal {
  const char* name;
  const char* fail;    // the sim's --fail value
  size_t lastSegment;  // index of the last segment the PC sends
  bool afterProgress;  // the line replaces the progress line
  const char* line;    // GBK
  std::string hint;    // the line under it, UTF-8
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusalTest : public CodeDownloadTest, public ::testing::WithParamInterface<Refusal> {};

// An image of five blocks in two sectors.
constexpr size_t kRefusalImageBytes = 65530;
static_assert((kRefusalImageBytes + 16 + kBlock - 1) / kBlock == 5, "five blocks");

TEST_P(RefusalTest, EndsWithItsLineAndNoFinishingBytes) {
  const Refusal& r = GetParam();
  const std::string image = WriteImage(kRefusalImageBytes);
  StartHandheld({"--fail", r.fail});

  const Exchange ex = PressStart(m_image, m_map, kEarlierLog);

  const std::string opened = kEarlierLog + std::string(kSeparator);
  const std::string outcome = r.line + Gbk(r.hint) + "\r\n";
  const std::string expectedLog =
      r.afterProgress ? opened + Gbk(m_image) + "\r\n" + outcome : opened + outcome;
  EXPECT_EQ(ex.log, expectedLog);
  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  const std::vector<std::string> wire = WireSegments(image);
  EXPECT_TRUE(ReceivedWire(m_sim) == Join(wire, r.lastSegment + 1))
      << "nothing after the refused step";
  ASSERT_FALSE(ex.remain.empty());
  EXPECT_EQ(ex.remain.back(), "");
  EXPECT_EQ(ex.refreshes, r.afterProgress ? 3 : 2);
  EXPECT_TRUE(ex.inputsEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusalTest,
    ::testing::Values(
        Refusal{"first_erase", "erase@0", EraseSegment(0), false, "\r\n通讯出错(80)\r\n",
                u8"手持机没有确认擦除闪存第 1/2 扇区, 固件可能已经损坏: " + kRetryThen +
                    u8"重新下载。"},
        Refusal{"second_erase_without_cr", "erase@1=short", EraseSegment(1), false,
                "\r\n通讯出错(80)\r\n",
                u8"手持机没有确认擦除闪存第 2/2 扇区, 固件可能已经损坏: " + kRetryThen +
                    u8"重新下载。"},
        Refusal{"prompt", "prompt", PromptSegment(kRefusalImageBytes), false, "\r\n通讯出错(>)\r\n",
                kNoPromptHint},
        Refusal{"no_prompt", "prompt=none", PromptSegment(kRefusalImageBytes), false,
                "\r\n通讯出错(>)\r\n", kNoPromptHint},
        Refusal{"second_announce", "announce@1", AnnounceSegment(kRefusalImageBytes, 1), true,
                "通讯出错(BDTM.)\r\n", u8"手持机没有接受第 2/5 块代码; " + kReload + kRetry},
        Refusal{"third_block_check", "blockcheck@2", AnnounceSegment(kRefusalImageBytes, 2) + 1,
                true, "通讯出错(00>)\r\n",
                u8"手持机没有确认第 3/5 块代码的校验(线路受干扰?); " + kReload + kRetry},
        Refusal{"first_commit", "commit@0", AnnounceSegment(kRefusalImageBytes, 0) + 2, true,
                "通讯出错(w)\r\n", u8"手持机没能把第 1/5 块代码写入闪存; " + kReload + kRetry}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(CodeDownloadTest, LineDroppingMidBlockEndsInALine) {
  WriteImage(40000);
  // Erase (7), prompt (2) and announcement (2) bytes, then 5000 block bytes.
  StartHandheld({"--drop-after", "5011"});

  const Exchange ex = PressStart(m_image, m_map);

  // The step's line, then the device that went away.
  const std::string stepEnd = Gbk(m_image) + std::string("\r\n通讯出错(00>)\r\n");
  EXPECT_EQ(ex.log.substr(0, stepEnd.size()), stepEnd);
  EXPECT_EQ(ex.log.substr(stepEnd.size()).rfind("串口设备已断开: COM1 (", 0), 0u) << ex.log;
  EXPECT_TRUE(ex.boxes.empty());
  ASSERT_FALSE(ex.remain.empty());
  EXPECT_EQ(ex.remain.back(), "");
  EXPECT_TRUE(ex.inputsEnabled);
  EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
}

}  // namespace

// zorvan run headless: usage, the transcript on standard output, message
// boxes on standard error, exit statuses, settings that are read but never
// written, and the record that every exchange writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "link/port_report.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/digest.h"
#include "platform/registry.h"
#include "platform/run_id.h"
#include "platform/serial.h"
#include "records/run_database.h"
#include "sim/byte_log.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/headless_run.h"
#include "tests/support/records_check.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"
#include "zorvan_version.h"

namespace {

// Standard output of a run whose handheld did not answer on port: the
// no-answer line and the line under it.
std::string NoAnswerOut(const char* port) {
  // The hint arrives in GBK with CR LF at its end, while standard output carries UTF-8 with bare
  // line feeds. It is converted first, then shortened by the two ASCII end bytes. The subtraction
  // relies on a hint of at least two bytes.
  std::string hint = GbkToUtf8(NoAnswerHint(port).str());
  hint.resize(hint.size() - 2);  // "\r\n"
  return u8"手持机无应答!\n" + hint + "\n";
}

using testenv::RunZorvan;
using testenv::SimProcess;

TEST(Headless, HelpAndBadUsage) {
  const auto help = RunZorvan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--start"), std::string::npos);
  EXPECT_NE(help.out.find("dosdevices"), std::string::npos);
  // These topics are looked for as plain substrings, so the blanks around the 5 matter: without
  // them a 5 anywhere in the help would satisfy the check.
  for (const char* topic : {"--quiet", "--history", "SIGINT", "runs.sqlite", "  5    "}) {
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  }

  // The first row spells out its type because a list of nothing but braced lists gives the
  // compiler no element type to deduce. The rows after it convert to that type. A new row must
  // hold at least one argument, since the failure message reads both args[0] and args.back().
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                               {"--port", "COM1"},
                                               {"--start", "--port"},
                                               {"--quiet"},
                                               {"--history", "--bogus"},
                                               {"--start", "--file"},
                                               // Port names that no machine has.
                                               {"--start", "--port", "COM10"},
                                               {"--start", "--port", "com0"},
                                               {"--start", "--port", ""},
                                               {"--start", "--port", "ttyUSB0"}}) {
    const auto r = RunZorvan(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args.back();
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
}

// A headless exchange of each kind that succeeds exits 0 with the
// procedure's success line last. Data files live beside the program, so
// this run's names carry the process id and are removed afterwards.
TEST(Headless, EachSuccessfulProcedureExits0) {
  // The folder of the binary is one end of two transfers: the "#" case puts its source there, and
  // the "%" case expects its result there.
  const std::string programDir = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
  const std::string tag = std::to_string(::getpid());
  const std::string dir = testenv::MakeTempDir("headless-success");
  const std::string data = testenv::Pattern(3000, 7);

  struct Case {
    const char* mode;
    const char* lastLine;
  };
  // "$" sends an image named by --file, "#" moves a file from the program's folder to the
  // handheld's, and "%" moves one the other way. The source is therefore written to a different
  // place in each branch below.
  for (const Case& c : {Case{"$", u8"代码下载成功!\n"}, Case{"#", u8"数据文件下载成功\n"},
                        Case{"%", u8"数据文件上传成功\n"}}) {
    SCOPED_TRACE(c.mode);
    const std::string name = "headless-" + tag + ".dat";
    std::vector<std::string> simArgs = {"--mode", c.mode, "--folder", dir, "--name", name};
    std::vector<std::string> args = {"--start", "--port", "COM1"};
    if (std::string(c.mode) == "$") {
      testenv::WriteFile(dir + "/fw.bin", data);
      testenv::WriteFile(dir + "/fw.nm", "0003f0c8 T _start\n");
      args.insert(args.end(), {"--file", dir + "/fw.bin"});
    } else if (std::string(c.mode) == "#") {
      testenv::WriteFile(programDir + "/" + name, data);
    } else {
      testenv::WriteFile(dir + "/" + name, data);
    }

    // A fresh simulator for each mode starts only after the source file is in place, so the file
    // is there whenever the handheld asks for it.
    SimProcess sim;
    ASSERT_TRUE(sim.Start(simArgs)) << sim.stderr_text();
    const auto r = RunZorvan(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The reference binds to a temporary string made from the literal, whose life is extended to
    // the end of this loop pass.
    const std::string& last = c.lastLine;
    // This must stop the test on short output: the subtraction in the next line would wrap around
    // and substr would throw.
    ASSERT_GE(r.out.size(), last.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    EXPECT_EQ(sim.Stop(), 0) << sim.stderr_text();

    if (std::string(c.mode) == "$") {
      // The image is searched for in the flash, not compared with it, so the check proves that all
      // 3000 bytes stand there in one run but not at which position.
      const sim::Bytes flash = sim.Flash();
      EXPECT_NE(std::string(flash.begin(), flash.end()).find(data), std::string::npos);
    } else if (std::string(c.mode) == "#") {
      EXPECT_EQ(testenv::ReadFile(dir + "/" + name), data);
    } else {
      EXPECT_EQ(testenv::ReadFile(programDir + "/" + name), data);
    }
    // The modes share one name and one pattern. If the "#" source stayed in the program's folder,
    // the "%" check would find the right bytes there even when nothing was uploaded. After the "$"
    // case there is usually no such file, and remove then just returns false.
    std::filesystem::remove(programDir + "/" + name);
  }
}

TEST(Headless, SilentHandheldPrintsTheNoAnswerLinesAndExits4) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 4);
  // The whole output is compared, so a further line, such as a second attempt's message, would
  // fail here.
  EXPECT_EQ(r.out, NoAnswerOut("COM1"));
}

TEST(Headless, DevicePathIsUsedAsItStands) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  // The simulator's link is resolved to the device behind it, so the run gets a path that is no
  // COM name. The expected hint is built from that same path, which shows that the program reports
  // what it was given.
  const std::string device = std::filesystem::read_symlink(sim.link_path()).string();
  const auto r = RunZorvan({"--start", "--port", device});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NoAnswerOut(device.c_str()));
  // One carriage return is the whole traffic: the program probes once and sends nothing more to a
  // handheld that stays silent.
  EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D}));
}

TEST(Headless, PortFailureGoesToStandardErrorAndExits3) {
  const auto r = RunZorvan({"--start", "--port", testenv::Root() + "/missing-device"});
  EXPECT_EQ(r.status, 3);
  // The box text on standard error carries a prefix in front of the message. The transcript on
  // standard output has the same message without it, which is why the two streams are checked
  // separately.
  EXPECT_NE(r.err.find(u8"错误: 打开串口失败!"), std::string::npos) << r.err;
  // The transcript keeps what the box said, line for line.
  EXPECT_EQ(r.out, u8"打开串口失败!\n串口不存在,或其他程序正在使用该串口!\n" + testenv::Root() +
                       u8"/missing-device: 设备不存在。\n");
}

// Without a desktop session Qt would warn that XDG_RUNTIME_DIR is not set,
// on every run; standard error keeps what the operator needs.
TEST(Headless, NoRuntimeFolderWarningWithoutADesktopSession) {
  const char* old = ::getenv("XDG_RUNTIME_DIR");
  // The value is copied before the variable is unset, because the pointer from getenv may not
  // outlive that change. An empty value is treated like an unset one and is not put back.
  const std::string saved = old ? old : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto r = RunZorvan({"--start", "--port", testenv::Root() + "/missing-device"});
  if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(u8"打开串口失败!"), std::string::npos) << r.err;
}

TEST(Headless, ReadsStoredSettingsButNeverWritesThem) {
  std::error_code ec;
  // The test starts without a settings file, so the port stored below is the only setting in it.
  // The error code keeps a failed removal from throwing.
  std::filesystem::remove(RegistryFilePath(), ec);
  // COM2 stored as the chosen port, pointing at the simulator.
  SimProcess sim;
  // The link is placed under the name for COM2 instead of the simulator's default, so the run
  // reaches this handheld only if it takes its port from the settings.
  const std::string com2 = testenv::ZorvanConfigDir() + "/dosdevices/com2";
  ASSERT_TRUE(sim.Start({"--silent"}, com2)) << sim.stderr_text();
  {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
    // The stored port number counts from zero: 1 means COM2, the name expected in the output
    // below. The value is written as the four bytes of a DWORD.
    const DWORD port = 1;
    RegSetValueExA(hKey, "PORT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(hKey);
  }
  // The snapshot comes after the test's own write and before the run, so a difference at the end
  // can only have come from the run.
  const std::string before = testenv::ReadFile(RegistryFilePath());
  const auto r = RunZorvan({"--start"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NoAnswerOut("COM2"));
  EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D}));
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
}

// A port that another program holds is a port failure too.
TEST(Headless, AHeldPortExits3) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  // A share mode of 0 asks for the port exclusively. The handle has to stay open until the run has
  // ended, or the run could open the port and exit with the no-answer status 4.
  HANDLE held = CreateFileA(sim.link_path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << SerialLastError();
  const auto r = RunZorvan({"--start", "--port", "COM1"});
  CloseHandle(held);
  EXPECT_EQ(r.status, 3) << r.err;
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // transcript begins with the failure line.
  EXPECT_EQ(r.out.rfind(u8"打开串口失败!\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(u8"设备已被其他程序占用。\n"), std::string::npos) << r.out;
}

TEST(Headless, ARefusedBlockExits1) {
  const std::string programDir = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
  const std::string name = "refused-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(programDir + "/" + name, testenv::Pattern(2000, 2));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", testenv::MakeTempDir("refused"), "--name", name,
                         "--fail", "ack@1=14"}))
      << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The exact comparison shows that the exchange stops at the refusal: the file name, the error
  // and its explanation, with no success line after them.
  EXPECT_EQ(r.out, name + u8"\n校验出错(s)!\n手持机收到的数据块未通过校验(线路受干扰?): " +
                       second_lines::kRetry + "\n");
  std::filesystem::remove(programDir + "/" + name);
}

// An image named on the command line that cannot be read ends the run
// before the port is opened: the handheld never hears of it.
TEST(Headless, AnImageThatCannotBeReadExits5BeforeThePortOpens) {
  const std::string dir = testenv::MakeTempDir("unreadable");
  // The two paths fail differently: the first does not exist, the second exists but is a folder.
  for (const std::string& path : {dir + "/missing.bin", dir}) {
    SCOPED_TRACE(path);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
    const auto r = RunZorvan({"--start", "--port", "COM1", "--file", path});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    // Even the carriage return that probes for a handheld is absent, which proves that the image
    // is checked before anything is sent.
    EXPECT_TRUE(sim.Received().empty());
  }
}

// --line-log: every byte the program wrote, in order, as the handheld
// received it, each piece at least 2 ms before the program's next write, and
// the answers it read. A log that cannot be written ends the run before the
// port is opened.
TEST(Headless, TheLineLogHoldsEveryByteWrittenWithThePacing) {
  const std::string programDir = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
  const std::string dir = testenv::MakeTempDir("line-log");
  const std::string name = "line-log-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(programDir + "/" + name, testenv::Pattern(3000, 9));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", dir, "--name", name})) << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1", "--line-log", dir + "/line.log"});
  std::filesystem::remove(programDir + "/" + name);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(sim.Stop(), 0) << sim.stderr_text();

  const std::vector<sim::LogEntry> log = sim::ParseLog(testenv::ReadFile(dir + "/line.log"));
  sim::Bytes written, read;
  size_t pieces = 0;
  const sim::LogEntry* piece = nullptr;
  // Entries marked '<' are what the program read, those marked '>' what it wrote; other kinds are
  // skipped. Since reads never touch piece, the gap is measured from one write to the next even
  // when an answer lies between them.
  for (const sim::LogEntry& e : log) {
    if (e.kind == '<') read.insert(read.end(), e.bytes.begin(), e.bytes.end());
    if (e.kind != '>') continue;
    written.insert(written.end(), e.bytes.begin(), e.bytes.end());
    if (piece != nullptr) {
      EXPECT_GE(e.us - piece->us, 2000) << "the write after the piece at " << piece->us << " us";
    }
    // Only a write of exactly 16 bytes counts as a piece and starts a measurement; after a shorter
    // one the next write is not timed. The pointer stays valid because the log is not changed
    // during the loop.
    piece = e.bytes.size() == 16 ? &e : nullptr;
    pieces += piece != nullptr;
  }
  EXPECT_EQ(written, SimProcess::BytesOf(sim.Received()));
  // Two blocks of 1024 bytes in 64 pieces and their check bytes, then 952
  // bytes and the check in 60 pieces.
  EXPECT_EQ(pieces, 188u);
  EXPECT_FALSE(read.empty());

  SimProcess unheard;
  ASSERT_TRUE(unheard.Start({"--mode", "#"})) << unheard.stderr_text();
  // The folder "no" was never created, so the log file cannot be opened there.
  const auto refused = RunZorvan({"--start", "--port", "COM1", "--line-log", dir + "/no/line.log"});
  EXPECT_EQ(refused.status, 5);
  EXPECT_NE(refused.err.find(dir + "/no/line.log"), std::string::npos) << refused.err;
  EXPECT_TRUE(unheard.Received().empty());
}

// A separator at the very end adds no empty part, so "a\nb\n" gives two parts. The history checks
// count rows from the end and depend on this. Empty lines in the middle are kept, and an empty
// text gives no parts.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

using testenv::LastRecord;

TEST(HeadlessHistory, SuccessAndFailureAreRecordedAndPrinted) {
  const std::string dir = testenv::MakeTempDir("history");
  const std::string image = testenv::Pattern(20000, 4);
  testenv::WriteFile(dir + "/fw.bin", image);
  testenv::WriteFile(dir + "/fw.nm", "0005000c T _start\n");
  std::vector<std::string> runIds;
  {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
    const auto run =
        RunZorvan({"--start", "--port", "COM1", "--file", dir + "/fw.bin", "--events", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    // LastRecord must be read before the next run adds its own record. The identifiers are
    // collected in the order of the runs and compared with the printed history at the end.
    const RunRecord record = LastRecord();
    EXPECT_TRUE(IsUuid(record.runId)) << record.runId;
    // The end event names the record.
    EXPECT_NE(run.out.find("\"run_id\":\"" + record.runId + "\""), std::string::npos) << run.out;
    EXPECT_EQ(record.port, "COM1");
    EXPECT_EQ(record.device, SimProcess::DefaultLink());
    EXPECT_EQ(record.cradle, "") << "no cradle";
    EXPECT_EQ(record.procedure, "code download");
    EXPECT_EQ(record.imagePath, dir + "/fw.bin");
    // The image the handheld received: its SHA-256 and size.
    EXPECT_EQ(record.imageSha256, Sha256Hex(image.data(), image.size()));
    EXPECT_EQ(record.imageBytes, 20000);
    // The count covers whole blocks, not the image's own length: 20000 bytes do not fit in one
    // block of 16384, so two are sent and 32768 exceeds imageBytes.
    EXPECT_EQ(record.bytesDone, 32768) << "two blocks of 16 KiB";
    EXPECT_GT(record.seconds, 2.0) << "two commit pauses of 1 s";
    EXPECT_GE(record.endedMs - record.startedMs, 2000);
    EXPECT_EQ(record.outcome, "succeeded");
    EXPECT_EQ(record.text, u8"代码下载成功!");
    EXPECT_EQ(record.host, HostName());
    EXPECT_EQ(record.user, UserName());
    EXPECT_EQ(record.programVersion, ZORVAN_VERSION);
    runIds.push_back(record.runId);
  }
  {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "$", "--fail", "erase"})) << sim.stderr_text();
    ASSERT_EQ(RunZorvan({"--start", "--port", "COM1", "--file", dir + "/fw.bin"}).status, 1);
    const RunRecord record = LastRecord();
    EXPECT_EQ(record.procedure, "code download");
    EXPECT_EQ(record.outcome, "failed");
    EXPECT_EQ(record.step, "erase");
    EXPECT_EQ(record.bytesDone, 0);
    EXPECT_EQ(record.text, u8"通讯出错(80)");
    // Read whole before the erase that failed.
    EXPECT_EQ(record.imageSha256, Sha256Hex(image.data(), image.size()));
    runIds.push_back(record.runId);
  }
  ASSERT_EQ(RunZorvan({"--start", "--port", testenv::Root() + "/none"}).status, 3);
  const RunRecord record = LastRecord();
  // The port never opened, so no handheld could ask for a procedure and the field stays empty. An
  // image size of -1 marks that there was no image, which 0 could not tell from an empty file.
  EXPECT_EQ(record.procedure, "");
  EXPECT_EQ(record.outcome, "port-failed");
  EXPECT_EQ(record.step, "open");
  EXPECT_EQ(record.imageSha256, "");
  EXPECT_EQ(record.imageBytes, -1);
  // The box's lines as shown, the device and the reason last.
  EXPECT_EQ(record.text, u8"打开串口失败!\n串口不存在,或其他程序正在使用该串口!\n" +
                             testenv::Root() + u8"/none: 设备不存在。");
  runIds.push_back(record.runId);

  // The table, newest last: these three end it.
  const auto table = RunZorvan({"--history"});
  EXPECT_EQ(table.status, 0) << table.err;
  const std::vector<std::string> lines = Split(table.out, '\n');
  // The heading and three rows make four lines. The check also guards the pointer below, which
  // would otherwise point before the start of the vector.
  ASSERT_GE(lines.size(), 4u) << table.out;
  EXPECT_EQ(lines[0].rfind(u8"开始时间", 0), 0u) << lines[0];
  const std::string* last = &lines[lines.size() - 3];
  // The third row's pattern leaves out the port, which is a long path there, and starts at the
  // dash for the missing procedure. Its message shows a blank where the record has a line feed, so
  // that each run stays on one line.
  const std::vector<std::pair<const char*, std::string>> shown = {
      {u8"COM1          代码下载       成功         -               32768", u8"代码下载成功!"},
      {u8"COM1          代码下载       失败         erase               0", u8"通讯出错(80)"},
      {u8"-              串口失败     open                0", u8"打开串口失败! 串口不存在"}};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(last[i].find(shown[i].first), std::string::npos) << last[i];
    EXPECT_NE(last[i].find(shown[i].second), std::string::npos) << last[i];
  }
  // Every column as JSON Lines, the same three last.
  const auto json = RunZorvan({"--history", "--json"});
  const std::vector<std::string> objects = Split(json.out, '\n');
  ASSERT_GE(objects.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto object = nlohmann::json::parse(objects[objects.size() - 3 + i]);
    // The object at size - 3 + i belongs to the i-th run above, so equal identifiers prove both
    // the order and that nothing was recorded after them.
    EXPECT_EQ(object["run_id"], runIds[i]);
    EXPECT_EQ(object["host"], HostName());
    EXPECT_TRUE(object["sent_at"].is_null()) << "no server named";
  }
  // The last object is the run whose port failed; it had no image, and the path is printed as
  // null, not as an empty string.
  EXPECT_EQ(nlohmann::json::parse(objects.back())["image_path"], nullptr);
  EXPECT_EQ(nlohmann::json::parse(objects[objects.size() - 3])["bytes_done"], 32768);
}

TEST(HeadlessHistory, AnExchangeInTheWindowIsRecordedToo) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const dlgtest::Exchange ex = dlgtest::PressStart([](CTransferDlg&) {});
  const RunRecord record = LastRecord();
  EXPECT_EQ(record.port, "COM1");
  EXPECT_EQ(record.procedure, "");
  EXPECT_EQ(record.outcome, "no-answer");
  // The record keeps only the message itself, without the hint line that follows it on standard
  // output.
  EXPECT_EQ(record.text, u8"手持机无应答!");
}

// A run database that cannot be written (a folder in its place) is
// reported once and the transfer goes on to its end.
TEST(HeadlessHistory, AnUnwritableRecordNeverStopsATransfer) {
  const std::string database = RunDatabase::DefaultPath();
  const std::string moved = database + ".aside";
  std::error_code ec;
  // The existing history is moved aside so that it can be put back. The error code lets the test
  // go on when there is no database yet, as when it runs alone.
  std::filesystem::rename(database, moved, ec);
  std::filesystem::create_directories(database);
  const std::string programDir = std::filesystem::path(ZORVAN_BINARY).parent_path().string();
  const std::string name = "nohistory-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(programDir + "/" + name, testenv::Pattern(3000, 6));
  SimProcess sim;
  ASSERT_TRUE(
      sim.Start({"--mode", "#", "--folder", testenv::MakeTempDir("nohistory"), "--name", name}))
      << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1", "--quiet"});
  // The folder has to go first, because a file cannot be renamed over a folder. Both steps come
  // before the checks, so a failed expectation does not leave the history displaced.
  std::filesystem::remove_all(database);
  std::filesystem::rename(moved, database, ec);
  std::filesystem::remove(programDir + "/" + name);
  EXPECT_EQ(r.status, 0) << r.err;
  // The transcript is the same as for a run whose record was written; the warning appears on
  // standard error only.
  EXPECT_EQ(r.out, name + u8"\n数据文件下载成功\n");
  const std::string warning = u8"zorvan: 无法写入这次传送的记录(" + database;
  const size_t at = r.err.find(warning);
  EXPECT_NE(at, std::string::npos) << r.err;
  // The second search starts one byte after the first hit, so it finds only a repetition. If there
  // was no first hit, at + 1 wraps to 0 and the search covers the whole text again without finding
  // anything.
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said once";
}

}  // namespace

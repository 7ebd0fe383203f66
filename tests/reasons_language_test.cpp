// The reasons the lower rooms give in English (the network and serial
// ports, files, the run database and the line's server, the data folder,
// an interrupted exchange) shown in a Chinese run: each, made by the real
// call where one can be made, comes out with no English sentence, the
// names, paths and numbers in it aside; in an English run it stays as
// written.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/datadir.h"
#include "app/interrupted.h"
#include "link/port_report.h"
#include "platform/codepage.h"
#include "platform/digest.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/net_port.h"
#include "platform/serial.h"
#include "records/line_server.h"
#include "records/run_database.h"
#include "records/run_records.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/test_env.h"

namespace {

using netport::NetPort;

// Sets the program's language for one scope, and puts Chinese back after it.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(Language language) { SetProgramLanguage(language); }
  ~ScopedLanguage() { SetProgramLanguage(Language::kChinese); }
};

// Two words of letters in a row ("not found", "Permission denied"), once
// the names are taken out: URLs, paths, host names, options and the like,
// which hold characters that no sentence's word holds (a colon that ends a
// word is a sentence's).
std::string EnglishSentenceIn(const std::string& text) {
  static const std::regex name(R"([^\s(),;'"]*[/:.@=_\[\]~][^\s(),;'"]+|--[A-Za-z-]+)");
  static const std::regex words(R"([A-Za-z]{2,}[ ,;:']+[A-Za-z]{2,})");
  const std::string bare = std::regex_replace(text, name, " ");
  std::smatch found;
  return std::regex_search(bare, found, words) ? found.str() : std::string();
}

// A server on the loopback that takes one connection, sends its greeting
// and keeps the connection until the other side closes it.
class GreetingServer {
 public:
  explicit GreetingServer(std::string greeting) {
    m_fd = testenv::ListenOnLoopback(1, &m_port);
    m_thread = std::thread([this, greeting] {
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0) return;
      send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      char chunk[256];
      while (recv(c, chunk, sizeof chunk, 0) > 0) {
      }
      close(c);
    });
  }
  ~GreetingServer() {
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    close(m_fd);
  }
  std::string Url(const char* scheme) const {
    return std::string(scheme) + "127.0.0.1:" + std::to_string(m_port);
  }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
  std::thread m_thread;
};

std::string NetReason(const std::string& url) {
  NetPort port;
  EXPECT_FALSE(port.Open(url, 500)) << url;
  return port.message();
}

// The open-failure box's last line for a port, as the window shows it.
std::string OpenFailureLine(const std::string& name) {
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return GbkToUtf8(OpenFailureDetail(name.c_str(), SerialLastErrno()).str());
}

std::string FileReason(const std::string& path, UINT mode) {
  CFile file;
  EXPECT_FALSE(file.Open(path.c_str(), mode) && file.Write("x", 1) && file.Flush()) << path;
  return path + ": " + file.LastError();
}

// The C library in English, as it speaks where the Chinese locale is not
// installed (the test programs ask for it through LANGUAGE): its texts are
// then the catalogue's to show.
class ReasonsShown : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_messages = std::setlocale(LC_MESSAGES, nullptr);
    std::setlocale(LC_MESSAGES, "C");
  }
  static void TearDownTestSuite() { std::setlocale(LC_MESSAGES, s_messages.c_str()); }

 private:
  static std::string s_messages;
};
std::string ReasonsShown::s_messages;

struct Case {
  const char* what;
  std::function<std::string()> reason;
  const char* chinese;  // a piece the Chinese text must hold
};

void ExpectShownInOneLanguage(const std::vector<Case>& cases) {
  ASSERT_EQ(ProgramLanguage(), Language::kChinese);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = c.reason();
    ASSERT_FALSE(written.empty());
    const std::string chinese = ShownText(written);
    EXPECT_EQ(EnglishSentenceIn(chinese), "") << written << "\n  shown as " << chinese;
    EXPECT_NE(chinese.find(c.chinese), std::string::npos) << chinese;
    ScopedLanguage english(Language::kEnglish);
    EXPECT_EQ(ShownText(written), written);
  }
}

TEST_F(ReasonsShown, TheNetworkAndSerialPortsReasonsInChinese) {
  const std::string refused = "socket://127.0.0.1:" + std::to_string(testenv::FreeLoopbackPort());
  GreetingServer telnet("\xff\xfb\x2c");  // IAC WILL COM-PORT-OPTION
  GreetingServer raw("login: ");
  const std::vector<Case> cases = {
      {"refused", [&] { return NetReason(refused); }, u8"连接被拒绝(该端口上没有服务)"},
      {"refused, as the open-failure box ends", [&] { return OpenFailureLine(refused); },
       u8"连接被拒绝"},
      {"a host that does not resolve",
       [] { return NetReason("rfc2217://no-such-host.invalid:4001"); }, u8"找不到主机"},
      {"a host that does not resolve, in the box",
       [] { return OpenFailureLine("socket://no-such-host.invalid:4001"); }, u8"找不到主机"},
      {"no port in the URL", [] { return NetReason("rfc2217://127.0.0.1"); }, u8"缺少 ':端口'"},
      {"not an IPv6 address", [] { return NetReason("socket://[12:zz]:7"); }, u8"不是 IPv6 地址"},
      {"a port out of range", [] { return NetReason("socket://host:70000"); }, "65535"},
      {"socket:// meets Telnet talk", [&] { return NetReason(telnet.Url("socket://")); },
       u8"RFC 2217 端口, 应写作 rfc2217://"},
      {"rfc2217:// meets a raw port", [&] { return NetReason(raw.Url("rfc2217://")); },
       u8"原始 TCP 端口, 应写作 socket://"},
  };
  ExpectShownInOneLanguage(cases);
}

TEST_F(ReasonsShown, FileReasonsInChinese) {
  const std::string dir = testenv::MakeTempDir("reasons");
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Case> cases = {
      {"a missing folder",
       [&] { return FileReason(dir + "/missing/file.txt", CFile::modeWrite | CFile::modeCreate); },
       u8"没有那个文件或目录"},
      {"a full disk", [] { return FileReason("/dev/full", CFile::modeWrite); }, u8"磁盘上没有剩余空间"},
      {"a FIFO", [&] { return FileReason(fifo, CFile::modeRead); }, u8"不是普通文件"},
      {"an image that cannot be read",
       [&] {
         std::string hex, error;
         long long bytes = 0;
         EXPECT_FALSE(Sha256File(CString((dir + "/no.bin").c_str()), &hex, &bytes, &error));
         return error;
       },
       u8"没有那个文件或目录"},
  };
  ExpectShownInOneLanguage(cases);

  // A store that failed for a reason of the system's: the upload's second
  // line holds it, and it is shown in Chinese there too.
  const std::string stored = std::string(u8"写入没有完成(") + std::strerror(EIO) +
                             u8"), 原有文件保持不变: 请检查数据文件夹所在的磁盘, "
                             u8"再将手持机重新置于传送界面, 然后按启动。\r\n";
  EXPECT_EQ(EnglishSentenceIn(ShownText(stored)), "") << ShownText(stored);
  EXPECT_NE(ShownText(stored).find(u8"(输入/输出错误)"), std::string::npos) << ShownText(stored);
}

TEST_F(ReasonsShown, TheRecordsReasonsInChinese) {
  const std::string dir = testenv::MakeTempDir("records-reasons");
  testenv::WriteFile(dir + "/plain", "not a folder");
  testenv::WriteFile(dir + "/junk.db", std::string(4096, 'x'));
  const auto openAt = [](const std::string& path) {
    RunDatabase db;
    std::string error;
    EXPECT_FALSE(db.Open(path, "h", "u", &error));
    return error;
  };
  const auto uriWhy = [](const std::string& uri) {
    std::string why;
    EXPECT_FALSE(CheckServerUri(uri, &why));
    return why;
  };
  const std::vector<Case> cases = {
      {"a folder that cannot be made", [&] { return openAt(dir + "/plain/runs.db"); }, u8"不是目录"},
      {"a file that is no database", [&] { return openAt(dir + "/junk.db"); }, u8"不是数据库"},
      {"a record that cannot be written",
       [&] {
         RecordsConfig config;
         config.databasePath = dir + "/plain/runs.db";
         RunRecords records(config);
         std::string error;
         EXPECT_FALSE(records.Write(RunRecord(), &error));
         return error;
       },
       u8"不是目录"},
      {"--push without a server",
       [&] {
         RecordsConfig config;
         config.databasePath = dir + "/push.db";
         return RunRecords(config).Push().error;
       },
       u8"没有指定产线服务器"},
      {"not a connection URI", [&] { return uriWhy("mysql://db/line"); }, u8"不是连接 URI"},
      {"a password in the URI", [&] { return uriWhy("postgresql://u:secret@db/line"); },
       u8"URI 中带有密码"},
      {"the recorder's own line",
       [&] {
         RecordsConfig config;
         config.databasePath = dir + "/own.db";
         config.serverUri = "mysql://db/line";
         CheckServerUri(config.serverUri, &config.serverProblem);
         RunRecords records(config);
         // Printed in the run's language: English here, read back as written.
         ScopedLanguage english(Language::kEnglish);
         testing::internal::CaptureStderr();
         records.SendPending();
         std::string line = testing::internal::GetCapturedStderr();
         if (!line.empty() && line.back() == '\n') line.pop_back();
         return line;
       },
       u8"记录保留在这台电脑上"},
  };
  ExpectShownInOneLanguage(cases);

  // The recorder prints its line in Chinese in a Chinese run.
  RecordsConfig config;
  config.databasePath = dir + "/own.db";
  config.serverUri = "mysql://db/line";
  CheckServerUri(config.serverUri, &config.serverProblem);
  RunRecords records(config);
  testing::internal::CaptureStderr();
  records.SendPending();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind(u8"zorvan: 不是连接 URI", 0), 0u) << printed;
  EXPECT_EQ(EnglishSentenceIn(printed), "") << printed;
}

TEST_F(ReasonsShown, TheDataFolderAndTheStopInChinese) {
  const std::string dir = testenv::MakeTempDir("data-line");
  const std::vector<Case> cases = {
      {"a data folder given that does not exist",
       [&] { return DataDirLine({dir + "/none", DataDirSource::kCommandLine}); },
       u8"数据文件夹: "},
      {"the data folder of the setting",
       [&] { return DataDirLine({dir, DataDirSource::kSetting}); }, u8"DATADIR 设置"},
      {"the data folder of an installed program",
       [&] { return DataDirLine({dir, DataDirSource::kUserData}); }, u8"已安装程序的用户文件夹"},
  };
  ExpectShownInOneLanguage(cases);

  // The stop's and the signal's words; where the exchange stood is the
  // progress's own text, shown by its entries.
  const std::string stopped = EndInterruptedExchange(nullptr, kInterruptStop);
  const std::string signalled = EndInterruptedExchange(nullptr, SIGINT);
  EXPECT_EQ(ShownText(stopped).rfind(u8"操作员已停止: ", 0), 0u) << ShownText(stopped);
  EXPECT_EQ(ShownText(signalled).rfind(u8"已被 SIGINT 中断 ", 0), 0u) << ShownText(signalled);
  ScopedLanguage english(Language::kEnglish);
  EXPECT_EQ(ShownText(stopped), stopped);
  EXPECT_EQ(ShownText(signalled), signalled);
}

// Every C library text the entries name is the one this C library writes,
// and each is shown in Chinese alone and after a name.
TEST_F(ReasonsShown, TheCLibrarysTextsInChinese) {
  const int errnos[] = {EPERM,   ENOENT,       EIO,          ENXIO,        EACCES,     EBUSY,
                        EEXIST,  ENOTDIR,      EISDIR,       EINVAL,       EMFILE,     ENFILE,
                        ENOTTY,  EFBIG,        ENOSPC,       EROFS,        ELOOP,      ENODEV,
                        ENAMETOOLONG, EDQUOT,  ECONNREFUSED, ETIMEDOUT,    EHOSTUNREACH,
                        ENETUNREACH,  ENETDOWN, EHOSTDOWN,   ECONNRESET,   ECONNABORTED,
                        EPIPE,   ENOMEM,       EAGAIN,       EOVERFLOW,    ENOBUFS,    EBADF,
                        EADDRNOTAVAIL, EAFNOSUPPORT, EINTR,  ESTALE,       ETXTBSY};
  const int lookups[] = {EAI_NONAME,  EAI_AGAIN,    EAI_FAIL,     EAI_NODATA,
                         EAI_FAMILY,  EAI_SOCKTYPE, EAI_SERVICE,  EAI_MEMORY,
                         EAI_SYSTEM,  EAI_ADDRFAMILY, EAI_CANCELED, EAI_INPROGRESS, EAI_INTR};
  std::vector<std::string> texts;
  for (int e : errnos) texts.push_back(std::strerror(e));
  for (int e : lookups) texts.push_back(gai_strerror(e));
  for (const std::string& text : texts) {
    for (const std::string& written : {text, "/dev/ttyUSB0: " + text}) {
      const std::string chinese = ShownText(written);
      EXPECT_EQ(EnglishSentenceIn(chinese), "") << written << " shown as " << chinese;
      EXPECT_NE(chinese, written);
      ScopedLanguage english(Language::kEnglish);
      EXPECT_EQ(ShownText(written), written);
    }
  }
}

}  // namespace

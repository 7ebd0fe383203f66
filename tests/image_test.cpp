// The firmware image as a run without a window is given it: exactly the
// one its command line names (a station never falls back on the path
// stored for the window), proved by the SHA-256 taken when it was chosen
// before the first byte of each download, refused with nothing sent when
// it is no longer that image.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/registry.h"
#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using Json = nlohmann::ordered_json;
using testenv::SimProcess;
using testenv::ZorvanChild;

constexpr char kGrace[] = "250";

std::string Sha256Of(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

std::string Received(const SimProcess& sim) {
  const sim::Bytes bytes = SimProcess::BytesOf(sim.Received());
  return std::string(bytes.begin(), bytes.end());
}

bool FlashHolds(const SimProcess& sim, const std::string& image) {
  const sim::Bytes flash = sim.Flash();
  return std::string(flash.begin(), flash.end()).find(image) != std::string::npos;
}

// The window's stored image (FILENAME) is a good one, so that a station
// that fell back on it would load firmware nobody gave it.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("image");
    m_image = testenv::Pattern(20000, 41);
    testenv::WriteFile(m_dir + "/fw.bin", m_image);
    testenv::WriteFile(m_dir + "/fw.nm", "0003f0c8 T _start\n");
    m_stored = testenv::Pattern(20000, 42);
    testenv::WriteFile(m_dir + "/stored.bin", m_stored);
    testenv::WriteFile(m_dir + "/stored.nm", "0003f0c8 T _start\n");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
    const std::string stored = m_dir + "/stored.bin";
    RegSetValueExA(hKey, "FILENAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                   static_cast<DWORD>(stored.size()) + 1);
    RegCloseKey(hKey);
    m_hands = std::make_unique<testenv::Handhelds>(m_dir);
  }

  std::string m_dir;
  std::string m_image;
  std::string m_stored;
  std::unique_ptr<testenv::Handhelds> m_hands;
};

// ---- Only the image the command line names -----------------------------

struct NoImageCase {
  const char* name;
  std::vector<std::string> args;  // after --start, --grace and the ports
  int ports;
  int status;  // the run's exit status
};

void PrintTo(const NoImageCase& c, std::ostream* os) { *os << c.name; }

class NoImage : public ImageTest, public ::testing::WithParamInterface<NoImageCase> {};

TEST_P(NoImage, AFirmwareRequestIsRefusedAtOnceAndNothingIsSent) {
  const NoImageCase& c = GetParam();
  std::vector<std::string> args = {"--start", "--grace", kGrace};
  args.insert(args.end(), c.args.begin(), c.args.end());
  for (int n = 1; n <= c.ports; ++n) {
    m_hands->Start(n, {"--mode", "$"});
    args.insert(args.end(), {"--port", "COM" + std::to_string(n)});
  }
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(args));
  // Each station has had its exchange: one end event each.
  ASSERT_TRUE(zorvan.WaitUntil([&]() {
    return testenv::Events(zorvan.out(), "end").size() >= static_cast<size_t>(c.ports) ||
           !zorvan.Running();
  })) << zorvan.out()
      << zorvan.err();
  // A serving station ends with a signal; the others end by themselves.
  if (c.status == 130) zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), c.status) << zorvan.err();

  for (int n = 1; n <= c.ports; ++n) {
    SCOPED_TRACE(n);
    const SimProcess& sim = *m_hands->sims[n - 1];
    // The probe and nothing after its answer: no erase, no block.
    EXPECT_EQ(Received(sim), std::string(Received(sim).size(), '\r'));
    EXPECT_FALSE(FlashHolds(sim, m_stored));
    const std::vector<Json> ends = testenv::Events(zorvan.out(), "end", "COM" + std::to_string(n));
    ASSERT_FALSE(ends.empty()) << zorvan.out();
    EXPECT_EQ(ends[0]["outcome"], "failed") << ends[0].dump();
    EXPECT_EQ(ends[0]["step"], "image") << ends[0].dump();
    EXPECT_EQ(ends[0]["image_sha256"], nullptr) << ends[0].dump();
    // The message says to choose an image.
    EXPECT_NE(ends[0].value("text", "").find(u8"文件框为空"), std::string::npos) << ends[0].dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoImage,
    ::testing::Values(NoImageCase{"no_file", {"--no-file", "--events"}, 1, 1},
                      NoImageCase{"serving", {"--serve", "--events"}, 1, 130},
                      NoImageCase{"several_ports", {"--events"}, 2, 1}),
    [](const ::testing::TestParamInfo<NoImageCase>& info) { return std::string(info.param.name); });

TEST_F(ImageTest, OneExchangeWithoutFileTakesTheStoredImageAsStartWould) {
  m_hands->Start(1, {"--once", "--mode", "$"});
  const testenv::ProcessResult r = testenv::RunZorvan({"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(m_hands->sims[0]->WaitExit());
  EXPECT_TRUE(FlashHolds(*m_hands->sims[0], m_stored));
}

// ---- Proved before each download ---------------------------------------

TEST_F(ImageTest, AServingStationRefusesAnImageChangedSinceItWasChosen) {
  // The handheld comes back 1.5 s after each exchange.
  m_hands->Start(1, {"--mode", "$", "--away", "1500"});
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--serve", "--events", "--grace", kGrace,
                            "--probe-interval", "200", "--port", "COM1", "--file",
                            m_dir + "/fw.bin"}));
  ASSERT_TRUE(zorvan.WaitUntil([&]() { return testenv::Events(zorvan.out(), "end").size() >= 1; }))
      << zorvan.out() << zorvan.err();
  // Chosen as it was: loaded, with its identity.
  const Json first = testenv::Events(zorvan.out(), "end")[0];
  EXPECT_EQ(first["outcome"], "succeeded") << first.dump();
  EXPECT_EQ(first["image_sha256"], Sha256Of(m_image));
  EXPECT_EQ(first["image_bytes"], 20000);
  EXPECT_TRUE(FlashHolds(*m_hands->sims[0], m_image));
  EXPECT_NE(zorvan.err().find(u8"zorvan: 映像: " + m_dir + u8"/fw.bin, 20000 字节, SHA-256 " +
                              Sha256Of(m_image)),
            std::string::npos)
      << zorvan.err();

  // Replaced on disk, same size, while the handheld is away.
  const std::string other = testenv::Pattern(20000, 43);
  testenv::WriteFile(m_dir + "/fw.bin", other);
  const size_t before = Received(*m_hands->sims[0]).size();
  // Refused each time the handheld asks, until the command starts anew.
  ASSERT_TRUE(zorvan.WaitUntil([&]() { return testenv::Events(zorvan.out(), "end").size() >= 3; }))
      << zorvan.out() << zorvan.err();
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), false, true), "") << zorvan.out();
  const std::vector<Json> ends = testenv::Events(zorvan.out(), "end");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(ends[i]["outcome"], "failed") << ends[i].dump();
    EXPECT_EQ(ends[i]["step"], "image-changed") << ends[i].dump();
    EXPECT_EQ(ends[i]["exit"], 5) << ends[i].dump();
    // What the download found, and the text names both.
    EXPECT_EQ(ends[i]["image_sha256"], Sha256Of(other)) << ends[i].dump();
    const std::string text = ends[i].value("text", "");
    EXPECT_NE(text.find(ShortSha256(Sha256Of(m_image))), std::string::npos) << text;
    EXPECT_NE(text.find(ShortSha256(Sha256Of(other))), std::string::npos) << text;
  }
  // Nothing but probes went to the handheld since, and its flash holds the
  // image that was chosen.
  const std::string since = Received(*m_hands->sims[0]).substr(before);
  EXPECT_EQ(since, std::string(since.size(), '\r'));
  EXPECT_TRUE(FlashHolds(*m_hands->sims[0], m_image));
  EXPECT_NE(zorvan.err().find(u8"zorvan: 共服务 3 台手持机: 完成 1, 失败 2"), std::string::npos)
      << zorvan.err();
}

TEST_F(ImageTest, OneRunRefusesAnImageThatIsNotTheOneGiven) {
  m_hands->Start(1, {"--mode", "$"});
  const std::string given = Sha256Of(testenv::Pattern(20000, 44));
  const testenv::ProcessResult r =
      testenv::RunZorvan({"--start", "--grace", kGrace, "--port", "COM1", "--file",
                          m_dir + "/fw.bin", "--image-sha256", given});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find(u8"zorvan: 映像已不是选定时的那个(SHA-256 " + given + ")"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(u8"映像文件在选定后已改动"), std::string::npos) << r.err;
  EXPECT_EQ(Received(*m_hands->sims[0]), "\r");
  EXPECT_FALSE(FlashHolds(*m_hands->sims[0], m_image));
}

}  // namespace

// Cradles: the label of each kind of /dev/serial/by-path entry, the home
// controller read from sysfs, the folder read and watched as cradles come
// and go (the folder itself included), ports named by label; stations that
// follow a folder of links to simulated handhelds (two there, a third
// coming, one going and coming back), with the labels in the events and the
// history; the cradles in --list-ports; and the check of this PC and its
// ports, judged from facts and run against a port that the user may not
// open and one that another process holds.
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/doctor.h"
#include "cli/port_list.h"
#include "platform/cradle_watch.h"
#include "platform/cradles.h"
#include "platform/port_names.h"
#include "tests/support/cradle_folder.h"
#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/pty.h"
#include "tests/support/sim_process.h"
#include "tests/support/records_check.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Bound for a change to be seen or a station to act, ms.
constexpr int kBoundMs = 60000;
// Answer grace and probe interval passed to the stations, ms.
constexpr char kGrace[] = "250";
constexpr char kIntervalMs[] = "300";

using testenv::CradleEntry;

using testenv::Lines;

// The events of the stream of one kind ("end", "cradle") that carry port.
std::vector<std::string> EventsOf(const std::string& stream, const std::string& kind,
                                  const std::string& port) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(stream)) {
    if (line.rfind("{\"event\":\"" + kind + "\"", 0) == 0 &&
        line.find("\"port\":\"" + port + "\"") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// The index of the first line of stream at or after from that holds text;
// the number of lines when none does.
size_t LineWith(const std::string& stream, const std::string& text, size_t from = 0) {
  const std::vector<std::string> lines = Lines(stream);
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return lines.size();
}

// ---- Labels ---------------------------------------------------------------

TEST(CradleLabel, EachKindOfEntryGetsItsShortName) {
  struct Case {
    const char* entry;
    const char* home;
    const char* label;
  };
  const Case cases[] = {
      // A USB serial adapter on the home controller, root port 1 to hubs.
      {"pci-0000:00:14.0-usb-0:1:1.0-port0", "0000:00:14.0", "usb-1"},
      {"pci-0000:00:14.0-usb-0:1.2.3:1.0-port0", "0000:00:14.0", "usb-1.2.3"},
      {"pci-0000:00:14.0-usb-0:1.2.3:1.0-port0", "", "usb-1.2.3"},
      // CDC-ACM: no driver's port in the name.
      {"pci-0000:00:14.0-usb-0:1.4:1.0", "0000:00:14.0", "usb-1.4"},
      // A four-port chip's interfaces; one interface with several ports.
      {"pci-0000:00:14.0-usb-0:1.2.3:1.2-port0", "0000:00:14.0", "usb-1.2.3-if2"},
      {"pci-0000:00:14.0-usb-0:1.2.3:1.0-port1", "0000:00:14.0", "usb-1.2.3-port1"},
      {"pci-0000:00:14.0-usb-0:1.2.3:1.1-port3", "0000:00:14.0", "usb-1.2.3-if1-port3"},
      // The configuration and the USB revision are no part of the socket.
      {"pci-0000:00:14.0-usb-0:1.2.3:2.0-port0", "0000:00:14.0", "usb-1.2.3"},
      {"pci-0000:00:14.0-usbv2-0:1.2.3:1.0-port0", "0000:00:14.0", "usb-1.2.3"},
      // Another controller carries its address, the first domain left out.
      {"pci-0000:03:00.0-usb-0:1.2:1.0-port0", "0000:00:14.0", "usb-03:00.0-1.2"},
      {"pci-0001:03:00.0-usb-0:1.2:1.0-port0", "0000:00:14.0", "usb-0001:03:00.0-1.2"},
      // A controller behind a platform device: its last component counts.
      {"platform-fd500000.pcie-pci-0000:01:00.0-usb-0:1.3:1.0-port0", "0000:01:00.0", "usb-1.3"},
      {"platform-fd500000.pcie-pci-0000:01:00.0-usb-0:1.3:1.0-port0", "0000:00:14.0",
       "usb-01:00.0-1.3"},
      {"platform-xhci-hcd.0.auto-usb-0:1.1:1.0-port0", "xhci-hcd.0.auto", "usb-1.1"},
      {"platform-xhci-hcd.0.auto-usb-0:1.1:1.0-port0", "0000:00:14.0", "usb-xhci-hcd.0.auto-1.1"},
      // No USB position: the entry's own name.
      {"pci-0000:00:16.3", "0000:00:14.0", "pci-0000:00:16.3"},
      {"platform-serial8250:0", "", "platform-serial8250:0"},
      {"pci-0000:00:14.0-usb-0:1.x:1.0-port0", "", "pci-0000:00:14.0-usb-0:1.x:1.0-port0"},
      // A controller part that names no controller: the whole part as tag.
      {"pci-0000:-usb-0:1.4:1.0", "0000:00:14.0", "usb-pci-0000:-1.4"},
      {"pci--usb-0:1:1.0-port0", "0000:00:14.0", "usb-pci--1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CradleLabel(c.entry, c.home), c.label) << c.entry << " home " << c.home;
    // Every USB label has the form --port takes while it is unplugged.
    EXPECT_EQ(IsCradleLabelForm(c.label), std::string(c.label).rfind("usb-", 0) == 0) << c.label;
  }
  for (const char* name : {"usb-", "usb-1.", "usb-.1", "usb-1..2", "usb-1-if", "usb-1-portx",
                           "usb-x", "USB-1.2", "usb1.2", "COM1", "/dev/ttyUSB0"}) {
    EXPECT_FALSE(IsCradleLabelForm(name)) << name;
  }
}

TEST(CradleLabel, TheHomeControllerIsTheLowestBussOwn) {
  const std::string sys = testenv::MakeTempDir("sysfs");
  EXPECT_EQ(HomeUsbController(sys), "");
  const auto bus = [&](const std::string& name, const std::string& parent) {
    const std::string device = sys + "/devices/" + parent + "/" + name;
    fs::create_directories(device);
    fs::create_directories(sys + "/bus/usb/devices");
    fs::create_symlink(device, sys + "/bus/usb/devices/" + name);
  };
  bus("usb3", "pci0000:00/0000:00:1d.0");
  EXPECT_EQ(HomeUsbController(sys), "0000:00:1d.0");
  // xHCI's two buses hang from one controller; a card's comes later.
  bus("usb1", "pci0000:00/0000:00:14.0");
  bus("usb2", "pci0000:00/0000:00:14.0");
  bus("usb10", "pci0000:00/0000:00:1c.0/0000:03:00.0");
  fs::create_directories(sys + "/bus/usb/devices/1-1");  // a device, no bus
  EXPECT_EQ(HomeUsbController(sys), "0000:00:14.0");
}

// ---- The folder, read and watched -------------------------------------------

class CradleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cradles = std::make_unique<testenv::CradleFolder>();
    m_root = m_cradles->root();
    m_dir = m_cradles->dir();
  }

  void Link(const std::string& name, const std::string& target) { m_cradles->Link(name, target); }

  std::unique_ptr<testenv::CradleFolder> m_cradles;
  std::string m_root;
  std::string m_dir;
};

TEST_F(CradleFolder, IsReadInLabelOrderOneCradleASocket) {
  testpty::Pty a;
  testpty::Pty b;
  ASSERT_TRUE(a.Ok() && b.Ok());
  Link(CradleEntry("1.10"), a.SlavePath());
  Link(CradleEntry("1.2"), b.SlavePath());
  // Newer udev names a socket twice, once with the USB revision.
  Link("pci-0000:00:14.0-usbv2-0:1.2:1.0-port0", b.SlavePath());
  Link(".#udev-temporary", a.SlavePath());
  Link(CradleEntry("1.3"), m_root + "/gone");
  const std::vector<Cradle> cradles = PresentCradles();
  ASSERT_EQ(cradles.size(), 3u);
  EXPECT_EQ(cradles[0].label, "usb-1.2");
  EXPECT_EQ(cradles[0].entry, m_dir + "/" + CradleEntry("1.2"));
  EXPECT_EQ(cradles[0].device, b.SlavePath());
  EXPECT_EQ(cradles[1].label, "usb-1.3");
  EXPECT_EQ(cradles[1].device, "");
  EXPECT_EQ(cradles[2].label, "usb-1.10");

  // Ports named by label: the entry while it is there, a path that is not
  // while it is not.
  EXPECT_EQ(ResolvePortName("usb-1.2"), m_dir + "/" + CradleEntry("1.2"));
  EXPECT_FALSE(PortDeviceMissing("usb-1.2"));
  EXPECT_EQ(ResolvePortName("usb-1.9"), m_dir + "/usb-1.9");
  EXPECT_TRUE(PortDeviceMissing("usb-1.9"));
  EXPECT_EQ(ResolvePortName("usb-1.2-bogus"), "");
  EXPECT_EQ(PortDeviceText("usb-1.2"), m_dir + "/" + CradleEntry("1.2") + " -> " + b.SlavePath());
  // The cradle of a port, whatever names it.
  const std::string com2 = testenv::ZorvanConfigDir() + "/dosdevices/com2";
  fs::create_directories(testenv::ZorvanConfigDir() + "/dosdevices");
  fs::remove(com2);
  fs::create_symlink(m_dir + "/" + CradleEntry("1.10"), com2);
  EXPECT_EQ(PortCradle("usb-1.2"), "usb-1.2");
  EXPECT_EQ(PortCradle(b.SlavePath().c_str()), "usb-1.2");
  EXPECT_EQ(PortCradle("COM2"), "usb-1.10");
  EXPECT_EQ(PortCradle("usb-1.9"), "");
  EXPECT_EQ(PortCradle("rfc2217://host:4001"), "");

  // --list-ports: each cradle with its device and the COM port on it.
  const std::string list = testenv::Captured(ListPorts);
  fs::remove(com2);
  EXPECT_NE(list.find(m_dir + u8" 中的底座(--port 可使用标签):"), std::string::npos) << list;
  EXPECT_NE(list.find("  usb-1.2   " + b.SlavePath()), std::string::npos) << list;
  EXPECT_NE(list.find("  usb-1.10  " + a.SlavePath()), std::string::npos) << list;
  const std::vector<std::string> lines = Lines(list);
  for (const std::string& line : lines) {
    if (line.find("usb-1.10 ") != std::string::npos) EXPECT_EQ(line.substr(line.size() - 4), "COM2");
  }
}

// Waits for watch's descriptor and takes what changed, until some change
// came or kBoundMs passed.
std::vector<CradleChange> NextChanges(CradleWatch& watch) {
  for (int waited = 0; waited < kBoundMs;) {
    pollfd fd = {watch.Fd(), POLLIN, 0};
    constexpr int kStepMs = 100;
    ::poll(&fd, 1, kStepMs);
    waited += kStepMs;
    std::vector<CradleChange> changes = watch.TakeChanges();
    if (!changes.empty()) return changes;
  }
  return {};
}

std::string Told(const std::vector<CradleChange>& changes) {
  std::string text;
  for (const CradleChange& c : changes) {
    text += (text.empty() ? "" : " ") + std::string(c.present ? "+" : "-") + c.cradle.label;
  }
  return text;
}

TEST_F(CradleFolder, IsWatchedAsItAndItsCradlesComeAndGo) {
  testpty::Pty a;
  testpty::Pty b;
  ASSERT_TRUE(a.Ok() && b.Ok());
  CradleWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Start(&error)) << error;
  EXPECT_TRUE(watch.Present().empty());
  EXPECT_TRUE(watch.TakeChanges().empty());

  // The folder comes with its first cradle, the folder above it too.
  Link(CradleEntry("1.1"), a.SlavePath());
  EXPECT_EQ(Told(NextChanges(watch)), "+usb-1.1");
  // udev makes a link under a temporary name and renames it into place.
  fs::create_symlink(b.SlavePath(), m_dir + "/.#tmp");
  fs::rename(m_dir + "/.#tmp", m_dir + "/" + CradleEntry("1.2", ""));
  EXPECT_EQ(Told(NextChanges(watch)), "+usb-1.2");
  fs::remove(m_dir + "/" + CradleEntry("1.1"));
  EXPECT_EQ(Told(NextChanges(watch)), "-usb-1.1");
  ASSERT_EQ(watch.Present().size(), 1u);
  EXPECT_EQ(watch.Present()[0].device, b.SlavePath());

  // The last cradle goes with the folders; they and it come back.
  fs::remove_all(m_root + "/serial");
  EXPECT_EQ(Told(NextChanges(watch)), "-usb-1.2");
  Link(CradleEntry("1.2", ""), b.SlavePath());
  Link(CradleEntry("1.1"), a.SlavePath());
  std::vector<CradleChange> back = NextChanges(watch);
  // The two may come in one look or two.
  if (back.size() == 1) {
    const std::vector<CradleChange> more = NextChanges(watch);
    back.insert(back.end(), more.begin(), more.end());
  }
  EXPECT_EQ(Told(back), "+usb-1.1 +usb-1.2");
}

// ---- Stations that follow the cradles ---------------------------------------

class CradleStations : public CradleFolder {
 protected:
  void SetUp() override {
    CradleFolder::SetUp();
    m_data = testenv::MakeTempDir("cradle-data");
  }

  // A simulated handheld in the cradle of entry, with args.
  testenv::SimProcess& Handheld(const std::string& entry, std::vector<std::string> args) {
    return m_cradles->Handheld(entry, std::move(args));
  }

  std::string m_data;
};

TEST_F(CradleStations, TwoServedAThirdComesOneGoesAndIsServedWhenItComesBack) {
  testenv::WriteFile(m_data + "/down.dat", testenv::Pattern(2000, 3));
  // Each handheld is away for a second after its exchange, then ready again.
  const std::vector<std::string> away = {"--away", "1000"};
  std::vector<std::string> down = {"--mode", "#", "--name", "down.dat"};
  down.insert(down.end(), away.begin(), away.end());
  Handheld(CradleEntry("1.1"), down);
  Handheld(CradleEntry("1.2"), down);
  const size_t recordsBefore = testenv::Records().size();

  testenv::ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--serve", "--cradles", "--events", "--data-dir", m_data,
                            "--grace", kGrace, "--probe-interval", kIntervalMs}));
  const auto served = [&](const std::string& label, size_t n) {
    return zorvan.WaitUntil([&]() {
      size_t ok = 0;
      for (const std::string& end : EventsOf(zorvan.out(), "end", label)) {
        ok += end.find("\"outcome\":\"succeeded\"") != std::string::npos;
      }
      return ok >= n;
    }, kBoundMs);
  };
  // 1. The two there at the start.
  ASSERT_TRUE(served("usb-1.1", 1) && served("usb-1.2", 1)) << zorvan.out() << zorvan.err();

  // 2. A third comes (a CDC-ACM name) and is served.
  Handheld(CradleEntry("1.3", ""), down);
  ASSERT_TRUE(served("usb-1.3", 1)) << zorvan.out() << zorvan.err();

  // 3. usb-1.1 goes right after an exchange, for longer than its handheld
  //    is away: nothing is served there meanwhile, though the handheld is
  //    ready again; then it comes back and is served again.
  ASSERT_TRUE(served("usb-1.1", EventsOf(zorvan.out(), "end", "usb-1.1").size() + 1))
      << zorvan.out() << zorvan.err();
  const std::string entry = m_dir + "/" + CradleEntry("1.1");
  const std::string target = fs::read_symlink(entry);
  fs::remove(entry);
  ASSERT_TRUE(zorvan.WaitUntil([&]() {
    return LineWith(zorvan.out(), "\"state\":\"unplugged\"") < Lines(zorvan.out()).size();
  })) << zorvan.out();
  ::usleep(3000 * 1000);
  const size_t endsWhileAway = EventsOf(zorvan.out(), "end", "usb-1.1").size();
  fs::create_symlink(target, entry);
  ASSERT_TRUE(served("usb-1.1", endsWhileAway + 1)) << zorvan.out() << zorvan.err();
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  // What the stream told: each cradle plugged in once (usb-1.1 twice), the
  // unplugged one's ends all before it went or after it came back.
  const std::string out = zorvan.out();
  EXPECT_EQ(testenv::EventSchemaFaults(out, true, true), "") << out;
  EXPECT_EQ(EventsOf(out, "cradle", "usb-1.2").size(), 1u) << out;
  EXPECT_EQ(EventsOf(out, "cradle", "usb-1.3").size(), 1u) << out;
  ASSERT_EQ(EventsOf(out, "cradle", "usb-1.1").size(), 3u) << out;
  const size_t gone = LineWith(out, "\"state\":\"unplugged\"");
  const size_t back = LineWith(out, "\"cradle\":\"usb-1.1\",\"state\":\"plugged\"", gone);
  ASSERT_LT(back, Lines(out).size()) << out;
  const std::vector<std::string> lines = Lines(out);
  for (size_t i = gone; i < back; ++i) {
    const bool start = lines[i].rfind("{\"event\":\"start\"", 0) == 0;
    EXPECT_FALSE(start && lines[i].find("\"port\":\"usb-1.1\"") != std::string::npos)
        << "an exchange on usb-1.1 while it was unplugged: " << lines[i];
  }
  // Every exchange's start and end name its cradle.
  for (const char* label : {"usb-1.1", "usb-1.2", "usb-1.3"}) {
    for (const char* kind : {"start", "end"}) {
      for (const std::string& e : EventsOf(out, kind, label)) {
        EXPECT_NE(e.find(std::string("\"cradle\":\"") + label + "\""), std::string::npos) << e;
      }
    }
  }
  // The station lines on standard error, and the summary's rows.
  EXPECT_NE(zorvan.err().find(u8"usb-1.1: 已拔出"), std::string::npos) << zorvan.err();
  for (const char* label : {"usb-1.1  ", "usb-1.2  ", "usb-1.3  "}) {
    EXPECT_NE(LineWith(zorvan.err(), label), Lines(zorvan.err()).size()) << zorvan.err();
  }
  // The records name the cradle beside the port and its entry.
  const std::vector<RunRecord> records = testenv::Records();
  ASSERT_GT(records.size(), recordsBefore);
  size_t named = 0;
  for (size_t i = recordsBefore; i < records.size(); ++i) {
    const RunRecord& r = records[i];
    for (const std::string ports : {"1.1", "1.2"}) {
      const std::string label = "usb-" + ports;
      named += r.port == label && r.device == m_dir + "/" + CradleEntry(ports) && r.cradle == label;
    }
    named += r.port == "usb-1.3" && r.device == m_dir + "/" + CradleEntry("1.3", "") &&
             r.cradle == "usb-1.3";
  }
  EXPECT_EQ(named, records.size() - recordsBefore);
  // Each handheld has the file (the signal may have cut a later exchange
  // short, so their own verdicts are not asked).
  for (const std::string& folder : m_cradles->folders()) {
    EXPECT_TRUE(testenv::ReadFile(folder + "/down.dat") == testenv::Pattern(2000, 3)) << folder;
  }
}

// ---- The check of this PC and its ports ------------------------------------

// A device that is there and opens, as a USB adapter's would.
DeviceFacts Adapter() {
  DeviceFacts d;
  d.path = "/dev/serial/by-path/" + CradleEntry("1.2");
  d.device = "/dev/ttyUSB0";
  d.owner = "root";
  d.group = "dialout";
  d.mode = 0660;
  d.groupMayUse = true;
  d.inGroup = true;
  d.tty = "ttyUSB0";
  d.driver = "ftdi_sio";
  d.vendorId = "0403";
  d.productId = "6001";
  d.latencyTimerMs = 1;
  d.lowLatency = 1;
  d.udevKnown = true;
  d.modemManagerIgnores = true;
  return d;
}

TEST(Doctor, EachFindingOfAPortComesWithItsFix) {
  PcFacts pc;
  pc.user = "op";
  PcFacts withMm = pc;
  withMm.modemManager = {{812, "ModemManager"}};
  PcFacts withMmAndRules = withMm;
  withMmAndRules.rulesInstalled = "/lib/udev/rules.d/70-zorvan-cradles.rules";
  struct Case {
    const char* name;
    PortToCheck port;
    PcFacts pc;
    std::vector<std::string> fixes;  // a piece of each finding's fix, in order
  };
  std::vector<Case> cases;
  const auto port = [](const std::string& name, DeviceFacts d) {
    PortToCheck p;
    p.name = name;
    p.suggestion = "/dev/serial/by-path/" + CradleEntry("1.2");
    p.device = std::move(d);
    return p;
  };
  cases.push_back({"sound", port("usb-1.2", Adapter()), withMm, {}});
  {
    PortToCheck p = port("COM1", DeviceFacts());
    p.com = true;
    p.needsMapping = true;
    p.device.path = "/dev/ttyS0";
    p.device.device = "/dev/ttyS0";
    p.device.openError = EACCES;
    cases.push_back({"unmapped COM", p, pc, {"ln -sfn /dev/serial/by-path/" + CradleEntry("1.2")}});
  }
  {
    PortToCheck p = port("COM2", DeviceFacts());
    p.com = true;
    p.linked = true;
    p.linkText = "/dev/ttyUSB7";
    p.device.path = "/home/op/.config/zorvan/dosdevices/com2";
    p.device.openError = ENOENT;
    cases.push_back({"link to nothing", p, pc, {"plug the adapter in, or map COM2 again"}});
  }
  {
    PortToCheck p = port("usb-1.9", DeviceFacts());
    p.cradleLabel = true;
    p.device.path = "/dev/serial/by-path/usb-1.9";
    cases.push_back({"unplugged cradle", p, pc, {"plug the cradle's adapter in"}});
  }
  {
    DeviceFacts d = Adapter();
    d.openError = EACCES;
    d.inGroup = false;
    cases.push_back({"group to join", port("usb-1.2", d), pc, {"sudo usermod -aG dialout op"}});
    d.listedInGroup = true;
    cases.push_back({"login to make", port("usb-1.2", d), pc, {"log out and in again"}});
    d.groupMayUse = false;
    d.group = "root";
    d.mode = 0600;
    cases.push_back({"owner's alone, USB", port("usb-1.2", d), pc,
                     {"ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", TAG+=\"uaccess\""}});
    d.vendorId.clear();
    cases.push_back({"owner's alone", port("usb-1.2", d), pc, {"sudo setfacl -m u:op:rw"}});
  }
  {
    DeviceFacts d = Adapter();
    d.openError = EBUSY;
    d.holders = {{812, "ModemManager"}, {4242, "minicom"}};
    cases.push_back({"holders seen", port("usb-1.2", d), pc,
                     {"sudo systemctl stop ModemManager", "kill 4242"}});
    d.holders = {{5150, "zorvan"}};
    cases.push_back({"served by a station", port("usb-1.2", d), pc, {}});
    d.holders.clear();
    cases.push_back({"holder unseen", port("usb-1.2", d), pc, {"sudo fuser -v /dev/ttyUSB0"}});
    d.openError = 0;
    d.locked = true;
    cases.push_back({"lock held", port("usb-1.2", d), pc, {"sudo fuser -v /dev/ttyUSB0"}});
  }
  {
    DeviceFacts d = Adapter();
    d.modemManagerIgnores = false;
    cases.push_back({"ModemManager, no rules", port("usb-1.2", d), withMm,
                     {"70-zorvan-cradles.rules"}});
    cases.push_back({"ModemManager, ids not covered", port("usb-1.2", d), withMmAndRules,
                     {"ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                      "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}});
    cases.push_back({"ModemManager not running", port("usb-1.2", d), pc, {}});
  }
  {
    DeviceFacts d = Adapter();
    d.latencyTimerMs = 16;
    d.lowLatency = 0;
    cases.push_back({"latency", port("usb-1.2", d), pc,
                     {"echo 1 | sudo tee /sys/class/tty/ttyUSB0/device/latency_timer",
                      "--grace 50"}});
  }
  {
    PortToCheck p = port("COM3", Adapter());
    p.com = true;
    p.linked = true;
    p.linkText = "/dev/ttyUSB0";
    p.cradleEntry = "/dev/serial/by-path/" + CradleEntry("1.4");
    cases.push_back({"tty number", p, pc, {"ln -sfn /dev/serial/by-path/" + CradleEntry("1.4")}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> found = JudgePort(c.port, c.pc);
    ASSERT_EQ(found.size(), c.fixes.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].subject, c.port.name);
      EXPECT_FALSE(found[i].problem.empty());
      EXPECT_NE(found[i].fix.find(c.fixes[i]), std::string::npos) << found[i].fix;
    }
  }
}

TEST(Doctor, ThePcsFindingsComeWithTheirFixes) {
  PcFacts pc;
  pc.user = "op";
  EXPECT_TRUE(JudgePc(pc, {}).empty());
  pc.brlttyInstalled = true;
  EXPECT_TRUE(JudgePc(pc, {}).empty()) << "brltty whose rules are masked takes nothing";
  pc.brlttyRules = "/lib/udev/rules.d/85-brltty.rules";
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  pc.usbTtys = {pty.SlavePath()};
  std::vector<Finding> found = JudgePc(pc, {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].fix.find("sudo apt-get purge brltty"), std::string::npos);
  EXPECT_NE(found[1].problem.find(pty.SlavePath()), std::string::npos);
  EXPECT_NE(found[1].fix.find("udevadm trigger"), std::string::npos);
  // A USB serial device with its cradle name is none to fix.
  Cradle named;
  named.label = "usb-1.2";
  named.device = pty.SlavePath();
  EXPECT_EQ(JudgePc(pc, {named}).size(), 1u);
}

// The check run as the program, on ports of this machine.
class DoctorRun : public CradleFolder {};

TEST_F(DoctorRun, ACradleThatOpensIsOkAndOneNotPluggedInIsNot) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  // A cradle with a handheld; the pty, which this test holds open.
  fs::create_directories(m_dir);
  testenv::SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "#"}, m_dir + "/" + CradleEntry("1.3")));
  // The findings as the English run words them.
  const testenv::ProcessResult ok =
      testenv::RunZorvan({"--doctor", "--port", "usb-1.3", "--lang", "en"});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("usb-1.3: ok ("), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("nothing to fix"), std::string::npos) << ok.out;

  const testenv::ProcessResult bad = testenv::RunZorvan(
      {"--doctor", "--port", "usb-1.9", "--port", pty.SlavePath(), "--lang", "en"});
  EXPECT_EQ(bad.status, 1) << bad.out << bad.err;
  EXPECT_NE(bad.out.find("usb-1.9: no cradle usb-1.9 is plugged in; fix: "), std::string::npos)
      << bad.out;
  // The holder named, by its process and its name.
  const std::string held = pty.SlavePath() + ": " + pty.SlavePath() + " is held by process " +
                           std::to_string(::getpid()) + " (cradles_test); fix: kill " +
                           std::to_string(::getpid());
  EXPECT_NE(bad.out.find(held), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("zorvan --doctor: 2 things to fix"), std::string::npos) << bad.out;
}

TEST_F(DoctorRun, APortThisUserMayNotOpenSaysWhatWouldLetIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the check as nobody, which needs root";
  const passwd* nobody = ::getpwnam("nobody");
  const group* dialout = ::getgrnam("dialout");
  ASSERT_NE(nobody, nullptr);
  ASSERT_NE(dialout, nullptr);
  const std::string setpriv = "/usr/bin/setpriv";
  ASSERT_TRUE(testenv::FileExists(setpriv));
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  struct Case {
    gid_t group;
    mode_t mode;
    std::string fix;
  };
  const Case cases[] = {
      {dialout->gr_gid, 0660, "fix: sudo usermod -aG dialout nobody, then log in again"},
      {0, 0600, "fix: sudo setfacl -m u:nobody:rw " + pty.SlavePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fix);
    ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), c.mode), 0);
    const testenv::ProcessResult r = testenv::RunProgram(
        setpriv,
        {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
         "--clear-groups", ZORVAN_BINARY, "--doctor", "--port", pty.SlavePath(), "--lang", "en"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(pty.SlavePath() + ": " + pty.SlavePath() + " may be used by "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.fix), std::string::npos) << r.out;
  }
}

}  // namespace

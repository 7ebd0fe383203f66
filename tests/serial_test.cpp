// The serial calls against real pseudo-terminals: the test holds the far end
// of the line (the master side) and the port is the slave side.
#include "platform/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/module.h"
#include "platform/output_queue.h"
#include "platform/serial_termios.h"
#include "sim/pty_line.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Bigger than what a pseudo-terminal buffers, so that writes must queue, in bytes.
constexpr size_t kLargeWrite = 64 * 1024;

// The result is returned unchecked, INVALID_HANDLE_VALUE included, so the same helper serves the
// tests that expect a refusal. A successful caller owns the handle and has to close it.
HANDLE Open(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED, nullptr);
}

// The program's DCB: 115200 8N1 without flow control on top of what the
// driver reports.
void ProgramLine(DCB* dcb) {
  // Only the fields named here are written. XonChar, XoffChar and the rest keep what the caller
  // put there, so the DCB has to be filled first, by GetCommState or by hand.
  dcb->BaudRate = CBR_115200;
  dcb->ByteSize = 8;
  dcb->Parity = NOPARITY;
  dcb->StopBits = ONESTOPBIT;
  dcb->fOutxCtsFlow = FALSE;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fRtsControl = RTS_CONTROL_ENABLE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
}

// The program's own set-up of the line: its DCB, and reads that return at
// once.
void Configure(HANDLE h) {
  // A failing ASSERT leaves only this helper. Called from SetUp it still keeps the test body from
  // running; called from a test body, the test goes on with the failure recorded.
  DCB dcb;
  ASSERT_TRUE(GetCommState(h, &dcb));
  ProgramLine(&dcb);
  ASSERT_TRUE(SetCommState(h, &dcb));
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  // MAXDWORD as the interval with both read totals at zero is the Win32 form for "return at once
  // with whatever is there". OnlyTheImmediateReadFormIsAccepted shows the other forms being
  // refused.
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(h, &t));
}

// Here n is an upper limit: the string is cut to the count that ReadFile reports, so a quiet line
// gives "". The count starts at 12345 so that a call which forgets to set it shows up as a wrong
// length.
std::string Read(HANDLE h, DWORD n) {
  std::string buf(n, '\0');
  DWORD got = 12345;
  EXPECT_TRUE(ReadFile(h, &buf[0], n, &got, nullptr));
  buf.resize(got);
  return buf;
}

// Bytes whose order shows in the content: a counter that does not repeat
// within 251 bytes, offset by seed.
std::string Pattern(size_t n, int seed) {
  // 251 does not divide the block sizes in use, so a lost or swapped block shifts the values. With
  // 65536 bytes and seed 0 the last byte is 65535 % 251 = 24, and a following block with seed 100
  // starts at 100, which makes the seam visible.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + static_cast<size_t>(seed)) % 251);
  return s;
}

// Gives each test a fresh pseudo-terminal and an open port already set up by Configure. Tests use
// h_ as the program would and pty_ as the device at the other end.
class PortTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    h_ = Open(pty_.SlavePath());
    ASSERT_NE(h_, INVALID_HANDLE_VALUE) << SerialLastError();
    Configure(h_);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed before opening, and CloseDrainsQueuedOutput closes the
    // port itself, so h_ holds INVALID_HANDLE_VALUE whenever there is nothing left to close.
    if (h_ != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h_));
    }
  }

  // Reads n bytes at the far end. The far end's reading makes room in the
  // driver, and each later call on the handle (here an empty read, in the
  // program its next purge, write or read) moves queued output on.
  std::string ReceivePushing(size_t n) {
    // Gives up as soon as the far end delivers nothing, so the result can be shorter than n and
    // callers have to check its size or content. Each round asks only for what is still missing.
    std::string got;
    while (got.size() < n) {
      const std::string part = pty_.ReceiveSome(n - got.size());
      if (part.empty()) break;
      got += part;
      DWORD read = 0;
      EXPECT_TRUE(ReadFile(h_, nullptr, 0, &read, nullptr));
    }
    return got;
  }

  // The far end outlives the port: TearDown closes h_ before the fixture, and pty_ with it, is
  // destroyed.
  testpty::Pty pty_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

std::string DosDevices() { return testenv::ZorvanConfigDir() + "/dosdevices"; }

// An old link is removed first because create_symlink throws when the name exists. The removal
// takes the link and not its target, and the target need not exist. Link names are given in lower
// case, whatever case the port is later opened with.
void Link(const std::string& target, const std::string& comName) {
  fs::create_directories(DosDevices());
  const std::string link = DosDevices() + "/" + comName;
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_symlink(target, link);
}

// A link that is already missing is no error, so this serves both to clear the ground before a
// test and to tidy up after it.
void Unlink(const std::string& comName) {
  std::error_code ec;
  fs::remove(DosDevices() + "/" + comName, ec);
}

}  // namespace

// ---- Port names ----------------------------------------------------------

TEST(SerialNames, ResolveTable) {
  // com2 gets a link while com1 and com9 must have none, because a link takes precedence over the
  // built-in mapping and a leftover would change the expected devices.
  Link("/dev/null-target-of-com2", "com2");
  Unlink("com1");
  Unlink("com9");
  struct Case {
    const char* name;
    std::string device;
  };
  // Without a link, COMn becomes ttyS(n-1), so com9 gives /dev/ttyS8. Only one digit from 1 to 9
  // counts, letter case does not matter, and a /dev path passes through as it is. Anything else, a
  // leading space included, gives an empty string.
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"com9", "/dev/ttyS8"},
      {"cOm2", DosDevices() + "/com2"},  // a link counts even when its target is missing
      {"COM2", DosDevices() + "/com2"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"COM0", ""},
      {"COM10", ""},
      {"COMx", ""},
      {"COM", ""},
      {"LPT1", ""},
      {" COM1", ""},
      {"dev/ttyS0", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePortName(c.name), c.device) << c.name;
  EXPECT_EQ(ResolvePortName(nullptr), "");
  Unlink("com2");
}

TEST(SerialNames, ConfigDirFollowsXdgConfigHome) {
  EXPECT_EQ(ConfigDir(), testenv::ZorvanConfigDir());
  // Copied into a string because the pointer from getenv may not survive the setenv below. The
  // variable has to be set when the test starts, since a string cannot be built from null.
  const std::string saved = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  // A relative value is ignored, as the base directory rules say.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_EQ(ConfigDir(), std::string(home) + "/.config/zorvan");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ConfigDir(), std::string(home) + "/.config/zorvan");
  // The environment belongs to the whole process, so the old value goes back for the tests that
  // run later.
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// ---- Opening -------------------------------------------------------------

TEST(SerialOpen, DevicePathAndComLinkBothOpen) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  HANDLE h = Open(pty.SlavePath());
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << SerialLastError();
  ASSERT_TRUE(CloseHandle(h));

  // The link is named com5 and opened as COM5, so this also covers the change of case on the way
  // to the link.
  Link(pty.SlavePath(), "com5");
  h = Open("COM5");
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << SerialLastError();
  // The handle reaches the pty behind the link.
  Configure(h);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "via link", 8, &written, nullptr));
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(pty.Receive(8), "via link");
  EXPECT_TRUE(CloseHandle(h));
  Unlink("com5");
}

TEST(SerialOpen, NamesThatNameNoUsablePortFail) {
  // A regular file exists and can be opened, so it is told apart from a missing device by ENOTTY
  // instead of ENOENT.
  const std::string regular = testenv::MakeTempDir("serial") + "/plain-file";
  testenv::WriteFile(regular, "not a tty");
  Link("/dev/zorvan-no-such-device", "com6");
  struct Case {
    std::string name;
    int err;
  };
  const Case cases[] = {
      {"", ENOENT},      {"COM0", ENOENT}, {"LPT1", ENOENT}, {"/dev/zorvan-no-such-device", ENOENT},
      {"COM6", ENOENT},  // the link exists but leads nowhere
      {regular, ENOTTY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.name), INVALID_HANDLE_VALUE) << c.name;
    // Checked straight after the failed Open, since a later serial call may replace the recorded
    // error.
    EXPECT_EQ(SerialLastErrno(), c.err) << c.name;
    EXPECT_FALSE(SerialLastError().empty());
  }
  Unlink("com6");
}

TEST(SerialOpen, HeldPortDoesNotOpenTwiceAndCloseReleasesIt) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  HANDLE first = Open(pty.SlavePath());
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(pty.SlavePath()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(SerialLastErrno(), EBUSY);

  // The same port reached through its COM name is held as well.
  Link(pty.SlavePath(), "com7");
  // The name resolves to the link's path, which is a different string from the slave path already
  // open. The hold therefore has to follow the device and not the name.
  EXPECT_EQ(Open("COM7"), INVALID_HANDLE_VALUE);

  // The failed attempts did not disturb the holder.
  Configure(first);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(first, "still mine", 10, &written, nullptr));
  EXPECT_EQ(pty.Receive(10), "still mine");
  ASSERT_TRUE(CloseHandle(first));

  HANDLE again = Open("COM7");
  ASSERT_NE(again, INVALID_HANDLE_VALUE) << SerialLastError();
  EXPECT_TRUE(CloseHandle(again));
  Unlink("com7");
}

// TIOCEXCL marks the terminal and not the descriptor, and the master held by pty keeps the
// terminal alive after the slave side closes. The mark would outlast the handle unless closing
// clears it.
TEST(SerialOpen, ExclusiveModeIsClearedOnClose) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  HANDLE h = Open(pty.SlavePath());
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  // A plain open by another program works again once the handle is closed
  // (while it is open, TIOCEXCL refuses such opens to unprivileged users).
  const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::close(fd);
}

TEST(SerialOpen, CallsOnInvalidHandlesFail) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  HANDLE closed = Open(pty.SlavePath());
  ASSERT_NE(closed, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(closed));

  // Covers the failure value of Open, null, and a value that was a valid handle until it was
  // closed. The last one also makes the CloseHandle at the end of the loop a second close, which
  // has to fail.
  for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), closed}) {
    DCB dcb{};
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
    char buf[4] = {};
    // Starts non-zero so that the checks for 0 prove that a failed write or read sets the count
    // itself.
    DWORD n = 99;
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(SerialLastErrno(), EBADF);
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_FALSE(SetCommMask(h, EV_RXCHAR));
    EXPECT_FALSE(SetCommTimeouts(h, &t));
    EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(CloseHandle(h));
  }
}

// ---- Line settings -------------------------------------------------------

TEST_F(PortTest, ProgramSetupGivesRaw115200EightNOne) {
  // Start from a cooked line with echo, as a freshly opened tty may be.
  termios tio;
  // On Linux, settings read or changed through the master are those of the slave, so the test can
  // alter and inspect the line behind the port's back.
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  tio.c_lflag |= ICANON | ECHO | ISIG;
  tio.c_iflag |= ICRNL;
  tio.c_oflag |= OPOST | ONLCR;
  cfsetspeed(&tio, B9600);
  ASSERT_EQ(tcsetattr(pty_.Master(), TCSANOW, &tio), 0);

  // SetUp has already configured the port, but the change made through the master undid that, so
  // the set-up has to run again.
  Configure(h_);
  DCB dcb;
  ASSERT_TRUE(GetCommState(h_, &dcb));
  EXPECT_EQ(dcb.BaudRate, CBR_115200);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));

  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);

  // Bytes pass unchanged both ways: CR stays CR, nothing echoes back.
  const std::string bytes("\r\n\x03\x7f\x11\x13\x00\xff", 8);
  DWORD n = 0;
  // The length is passed explicitly because the data holds a NUL. The other bytes are ones a
  // cooked line would act on: CR and LF, the interrupt and erase characters, and XON and XOFF.
  ASSERT_TRUE(WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  EXPECT_EQ(pty_.Receive(bytes.size()), bytes);
  ASSERT_TRUE(pty_.Send(bytes));
  // Reads do not wait, so without this pause the read could run before the bytes are there and
  // come back short.
  ASSERT_TRUE(pty_.WaitArrived(bytes.size()));
  EXPECT_EQ(Read(h_, 24), bytes);
  EXPECT_EQ(pty_.ReceiveAvailable(), "");
}

// Starts with hardware and receive-side flow control on, checks that GetCommState reports them,
// then that Configure clears them, and last that they can be asked for again.
TEST_F(PortTest, FlowControlFieldsReportTheDriverAndTheSetupTurnsThemOff) {
  termios tio;
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  tio.c_cflag |= CRTSCTS;
  tio.c_iflag |= IXOFF | IXANY;
  // IXOFF stays on while IXON is off, so the two directions are told apart: fInX follows IXOFF and
  // fOutX follows IXON.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tio.c_cc[VSTART] = 0x05;
  tio.c_cc[VSTOP] = 0x06;
  ASSERT_EQ(tcsetattr(pty_.Master(), TCSANOW, &tio), 0);

  DCB dcb;
  ASSERT_TRUE(GetCommState(h_, &dcb));
  EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(dcb.fInX, 1u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.XonChar, 0x05);
  EXPECT_EQ(dcb.XoffChar, 0x06);

  Configure(h_);
  DCB after;
  ASSERT_TRUE(GetCommState(h_, &after));
  EXPECT_EQ(after.fOutxCtsFlow, 0u);
  EXPECT_EQ(after.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(after.fInX, 0u);
  EXPECT_EQ(after.fOutX, 0u);
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u);

  // A DCB that asks for flow control gets it.
  after.fOutxCtsFlow = TRUE;
  after.fRtsControl = RTS_CONTROL_HANDSHAKE;
  // Only the receive direction is asked for, so IXOFF has to come on while IXON stays off.
  after.fInX = TRUE;
  ASSERT_TRUE(SetCommState(h_, &after));
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(tio.c_iflag & IXOFF, 0u);
  EXPECT_EQ(tio.c_iflag & IXON, 0u);
}

// Every byte value, in order.
std::string AllByteValues() {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
  return all;
}

// What sim::DescribeLine says of a fully raw line. Any listed bit left on would replace "none", so
// one comparison covers all the bits it names.
const char kRawLine[] = "115200 bit/s 8N1, vmin 1, vtime 0; on: none";

// A device as it comes and as an earlier program may have left it: the
// program's set-up leaves nothing on that changes or holds a byte, and every
// byte value passes both ways.
TEST(SerialLine, DeviceAsItComesOrLeftDirtyIsMadeRaw) {
  for (const bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "dirty" : "new");
    testpty::Pty pty(testpty::PtyStart::kAsNew);
    ASSERT_TRUE(pty.Ok());
    termios tio;
    ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    if (dirty) {
      // This changes only the structure; tcsetattr applies it. The settings are then read again
      // because the driver may not keep everything it was given, and the checks below need what is
      // really in force.
      sim::LeaveDirty(&tio);
      ASSERT_EQ(tcsetattr(pty.Master(), TCSANOW, &tio), 0);
      ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    }
    // What the device starts with: flow control and translation.
    const std::string before = sim::DescribeLine(tio);
    // Proves that the line is not raw to begin with. Otherwise the comparison with kRawLine
    // further down could pass without Configure having done anything.
    for (const char* bit : {" ixon", " icrnl", " opost", " onlcr", " icanon", " echo"}) {
      EXPECT_NE(before.find(bit), std::string::npos) << before;
    }
    if (dirty) {
      for (const char* bit : {"9600 bit/s", " crtscts", " ixoff", " ixany", " istrip", " inpck",
                              " parmrk", " inlcr", " igncr", " ocrnl", "vtime 50"}) {
        EXPECT_NE(before.find(bit), std::string::npos) << before;
      }
    }

    HANDLE h = Open(pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << SerialLastError();
    Configure(h);
    ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ(sim::DescribeLine(tio), kRawLine);

    const std::string all = AllByteValues();
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, all.data(), static_cast<DWORD>(all.size()), &n, nullptr));
    EXPECT_EQ(pty.Receive(all.size()), all);
    ASSERT_TRUE(pty.Send(all));
    ASSERT_TRUE(pty.WaitArrived(all.size()));
    // Asks for 512 bytes when 256 were sent, so an added byte would show as well as a lost one.
    EXPECT_EQ(Read(h, 512), all);
    EXPECT_EQ(pty.ReceiveAvailable(), "") << "nothing echoes back";
    EXPECT_TRUE(CloseHandle(h));
  }
}

// What a pseudo-terminal cannot hold (7 data bits, parity) a serial port
// can: the settings themselves are made raw from any state.
TEST(SerialTermios, EveryBitThatChangesOrHoldsBytesIsCleared) {
  struct Bit {
    const char* name;
    // A pointer to member lets one table and one loop reach all four flag words through
    // tio.*b.field.
    tcflag_t termios::*field;
    tcflag_t bit;
  };
  const Bit bits[] = {
      {"CRTSCTS", &termios::c_cflag, CRTSCTS}, {"PARENB", &termios::c_cflag, PARENB},
      {"PARODD", &termios::c_cflag, PARODD},   {"CMSPAR", &termios::c_cflag, CMSPAR},
      {"CSTOPB", &termios::c_cflag, CSTOPB},   {"IXON", &termios::c_iflag, IXON},
      {"IXOFF", &termios::c_iflag, IXOFF},     {"IXANY", &termios::c_iflag, IXANY},
      {"ISTRIP", &termios::c_iflag, ISTRIP},   {"INPCK", &termios::c_iflag, INPCK},
      {"PARMRK", &termios::c_iflag, PARMRK},   {"IGNPAR", &termios::c_iflag, IGNPAR},
      {"IGNBRK", &termios::c_iflag, IGNBRK},   {"BRKINT", &termios::c_iflag, BRKINT},
      {"INLCR", &termios::c_iflag, INLCR},     {"IGNCR", &termios::c_iflag, IGNCR},
      {"ICRNL", &termios::c_iflag, ICRNL},     {"IUCLC", &termios::c_iflag, IUCLC},
      {"IMAXBEL", &termios::c_iflag, IMAXBEL}, {"OPOST", &termios::c_oflag, OPOST},
      {"ONLCR", &termios::c_oflag, ONLCR},     {"OCRNL", &termios::c_oflag, OCRNL},
      {"OLCUC", &termios::c_oflag, OLCUC},     {"TAB3", &termios::c_oflag, TAB3},
      {"ISIG", &termios::c_lflag, ISIG},       {"ICANON", &termios::c_lflag, ICANON},
      {"ECHO", &termios::c_lflag, ECHO},       {"ECHONL", &termios::c_lflag, ECHONL},
      {"IEXTEN", &termios::c_lflag, IEXTEN},   {"EXTPROC", &termios::c_lflag, EXTPROC},
  };
  DCB dcb;
  // No port is open here, so nothing fills the DCB. It is zeroed and given distinct XON and XOFF
  // characters by hand before ProgramLine sets the rest.
  std::memset(&dcb, 0, sizeof dcb);
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ProgramLine(&dcb);

  termios dirty;
  std::memset(&dirty, 0, sizeof dirty);
  sim::LeaveDirty(&dirty);
  // Makes sure the start is 7 data bits, so that CS8 in the loop comes from the conversion.
  EXPECT_EQ(dirty.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  for (const Bit& b : bits) {
    SCOPED_TRACE(b.name);
    // Each turn starts from a new copy with the bit forced on, so every bit is tested even if
    // LeaveDirty does not set it, and no turn builds on the one before.
    termios tio = dirty;
    tio.*b.field |= b.bit;
    ASSERT_TRUE(DcbToTermios(dcb, &tio));
    EXPECT_EQ(tio.*b.field & b.bit, 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(sim::DescribeLine(tio), kRawLine);
  }

  // The read-back catches a driver that kept any of them.
  termios asked = dirty;
  ASSERT_TRUE(DcbToTermios(dcb, &asked));
  EXPECT_TRUE(TermiosHolds(asked, asked));
  for (const Bit& b : bits) {
    SCOPED_TRACE(b.name);
    // One deviation at a time from settings that TermiosHolds has just accepted, so a refusal can
    // come only from that bit.
    termios kept = asked;
    kept.*b.field |= b.bit;
    EXPECT_FALSE(TermiosHolds(asked, kept));
  }
  termios slow = asked;
  cfsetospeed(&slow, B9600);
  EXPECT_FALSE(TermiosHolds(asked, slow));
  termios seven = asked;
  seven.c_cflag = (seven.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7;
  EXPECT_FALSE(TermiosHolds(asked, seven));
  termios waiting = asked;
  // VTIME counts tenths of a second, so this is half a second where zero was asked for.
  waiting.c_cc[VTIME] = 5;
  EXPECT_FALSE(TermiosHolds(asked, waiting));
}

TEST_F(PortTest, LineSettingsRoundTripOrFail) {
  struct Case {
    DWORD baud;
    BYTE size;
    BYTE parity;
    BYTE stop;
    bool ok;
    // termios has a single stop-bit flag, CSTOPB, so one and a half stop bits are set as two and
    // read back as TWOSTOPBITS.
    BYTE stopBack;  // what GetCommState reports afterwards
  };
  // A pseudo-terminal carries 8-bit characters without parity only; it
  // keeps speeds and stop bits.
  const Case cases[] = {
      {CBR_9600, 8, NOPARITY, ONESTOPBIT, true, ONESTOPBIT},
      {CBR_57600, 8, NOPARITY, TWOSTOPBITS, true, TWOSTOPBITS},
      {CBR_38400, 8, NOPARITY, ONE5STOPBITS, true, TWOSTOPBITS},
      {921600, 8, NOPARITY, ONESTOPBIT, true, ONESTOPBIT},
      {CBR_115200, 8, NOPARITY, ONESTOPBIT, true, ONESTOPBIT},
      {CBR_115200, 7, NOPARITY, ONESTOPBIT, false, 0},  // the pty cannot take it
      {CBR_115200, 8, EVENPARITY, ONESTOPBIT, false, 0},
      {12345, 8, NOPARITY, ONESTOPBIT, false, 0},
      {0, 8, NOPARITY, ONESTOPBIT, false, 0},
      {CBR_115200, 9, NOPARITY, ONESTOPBIT, false, 0},
      {CBR_115200, 4, NOPARITY, ONESTOPBIT, false, 0},
      {CBR_115200, 8, 5, ONESTOPBIT, false, 0},
      {CBR_115200, 8, NOPARITY, 3, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.baud << " " << int(c.size) << " " << int(c.parity) << " " << int(c.stop));
    DCB dcb;
    // Read anew each turn so that the values of a refused case do not carry over into the next
    // one.
    ASSERT_TRUE(GetCommState(h_, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    EXPECT_EQ(SetCommState(h_, &dcb), c.ok ? TRUE : FALSE);
    if (!c.ok) {
      // The same error covers values that mean nothing, such as parity 5 or speed 0, and the 7
      // data bits or even parity that just this kind of device cannot hold.
      EXPECT_EQ(SerialLastErrno(), EINVAL);
      continue;
    }
    DCB back;
    ASSERT_TRUE(GetCommState(h_, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stopBack);
  }
}

TEST_F(PortTest, SoftwareFlowControlNeedsDistinctCharacters) {
  DCB dcb;
  ASSERT_TRUE(GetCommState(h_, &dcb));
  dcb.fOutX = 1;
  dcb.XonChar = dcb.XoffChar = 0x11;
  EXPECT_FALSE(SetCommState(h_, &dcb));
  // The only change from the refused request, so the equal characters are what caused the refusal.
  dcb.XoffChar = 0x13;
  EXPECT_TRUE(SetCommState(h_, &dcb));
  termios tio;
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);
  EXPECT_NE(tio.c_iflag & IXON, 0u);
}

// ---- Reading -------------------------------------------------------------

TEST_F(PortTest, ReadReturnsAtOnceWithWhatHasArrived) {
  // A quiet line is a success with zero bytes, not an error: Read also expects ReadFile to return
  // TRUE.
  EXPECT_EQ(Read(h_, 24), "");
  DWORD n = 7;
  EXPECT_TRUE(ReadFile(h_, nullptr, 0, &n, nullptr));
  EXPECT_EQ(n, 0u);

  ASSERT_TRUE(pty_.Send("$ answer"));
  ASSERT_TRUE(pty_.WaitArrived(8));
  EXPECT_EQ(Read(h_, 1), "$");
  EXPECT_EQ(Read(h_, 24), " answer");
  EXPECT_EQ(Read(h_, 24), "");
}

TEST_F(PortTest, PurgeDropsWhatArrivedBeforeIt) {
  ASSERT_TRUE(pty_.Send("stale bytes"));
  // All 11 bytes must be in before the purge; one that came later would rightly survive it and
  // fail the test.
  ASSERT_TRUE(pty_.WaitArrived(11));
  ASSERT_TRUE(PurgeComm(h_, PURGE_RXCLEAR));
  EXPECT_EQ(Read(h_, 24), "");

  ASSERT_TRUE(pty_.Send("fresh"));
  ASSERT_TRUE(pty_.WaitArrived(5));
  EXPECT_EQ(Read(h_, 24), "fresh");

  // Bytes already taken from the driver but not yet read go with a purge too.
  ASSERT_TRUE(pty_.Send("read ahead"));
  ASSERT_TRUE(pty_.WaitArrived(10));
  EXPECT_EQ(Read(h_, 1), "r");
  ASSERT_TRUE(PurgeComm(h_, PURGE_RXCLEAR));
  EXPECT_EQ(Read(h_, 24), "");
}

TEST_F(PortTest, ByteAtATimeReadsKeepOrderAcrossArrivals) {
  ASSERT_TRUE(pty_.Send("abc"));
  ASSERT_TRUE(pty_.WaitArrived(3));
  EXPECT_EQ(Read(h_, 1), "a");
  ASSERT_TRUE(pty_.Send("de"));
  ASSERT_TRUE(pty_.WaitArrived(2));
  std::string got;
  // Six reads for the four bytes left: the first four give "bcde" and the last two add nothing, so
  // running dry in between does no harm.
  for (int i = 0; i < 6; ++i) got += Read(h_, 1);
  EXPECT_EQ(got, "bcde");
}

// 64 KiB is more than the driver takes at once, so part of the output is still queued when the
// receive side is purged. All of it must still arrive, with "tail" behind it.
TEST_F(PortTest, PurgeOfTheReceiveSideKeepsQueuedOutput) {
  const std::string big = Pattern(kLargeWrite, 3);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h_, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  ASSERT_TRUE(PurgeComm(h_, PURGE_RXCLEAR));
  ASSERT_TRUE(WriteFile(h_, "tail", 4, &n, nullptr));
  const std::string got = ReceivePushing(big.size() + 4);
  EXPECT_EQ(got, big + "tail");
}

// Reads never wait: the program paces the line with its own pauses. A
// time-out form that would make a read wait is refused, not ignored.
TEST_F(PortTest, OnlyTheImmediateReadFormIsAccepted) {
  COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 0};
  EXPECT_TRUE(SetCommTimeouts(h_, &immediate));
  // In Win32 these forms wait for a first byte, for a gap between bytes or until the buffer is
  // full; all zeros means no time limit at all.
  for (COMMTIMEOUTS t : {COMMTIMEOUTS{MAXDWORD, MAXDWORD, 100, 0, 0}, COMMTIMEOUTS{0, 0, 0, 0, 0},
                         COMMTIMEOUTS{20, 0, 0, 0, 0}, COMMTIMEOUTS{0, 0, 20, 0, 0},
                         COMMTIMEOUTS{MAXDWORD, MAXDWORD, MAXDWORD, 0, 0}}) {
    EXPECT_FALSE(SetCommTimeouts(h_, &t))
        << t.ReadIntervalTimeout << " " << t.ReadTotalTimeoutConstant;
  }
  EXPECT_FALSE(SetCommTimeouts(h_, nullptr));
  // The refused calls must leave the accepted form in force, so a read on the quiet line still
  // returns at once.
  EXPECT_EQ(Read(h_, 5), "");
}

// ---- Writing -------------------------------------------------------------

TEST_F(PortTest, WritesLeaveInOrderAndKeepTheOverlappedRecordUntouched) {
  OVERLAPPED ov{};
  DWORD n = 0;
  for (const char* piece : {"nl\r", "n\r", "s\r", "OK_g\r"}) {
    ASSERT_TRUE(WriteFile(h_, piece, static_cast<DWORD>(std::strlen(piece)), &n, &ov));
    EXPECT_EQ(n, std::strlen(piece));
  }
  ASSERT_TRUE(WriteFile(h_, "", 0, &n, &ov));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(pty_.Receive(12), "nl\rn\rs\rOK_g\r");
  // Win32 keeps the status and byte count of an overlapped call in these fields. Here the write
  // reports its count through n instead, and the record stays zero.
  EXPECT_EQ(ov.Internal, 0u);
  EXPECT_EQ(ov.InternalHigh, 0u);
  EXPECT_EQ(ov.Offset, 0u);
  EXPECT_EQ(ov.hEvent, nullptr);
}

// A write reports its full length even when part of it is only queued. Seeds 0 and 100 make the
// two blocks differ at every position, so a swap or an overlap cannot go unnoticed.
TEST_F(PortTest, LargeWritesToAnUnreadLineAreNeitherLostNorReordered) {
  const std::string a = Pattern(kLargeWrite, 0);
  const std::string b = Pattern(kLargeWrite, 100);
  DWORD n = 0;
  // The far end reads nothing yet: the driver's buffer fills and the rest
  // must wait in the handle.
  ASSERT_TRUE(WriteFile(h_, a.data(), static_cast<DWORD>(a.size()), &n, nullptr));
  EXPECT_EQ(n, a.size());
  ASSERT_TRUE(WriteFile(h_, b.data(), static_cast<DWORD>(b.size()), &n, nullptr));
  EXPECT_EQ(n, b.size());
  ASSERT_TRUE(WriteFile(h_, "!", 1, &n, nullptr));

  const std::string want = a + b + "!";
  const std::string got = ReceivePushing(want.size());
  ASSERT_EQ(got.size(), want.size());
  // Compared as a bool because EXPECT_EQ would print both strings, over 128 KiB each, on failure.
  EXPECT_TRUE(got == want) << "bytes reordered or corrupted";
}

// A line that takes nothing: writes queue up to the cap, the one that would
// pass it is refused (not dropped unseen) and everything accepted arrives,
// in order, once the far end reads.
TEST_F(PortTest, WritesPastTheQueueCapAreRefusedAndNothingAcceptedIsLost) {
  std::string accepted;
  DWORD n = 0;
  for (int seed = 0;; ++seed) {
    const std::string piece = Pattern(kLargeWrite, seed);
    if (!WriteFile(h_, piece.data(), static_cast<DWORD>(piece.size()), &n, nullptr)) break;
    ASSERT_EQ(n, piece.size());
    accepted += piece;
    ASSERT_LT(accepted.size(), 2 * OutputQueue::kMaxBytes) << "no cap";
  }
  EXPECT_EQ(SerialLastErrno(), ENOBUFS);
  EXPECT_EQ(n, 0u) << "older output waited, so none of the refused write went";
  EXPECT_FALSE(SerialDeviceLost(h_));
  EXPECT_GT(accepted.size(), OutputQueue::kMaxBytes - kLargeWrite);

  const std::string got = ReceivePushing(accepted.size());
  ASSERT_EQ(got.size(), accepted.size());
  EXPECT_TRUE(got == accepted) << "bytes reordered or corrupted";
  ASSERT_TRUE(WriteFile(h_, "more", 4, &n, nullptr));
  EXPECT_EQ(pty_.Receive(4), "more");
}

TEST_F(PortTest, CloseDrainsQueuedOutput) {
  const std::string big = Pattern(kLargeWrite, 7);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h_, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  ASSERT_TRUE(WriteFile(h_, "OK\r\0N", 5, &n, nullptr));
  std::string got;
  // Closing waits for the far end to take the queued output, so the reading has to happen on
  // another thread. The result is looked at only after join.
  std::thread reader([&] { got = pty_.Receive(big.size() + 5); });
  EXPECT_TRUE(CloseHandle(h_));
  h_ = INVALID_HANDLE_VALUE;
  reader.join();
  EXPECT_TRUE(got == big + std::string("OK\r\0N", 5)) << got.size() << " bytes arrived";
}

TEST_F(PortTest, PurgeOfTheTransmitSideDropsQueuedOutput) {
  // The marker below cannot turn up inside this pattern: its values rise by one from byte to byte,
  // and "END" does not.
  const std::string big = Pattern(kLargeWrite, 11);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h_, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  ASSERT_TRUE(WriteFile(h_, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
  ASSERT_TRUE(PurgeComm(h_, PURGE_TXCLEAR | PURGE_TXABORT));
  ASSERT_TRUE(WriteFile(h_, "END", 3, &n, nullptr));
  std::string got;
  // The size check comes first because got.size() - 3 would wrap around on a shorter string.
  // Taking one byte at a time stops the loop exactly at the marker.
  while (got.size() < 3 || got.compare(got.size() - 3, 3, "END") != 0) {
    const std::string part = ReceivePushing(1);
    if (part.empty()) break;
    got += part;
  }
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), "END");
  // If nothing had been dropped, 131072 bytes and the 3 of the marker would have arrived.
  EXPECT_LT(got.size(), 2 * big.size()) << "queued output survived the purge";
  // What did arrive before the marker is the start of the stream, in order.
  EXPECT_TRUE(got.compare(0, got.size() - 3, (big + big), 0, got.size() - 3) == 0);
}

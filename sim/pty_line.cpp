/*
 * Creates a pseudo-terminal pair, optionally spoils its settings, publishes the slave under a
 * chosen path and renders termios settings as text. Open has to succeed before Link, because the
 * link's target is the slave path that Open records. Close undoes both and also runs at the start
 * of Open and on destruction, so one object holds at most one pair.
 */
#include "sim/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sim {

namespace {

// Uses the current errno, which must still be that of the failed call.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// Reads wait this long for a first byte on a dirty line, in tenths of a
// second (VTIME).
constexpr cc_t kDirtyReadWaitDs = 50;

// The member pointer selects which of the termios flag words holds the bit, so one loop can test
// them all.
struct NamedBit {
  const char* name;
  tcflag_t termios::*field;
  tcflag_t bit;
};

// The bits that change, drop, add or hold back bytes, or stop the line, in
// the order DescribeLine lists them.
const NamedBit kNamedBits[] = {
    {"crtscts", &termios::c_cflag, CRTSCTS}, {"ixon", &termios::c_iflag, IXON},
    {"ixoff", &termios::c_iflag, IXOFF},     {"ixany", &termios::c_iflag, IXANY},
    {"istrip", &termios::c_iflag, ISTRIP},   {"inpck", &termios::c_iflag, INPCK},
    {"parmrk", &termios::c_iflag, PARMRK},   {"ignpar", &termios::c_iflag, IGNPAR},
    {"ignbrk", &termios::c_iflag, IGNBRK},   {"brkint", &termios::c_iflag, BRKINT},
    {"inlcr", &termios::c_iflag, INLCR},     {"igncr", &termios::c_iflag, IGNCR},
    {"icrnl", &termios::c_iflag, ICRNL},     {"iuclc", &termios::c_iflag, IUCLC},
    {"imaxbel", &termios::c_iflag, IMAXBEL}, {"opost", &termios::c_oflag, OPOST},
    {"onlcr", &termios::c_oflag, ONLCR},     {"ocrnl", &termios::c_oflag, OCRNL},
    {"olcuc", &termios::c_oflag, OLCUC},     {"onlret", &termios::c_oflag, ONLRET},
    {"isig", &termios::c_lflag, ISIG},       {"icanon", &termios::c_lflag, ICANON},
    {"echo", &termios::c_lflag, ECHO},       {"echonl", &termios::c_lflag, ECHONL},
    {"iexten", &termios::c_lflag, IEXTEN},
};

struct SpeedName {
  speed_t code;
  long bits_per_second;
};

const SpeedName kSpeeds[] = {
    {B0, 0},         {B300, 300},       {B1200, 1200},     {B2400, 2400},
    {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

// The B constants are codes that need not equal the rate, hence the table; a code it lacks is
// printed as a raw number.
std::string SpeedText(speed_t code) {
  for (const SpeedName& s : kSpeeds) {
    if (s.code == code) return std::to_string(s.bits_per_second);
  }
  return "speed code " + std::to_string(code);
}

// With CMSPAR the parity bit is constant, and PARODD then chooses mark over space instead of odd
// over even.
char ParityLetter(tcflag_t cflag) {
  if (!(cflag & PARENB)) return 'N';
  if (cflag & CMSPAR) return (cflag & PARODD) ? 'M' : 'S';
  return (cflag & PARODD) ? 'O' : 'E';
}

// CSIZE covers a field of several bits, so the masked value is compared as a whole; CS8 takes the
// default branch.
int DataBits(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

}  // namespace

// Alters the settings already in tio, so flags not named here survive. The size field is cleared
// first because CS7 ORed onto CS8 would still read as CS8.
void LeaveDirty(termios* tio) {
  tio->c_cflag &= ~static_cast<tcflag_t>(CSIZE | CLOCAL);
  tio->c_cflag |= CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | CREAD | HUPCL;
  tio->c_iflag |= IXON | IXOFF | IXANY | ISTRIP | INPCK | PARMRK | INLCR | IGNCR | IMAXBEL;
  tio->c_oflag |= OPOST | ONLCR | OCRNL;
  tio->c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN;
  // Both values lie dormant while ICANON is set. Once a program clears that flag, a read returns
  // as soon as bytes arrive, or empty after 50 tenths of a second.
  tio->c_cc[VMIN] = 0;
  tio->c_cc[VTIME] = kDirtyReadWaitDs;
  ::cfsetispeed(tio, B9600);
  ::cfsetospeed(tio, B9600);
}

// The speed shown is the output speed. Settings made by LeaveDirty, with CMSPAR clear, begin "9600
// bit/s 7O2, vmin 0, vtime 50; on: crtscts ixon ixoff".
std::string DescribeLine(const termios& tio) {
  std::string out =
      SpeedText(::cfgetospeed(&tio)) + " bit/s " + std::to_string(DataBits(tio.c_cflag)) +
      ParityLetter(tio.c_cflag) + ((tio.c_cflag & CSTOPB) ? "2" : "1") + ", vmin " +
      std::to_string(tio.c_cc[VMIN]) + ", vtime " + std::to_string(tio.c_cc[VTIME]) + "; on:";
  bool any = false;
  for (const NamedBit& b : kNamedBits) {
    if (tio.*b.field & b.bit) {
      out += std::string(" ") + b.name;
      any = true;
    }
  }
  if (!any) out += " none";
  return out;
}

PtyLine::~PtyLine() { Close(); }

// Any earlier pair is closed first, so a failed Open leaves the object closed. The descriptors
// stay in locals until the end, which is why the error paths close them by hand.
bool PtyLine::Open(DeviceState state, std::string* note, std::string* error) {
  Close();
  note->clear();
  // Non-blocking mode makes a write to a full line fail with EAGAIN instead of stalling the
  // simulator; O_NOCTTY keeps the pty from becoming its controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    *error = Reason("posix_openpt");
    return false;
  }
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    *error = Reason("grantpt/unlockpt");
    ::close(master);
    return false;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    *error = Reason("ptsname");
    ::close(master);
    return false;
  }
  // The slave is opened once and closed again, so that the master reports
  // the hang-up of a line that no PC holds from the start. Its settings
  // belong to the pair, not to one open file: they stay after the close.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio;
  if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
    *error = Reason(std::string("open ") + name);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return false;
  }
  bool set = true;
  if (state == DeviceState::kDirty) {
    termios dirty = tio;
    LeaveDirty(&dirty);
    termios now;
    // tcsetattr reports success if any of the requested changes took effect, so the settings are
    // read back to learn what was kept.
    set = ::tcsetattr(slave, TCSANOW, &dirty) == 0 && ::tcgetattr(slave, &now) == 0;
    // Size and parity are the parts compared. A pty that falls back to 8 bits without parity
    // yields "keeps 8 data bits, parity N (asked for 7O)".
    if (set && (now.c_cflag & (CSIZE | PARENB)) != (dirty.c_cflag & (CSIZE | PARENB))) {
      *note = "the pty keeps " + std::to_string(DataBits(now.c_cflag)) + " data bits, parity " +
              ParityLetter(now.c_cflag) + " (asked for " + std::to_string(DataBits(dirty.c_cflag)) +
              ParityLetter(dirty.c_cflag) + ")";
    }
  }
  ::close(slave);
  if (!set) {
    *error = Reason("tcsetattr");
    ::close(master);
    return false;
  }
  // Recorded after the last step that can fail, so is_open() implies a usable slave path.
  master_ = master;
  slave_path_ = name;
  return true;
}

bool PtyLine::Link(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // The result in ec is not examined here; if the folder is still missing, symlink below fails and
  // supplies the error.
  if (!parent.empty()) fs::create_directories(parent, ec);
  // A new link beside the old one, renamed over it: the path never dangles.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  // symlink refuses an existing name, so a leftover temporary is unlinked beforehand; rename, in
  // contrast, replaces its target in one step.
  if (::symlink(slave_path_.c_str(), temp.c_str()) != 0) {
    *error = Reason("symlink " + temp);
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = Reason("rename to " + path);
    ::unlink(temp.c_str());
    return false;
  }
  link_path_ = path;
  return true;
}

// The link goes first because RemoveLink compares its target with slave_path_, which is cleared
// below. A second call finds nothing to do.
void PtyLine::Close() {
  RemoveLink();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  slave_path_.clear();
}

std::string PtyLine::Describe() const {
  termios tio;
  if (master_ < 0 || ::tcgetattr(master_, &tio) != 0) return std::string();
  return DescribeLine(tio);
}

void PtyLine::RemoveLink() {
  if (link_path_.empty()) return;
  char target[256];
  // readlink adds no terminator, so the returned length bounds the string.
  const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
  // Someone may have linked another device there since; leave theirs alone.
  if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slave_path_) {
    ::unlink(link_path_.c_str());
  }
  link_path_.clear();
}

}  // namespace sim

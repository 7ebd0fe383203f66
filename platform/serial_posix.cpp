// The local serial port: a device (a UART, a USB adapter, a pseudo-terminal)
// driven through POSIX termios, behind the serial calls (serial_backend.h).
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "output_queue.h"
#include "port_names.h"
#include "serial_backend.h"
#include "serial_termios.h"

namespace {

// How long Close keeps pushing queued output while the line takes none of
// it, in milliseconds. A line that moves keeps the drain going.
constexpr int kCloseDrainIdleMs = 1000;

// Most bytes taken from the driver by one read.
constexpr size_t kReadAheadBytes = 4096;

// A read that returned nothing (end of file): on a terminal in the layer's
// mode that only happens once the line has been hung up.
bool HungUp(int fd) {
  pollfd pfd = {fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// ---- Line settings ---------------------------------------------------------

struct BaudEntry {
  DWORD baud;
  speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool BaudToSpeed(DWORD baud, speed_t* code) {
  for (const BaudEntry& e : kBauds) {
    if (e.baud == baud) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

DWORD SpeedToBaud(speed_t code) {
  for (const BaudEntry& e : kBauds) {
    if (e.code == code) return e.baud;
  }
  return 0;
}

// c_cflag size flags for 5, 6, 7 and 8 data bits.
constexpr tcflag_t kSizeFlags[] = {CS5, CS6, CS7, CS8};

bool ByteSizeToFlag(BYTE size, tcflag_t* flag) {
  if (size < kMinByteSize || size > kMaxByteSize) return false;
  *flag = kSizeFlags[size - kMinByteSize];
  return true;
}

BYTE FlagToByteSize(tcflag_t cflag) {
  for (BYTE size = kMinByteSize; size < kMaxByteSize; ++size) {
    if ((cflag & CSIZE) == kSizeFlags[size - kMinByteSize]) return size;
  }
  return kMaxByteSize;
}

// Parity bits of c_cflag for a DCB parity; false when this system has no
// such parity.
bool ParityToFlags(BYTE parity, tcflag_t* flags) {
  switch (parity) {
    case NOPARITY:
      *flags = 0;
      return true;
    case ODDPARITY:
      *flags = PARENB | PARODD;
      return true;
    case EVENPARITY:
      *flags = PARENB;
      return true;
#ifdef CMSPAR
    case MARKPARITY:
      *flags = PARENB | PARODD | CMSPAR;
      return true;
    case SPACEPARITY:
      *flags = PARENB | CMSPAR;
      return true;
#endif
    default:
      return false;
  }
}

BYTE FlagsToParity(tcflag_t cflag) {
  if (!(cflag & PARENB)) return NOPARITY;
#ifdef CMSPAR
  if (cflag & CMSPAR) return (cflag & PARODD) ? MARKPARITY : SPACEPARITY;
#endif
  return (cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

tcflag_t ParityMask() {
#ifdef CMSPAR
  return PARENB | PARODD | CMSPAR;
#else
  return PARENB | PARODD;
#endif
}

// Sets or clears one modem line; devices without modem lines (a
// pseudo-terminal) have nothing to set, which is no failure.
void SetModemLine(int fd, int line, bool on) { ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line); }

}  // namespace

// ---- Line settings as termios ---------------------------------------------

namespace {

// Input bits that translate, drop, strip, mark or hold back received bytes,
// or stop and start output on a received character.
constexpr tcflag_t kCookedInput = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                  IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8;
// Output processing and the delays and fill that come with it.
constexpr tcflag_t kCookedOutput = OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL | OFDEL |
                                   NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY;
// Echo, line editing, signals and the extended input functions.
constexpr tcflag_t kCookedLocal = ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                                  ECHOPRT | ECHOKE | FLUSHO | PENDIN | IEXTEN | TOSTOP
#ifdef EXTPROC
                                  | EXTPROC
#endif
    ;
// Control bits that change the character frame or hold output.
tcflag_t FrameAndFlowMask() {
  tcflag_t mask = CSIZE | CSTOPB | ParityMask() | CRTSCTS;
#ifdef ADDRB
  mask |= ADDRB;  // RS-485 address mode: a ninth bit on every character
#endif
  return mask;
}

// The flow control bits the DCB asks for.
tcflag_t FlowInput(const DCB& dcb) { return (dcb.fOutX ? IXON : 0) | (dcb.fInX ? IXOFF : 0); }

}  // namespace

bool DcbToTermios(const DCB& dcb, termios* tio) {
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;
  if (!BaudToSpeed(dcb.BaudRate, &speed) || !ByteSizeToFlag(dcb.ByteSize, &size) ||
      !ParityToFlags(dcb.Parity, &parity) || dcb.StopBits > TWOSTOPBITS) {
    return false;
  }
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;

  termios out = *tio;
  out.c_iflag &= ~kCookedInput;
  out.c_oflag &= ~kCookedOutput;
  out.c_lflag &= ~kCookedLocal;
  out.c_cflag &= ~FrameAndFlowMask();
  // The receiver is on and the carrier line is not watched, as on a port
  // that the program drives without modem control.
  out.c_cflag |= CREAD | CLOCAL | size | parity;
  if (dcb.StopBits != ONESTOPBIT) out.c_cflag |= CSTOPB;  // 1.5 stop bits: the nearest is 2
  if (dcb.fParity && parity) out.c_iflag |= INPCK;
  if (WantsRtsCts(dcb)) out.c_cflag |= CRTSCTS;
  out.c_iflag |= FlowInput(dcb);
  out.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  out.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // A read returns as soon as one byte is there (and, the port being
  // non-blocking, at once when none is): no timer holds bytes back.
  out.c_cc[VMIN] = 1;
  out.c_cc[VTIME] = 0;
  if (cfsetispeed(&out, speed) != 0 || cfsetospeed(&out, speed) != 0) return false;
  *tio = out;
  return true;
}

bool TermiosHolds(const termios& asked, const termios& now) {
  const tcflag_t cflagBits = FrameAndFlowMask();
  // INPCK and the flow control bits may be asked for; the rest must be off.
  const tcflag_t iflagBits = kCookedInput;
  return cfgetospeed(&now) == cfgetospeed(&asked) &&
         (now.c_cflag & cflagBits) == (asked.c_cflag & cflagBits) &&
         (now.c_iflag & iflagBits) == (asked.c_iflag & iflagBits) &&
         (now.c_oflag & kCookedOutput) == 0 && (now.c_lflag & kCookedLocal) == 0 &&
         now.c_cc[VMIN] == asked.c_cc[VMIN] && now.c_cc[VTIME] == asked.c_cc[VTIME];
}

// ---- The port --------------------------------------------------------------

namespace {

class LocalPort final : public SerialBackend {
 public:
  explicit LocalPort(int fd) : m_fd(fd) {}

  bool GetState(DCB* dcb) override;
  bool SetState(const DCB& dcb) override;
  bool Purge(DWORD flags) override;
  bool PushOutput() override;
  bool Write(const char* bytes, DWORD n, DWORD* taken) override;
  bool Read(char* buffer, DWORD want, DWORD* got) override;
  bool Close() override;

  void AskLowLatency();

 private:
  size_t Buffered() const { return m_in.size() - m_inHead; }
  void DropInput() {
    m_in.clear();
    m_inHead = 0;
  }
  int PushQueue();
  void PushQueueQuietly();
  void DrainQueue();
  void RestoreLatency();
  bool ReadAvailable(char* buf, DWORD want, DWORD* got);

  int m_fd;
  // Output that the driver has not taken yet.
  OutputQueue m_out;
  // Input taken from the driver ahead of the program's reads: m_in[m_inHead..].
  // The program reads a byte at a time; the driver is asked for whatever it
  // has, once, instead of once per byte.
  std::string m_in;
  size_t m_inHead = 0;
  // The driver's serial flags as they were before the open asked for low
  // latency; put back on close. Unset when nothing was changed.
  bool m_restoreSerialFlags = false;
  int m_oldSerialFlags = 0;
};

// Writes queued output while the driver takes it. Returns 0, or the errno of
// a write that failed for a reason other than a full driver buffer.
int LocalPort::PushQueue() {
  if (lost()) {
    m_out.Clear();
    return EIO;
  }
  while (!m_out.empty()) {
    const ssize_t n = ::write(m_fd, m_out.data(), m_out.size());
    if (n > 0) {
      m_out.Consume(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return NoteFailure(errno);
    break;
  }
  return 0;
}

// Pushes queued output out before a call that is not a write. A failure here
// belongs to the writes: the next WriteFile reports it.
void LocalPort::PushQueueQuietly() {
  const int saved = errno;
  PushQueue();
  errno = saved;
}

// Pushes the whole queue, waiting for the line as long as it keeps taking
// bytes; gives up after kCloseDrainIdleMs without progress or on an error.
void LocalPort::DrainQueue() {
  while (!m_out.empty()) {
    const size_t before = m_out.size();
    if (PushQueue() != 0) return;
    if (m_out.empty()) return;
    if (m_out.size() < before) continue;
    pollfd pfd = {m_fd, POLLOUT, 0};
    const int rc = ::poll(&pfd, 1, kCloseDrainIdleMs);
    if (rc == 0) return;
    if (rc < 0 && errno != EINTR) return;
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
  }
}

// Asks the driver to pass received bytes on at once rather than gather them
// (on a USB adapter this shortens the latency timer, typically from 16 ms to
// 1 ms) and remembers the old flags. A driver without these requests (a
// pseudo-terminal) or one that refuses them is left as it is.
void LocalPort::AskLowLatency() {
  serial_struct ss;
  if (::ioctl(m_fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY)) return;
  const int old = ss.flags;
  ss.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(m_fd, TIOCSSERIAL, &ss) != 0) return;
  m_oldSerialFlags = old;
  m_restoreSerialFlags = true;
}

// Puts back the flags that AskLowLatency changed.
void LocalPort::RestoreLatency() {
  if (!m_restoreSerialFlags) return;
  serial_struct ss;
  if (::ioctl(m_fd, TIOCGSERIAL, &ss) != 0) return;
  ss.flags = (ss.flags & ~ASYNC_LOW_LATENCY) | (m_oldSerialFlags & ASYNC_LOW_LATENCY);
  ::ioctl(m_fd, TIOCSSERIAL, &ss);
}

// Moves up to want - *got bytes of what has arrived into buf + *got: first
// what was read ahead, then what the driver has now (the surplus of one
// driver read is kept for the next call). False on a read error other than
// "nothing there", with errno set.
bool LocalPort::ReadAvailable(char* buf, DWORD want, DWORD* got) {
  while (*got < want) {
    if (Buffered() > 0) {
      const size_t n = std::min<size_t>(Buffered(), want - *got);
      std::memcpy(buf + *got, m_in.data() + m_inHead, n);
      m_inHead += n;
      *got += static_cast<DWORD>(n);
      if (Buffered() == 0) DropInput();
      continue;
    }
    char chunk[kReadAheadBytes];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n > 0) {
      m_in.assign(chunk, static_cast<size_t>(n));
      m_inHead = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && HungUp(m_fd)) {
      errno = NoteFailure(EIO);
      return false;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteFailure(errno);
      return false;
    }
    break;
  }
  return true;
}

bool LocalPort::GetState(DCB* lpDCB) {
  termios tio;
  if (::tcgetattr(m_fd, &tio) != 0) return SerialFail(errno);

  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = SpeedToBaud(cfgetospeed(&tio));
  // The line never interprets bytes: binary mode is the only mode.
  dcb.fBinary = 1;
  dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
  dcb.ByteSize = FlagToByteSize(tio.c_cflag);
  dcb.Parity = FlagsToParity(tio.c_cflag);
  dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;

  const bool rtscts = (tio.c_cflag & CRTSCTS) != 0;
  int lines = 0;
  // Without modem lines (a pseudo-terminal) both lines count as raised, as
  // the system raises them when a port opens.
  const bool haveLines = ::ioctl(m_fd, TIOCMGET, &lines) == 0;
  const bool dtr = !haveLines || (lines & TIOCM_DTR);
  const bool rts = !haveLines || (lines & TIOCM_RTS);
  dcb.fOutxCtsFlow = rtscts ? 1 : 0;
  dcb.fRtsControl =
      rtscts ? RTS_CONTROL_HANDSHAKE : (rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
  dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
  dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  *lpDCB = dcb;
  return true;
}

bool LocalPort::SetState(const DCB& dcb) {
  termios tio;
  if (::tcgetattr(m_fd, &tio) != 0) return SerialFail(errno);
  if (!DcbToTermios(dcb, &tio)) return SerialFail(EINVAL);
  if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return SerialFail(errno);
  termios now;
  if (::tcgetattr(m_fd, &now) != 0) return SerialFail(errno);
  if (!TermiosHolds(tio, now)) return SerialFail(EINVAL);
  if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
    SetModemLine(m_fd, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
  }
  SetModemLine(m_fd, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
  return true;
}

bool LocalPort::Purge(DWORD flags) {
  // Queued output counts as writes in flight: aborting or clearing the
  // transmit side drops it; otherwise it is pushed on as at every call.
  if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) {
    m_out.Clear();
  } else {
    PushQueueQuietly();
  }
  if ((flags & PURGE_TXCLEAR) && ::tcflush(m_fd, TCOFLUSH) != 0) return SerialFail(errno);
  if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) DropInput();
  if ((flags & PURGE_RXCLEAR) && ::tcflush(m_fd, TCIFLUSH) != 0) return SerialFail(errno);
  return true;
}

bool LocalPort::PushOutput() {
  if (const int err = PushQueue()) return SerialFail(err);
  return true;
}

bool LocalPort::Write(const char* data, DWORD n, DWORD* taken) {
  DWORD done = 0;
  // Bytes go straight to the driver only when nothing older waits before them.
  while (m_out.empty() && done < n) {
    const ssize_t w = ::write(m_fd, data + done, n - done);
    if (w > 0) {
      done += static_cast<DWORD>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SerialFail(NoteFailure(errno));
    break;
  }
  const DWORD rest = n - done;
  if (rest > 0) {
    if (!m_out.Fits(rest)) {
      // The rest is refused rather than dropped unseen.
      *taken = done;
      return SerialFail(ENOBUFS);
    }
    m_out.Append(data + done, rest);
  }
  *taken = n;
  return true;
}

bool LocalPort::Read(char* buffer, DWORD want, DWORD* got) {
  PushQueueQuietly();
  if (!ReadAvailable(buffer, want, got)) return SerialFail(errno);
  return true;
}

bool LocalPort::Close() {
  DrainQueue();
  RestoreLatency();
  ::ioctl(m_fd, TIOCNXCL);
  ::flock(m_fd, LOCK_UN);
  const int rc = ::close(m_fd);
  const int err = errno;
  m_fd = -1;
  if (rc != 0) return SerialFail(err);
  return true;
}

}  // namespace

std::unique_ptr<SerialBackend> OpenLocalPort(const char* name) {
  const std::string path = ResolvePortName(name);
  if (path.empty()) {
    SerialFail(ENOENT);
    return nullptr;
  }
  // O_NONBLOCK: neither the open (waiting for carrier) nor any later read or
  // write may block the program.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SerialFail(errno);
    return nullptr;
  }
  int err = 0;
  if (!::isatty(fd)) {
    err = ENOTTY;
  } else {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      err = errno == EWOULDBLOCK ? EBUSY : errno;
      break;
    }
  }
  // Further opens of the device fail (for anyone without the privilege to
  // override it) until Close clears this again.
  if (err == 0 && ::ioctl(fd, TIOCEXCL) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    SerialFail(err);
    return nullptr;
  }
  auto port = std::make_unique<LocalPort>(fd);
  port->AskLowLatency();
  return port;
}

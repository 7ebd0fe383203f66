#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "interrupt.h"
#include "line_trace.h"
#include "net_port.h"
#include "serial.h"
#include "serial_termios.h"

namespace {

// How long CloseHandle keeps pushing queued output while the line takes none
// of it, in milliseconds. A line that moves keeps the drain going.
constexpr int kCloseDrainIdleMs = 1000;
// Most output that a handle queues before WriteFile refuses more, in bytes:
// a peer that never reads must not make the queue grow without end.
constexpr size_t kMaxQueuedBytes = 16u << 20;
// Consumed output is dropped from the queue's front once it is this large,
// in bytes, so that appending never copies the whole history.
constexpr size_t kQueueCompactBytes = 1u << 16;

// Most bytes taken from the driver by one read.
constexpr size_t kReadAheadBytes = 4096;

// One open port. A HANDLE is a pointer to one of these: a local device
// (fd) or a network port (net, fd -1).
struct Port {
  int fd = -1;
  std::unique_ptr<netport::NetPort> net;
  DWORD evtMask = 0;
  // Output that the driver has not taken yet: out[outHead..] in order.
  std::string out;
  size_t outHead = 0;
  // Input taken from the driver ahead of the program's reads: in[inHead..].
  // The program reads a byte at a time; the driver is asked for whatever it
  // has, once, instead of once per byte.
  std::string in;
  size_t inHead = 0;
  // The driver's serial flags as they were before the open asked for low
  // latency; put back on close. Unset when nothing was changed.
  bool restoreSerialFlags = false;
  int oldSerialFlags = 0;
  // When the last write began handing its bytes on (LastWriteMark).
  PauseMark lastWrite = 0;
  // The device went away (unplugged, or the far end hung up): nothing more
  // is written, nothing more is read.
  bool lost = false;

  size_t Queued() const { return out.size() - outHead; }
  size_t Buffered() const { return in.size() - inHead; }
  void DropInput() {
    in.clear();
    inHead = 0;
  }
};

int g_lastErrno = 0;
// Why the last network port failed, in network terms; "" when the last
// failure was not a network port's.
std::string g_lastNetReason;

// errno values with which the driver says that the device is gone: an
// unplugged adapter, a far end that hung up, a closed connection.
bool IsGoneErrno(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == ECONNRESET;
}

// Notes a failed read or write: the port is lost when err says the device
// went away. Returns err.
int NoteFailure(Port& port, int err) {
  if (IsGoneErrno(err) && !port.lost) {
    port.lost = true;
    TraceLine(LineEvent::kLost, static_cast<DWORD>(err));
  }
  return err;
}

// A read that returned nothing (end of file): on a terminal in the layer's
// mode that only happens once the line has been hung up.
bool HungUp(int fd) {
  pollfd pfd = {fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

std::unordered_set<Port*>& LivePorts() {
  static std::unordered_set<Port*> ports;
  return ports;
}

BOOL Fail(int err) {
  g_lastErrno = err;
  g_lastNetReason.clear();
  errno = err;
  return FALSE;
}

// errno for a network port's failure, classified as a local port's would be
// (ClassifyOpenFailure): a host that is not found is a missing device, a
// port in use a busy one, a dropped connection a device gone away.
int ErrnoOfNetError(netport::NetError error, int sysErrno) {
  switch (error) {
    case netport::NetError::kNone:
      return 0;
    case netport::NetError::kBadUrl:
      return EINVAL;
    case netport::NetError::kHostNotFound:
      return ENOENT;
    case netport::NetError::kRefused:
      return ECONNREFUSED;
    case netport::NetError::kConnectTimeout:
      return ETIMEDOUT;
    case netport::NetError::kSettingsRefused:
      return EPROTO;
    case netport::NetError::kBadSetting:
      return EINVAL;
    case netport::NetError::kNotOpen:
      return EBADF;
    case netport::NetError::kQueueFull:
      return ENOBUFS;
    case netport::NetError::kInUse:
      return EBUSY;
    case netport::NetError::kDropped:
      return EIO;
    case netport::NetError::kSystem:
      return sysErrno != 0 ? sysErrno : EIO;
  }
  return EIO;
}

// Fails a call on a network port, keeping the port's reason; a dropped
// connection makes the port lost.
BOOL FailNet(Port* port, const netport::NetPort& net) {
  const int err = ErrnoOfNetError(net.error(), net.sysErrno());
  if (port != nullptr && net.error() == netport::NetError::kDropped) NoteFailure(*port, err);
  Fail(err);
  g_lastNetReason = net.Reason();
  return FALSE;
}

Port* PortOf(HANDLE h) {
  auto* port = static_cast<Port*>(h);
  if (h == INVALID_HANDLE_VALUE || !LivePorts().count(port)) return nullptr;
  return port;
}

// Writes queued output while the driver takes it. Returns 0, or the errno of
// a write that failed for a reason other than a full driver buffer.
int PushQueue(Port& port) {
  if (port.lost) {
    port.out.clear();
    port.outHead = 0;
    return EIO;
  }
  while (port.Queued() > 0) {
    const ssize_t n = ::write(port.fd, port.out.data() + port.outHead, port.Queued());
    if (n > 0) {
      port.outHead += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return NoteFailure(port, errno);
    break;
  }
  if (port.Queued() == 0) {
    port.out.clear();
    port.outHead = 0;
  } else if (port.outHead >= kQueueCompactBytes) {
    port.out.erase(0, port.outHead);
    port.outHead = 0;
  }
  return 0;
}

// Pushes queued output out before a call that is not a write. A failure here
// belongs to the writes: the next WriteFile reports it.
void PushQueueQuietly(Port& port) {
  const int saved = errno;
  PushQueue(port);
  errno = saved;
}

// Pushes the whole queue, waiting for the line as long as it keeps taking
// bytes; gives up after kCloseDrainIdleMs without progress or on an error.
void DrainQueue(Port& port) {
  while (port.Queued() > 0) {
    const size_t before = port.Queued();
    if (PushQueue(port) != 0) return;
    if (port.Queued() == 0) return;
    if (port.Queued() < before) continue;
    pollfd pfd = {port.fd, POLLOUT, 0};
    const int rc = ::poll(&pfd, 1, kCloseDrainIdleMs);
    if (rc == 0) return;
    if (rc < 0 && errno != EINTR) return;
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
  }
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
constexpr BYTE kMinByteSize = 5;
constexpr BYTE kMaxByteSize = 8;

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

// ---- Latency -------------------------------------------------------------

// Asks the driver to pass received bytes on at once rather than gather them
// (on a USB adapter this shortens the latency timer, typically from 16 ms to
// 1 ms) and remembers the old flags. A driver without these requests (a
// pseudo-terminal) or one that refuses them is left as it is.
void AskLowLatency(Port& port) {
  serial_struct ss;
  if (::ioctl(port.fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY)) return;
  const int old = ss.flags;
  ss.flags |= ASYNC_LOW_LATENCY;
  if (::ioctl(port.fd, TIOCSSERIAL, &ss) != 0) return;
  port.oldSerialFlags = old;
  port.restoreSerialFlags = true;
}

// Puts back the flags that AskLowLatency changed.
void RestoreLatency(Port& port) {
  if (!port.restoreSerialFlags) return;
  serial_struct ss;
  if (::ioctl(port.fd, TIOCGSERIAL, &ss) != 0) return;
  ss.flags = (ss.flags & ~ASYNC_LOW_LATENCY) | (port.oldSerialFlags & ASYNC_LOW_LATENCY);
  ::ioctl(port.fd, TIOCSSERIAL, &ss);
}

// ---- Reads ---------------------------------------------------------------

// Reads what has arrived, up to want bytes in all. Returns false on a read
// error other than "nothing there".
// Moves up to want - *got bytes of what has arrived into buf + *got: first
// what was read ahead, then what the driver has now (the surplus of one
// driver read is kept for the next call).
bool ReadAvailable(Port& port, char* buf, DWORD want, DWORD* got) {
  while (*got < want) {
    if (port.Buffered() > 0) {
      const size_t n = std::min<size_t>(port.Buffered(), want - *got);
      std::memcpy(buf + *got, port.in.data() + port.inHead, n);
      port.inHead += n;
      *got += static_cast<DWORD>(n);
      if (port.Buffered() == 0) port.DropInput();
      continue;
    }
    char chunk[kReadAheadBytes];
    const ssize_t n = ::read(port.fd, chunk, sizeof chunk);
    if (n > 0) {
      port.in.assign(chunk, static_cast<size_t>(n));
      port.inHead = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && HungUp(port.fd)) {
      errno = NoteFailure(port, EIO);
      return false;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteFailure(port, errno);
      return false;
    }
    break;
  }
  return true;
}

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
bool WantsRtsCts(const DCB& dcb) {
  return dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
}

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

int SerialLastErrno() { return g_lastErrno; }

std::string SerialLastError() {
  if (!g_lastNetReason.empty()) return g_lastNetReason;
  return g_lastErrno ? std::strerror(g_lastErrno) : std::string();
}

// ---- Opening and closing -------------------------------------------------

namespace {

// Opens a network port: connects and sets the line up (net_port.h).
HANDLE OpenNetPort(const std::string& url) {
  auto net = std::make_unique<netport::NetPort>();
  if (!net->Open(url)) {
    FailNet(nullptr, *net);
    return INVALID_HANDLE_VALUE;
  }
  auto* port = new Port;
  port->net = std::move(net);
  LivePorts().insert(port);
  return port;
}

// The DCB's line as the network port's settings; false for a line that
// RFC 2217 cannot carry.
bool DcbToLine(const DCB& dcb, netport::LineSettings* line) {
  static constexpr netport::Parity kParities[] = {netport::Parity::kNone, netport::Parity::kOdd,
                                                  netport::Parity::kEven, netport::Parity::kMark,
                                                  netport::Parity::kSpace};
  static constexpr netport::StopBits kStops[] = {
      netport::StopBits::kOne, netport::StopBits::kOneAndHalf, netport::StopBits::kTwo};
  if (dcb.BaudRate == 0 || dcb.ByteSize < kMinByteSize || dcb.ByteSize > kMaxByteSize ||
      dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) {
    return false;
  }
  line->baud = dcb.BaudRate;
  line->dataBits = dcb.ByteSize;
  line->parity = kParities[dcb.Parity];
  line->stopBits = kStops[dcb.StopBits];
  line->flow = WantsRtsCts(dcb)          ? netport::FlowControl::kHardware
               : (dcb.fOutX || dcb.fInX) ? netport::FlowControl::kXonXoff
                                         : netport::FlowControl::kNone;
  return true;
}

bool SameLine(const netport::LineSettings& a, const netport::LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits && a.flow == b.flow;
}

// The network port's line as GetCommState reports it.
void LineToDcb(const netport::LineSettings& line, DCB* dcb) {
  dcb->BaudRate = line.baud;
  dcb->fBinary = 1;
  dcb->ByteSize = line.dataBits;
  switch (line.parity) {
    case netport::Parity::kOdd:
      dcb->Parity = ODDPARITY;
      break;
    case netport::Parity::kEven:
      dcb->Parity = EVENPARITY;
      break;
    case netport::Parity::kMark:
      dcb->Parity = MARKPARITY;
      break;
    case netport::Parity::kSpace:
      dcb->Parity = SPACEPARITY;
      break;
    default:
      dcb->Parity = NOPARITY;
  }
  dcb->StopBits = line.stopBits == netport::StopBits::kTwo          ? TWOSTOPBITS
                  : line.stopBits == netport::StopBits::kOneAndHalf ? ONE5STOPBITS
                                                                    : ONESTOPBIT;
  const bool hardware = line.flow == netport::FlowControl::kHardware;
  dcb->fOutxCtsFlow = hardware ? 1 : 0;
  dcb->fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fOutX = dcb->fInX = line.flow == netport::FlowControl::kXonXoff ? 1 : 0;
  dcb->fTXContinueOnXoff = 1;
  dcb->XonChar = 0x11;
  dcb->XoffChar = 0x13;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  const std::string url = PortUrl(lpFileName);
  if (!url.empty()) return OpenNetPort(url);
  const std::string path = ResolvePortName(lpFileName);
  if (path.empty()) {
    Fail(ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK: neither the open (waiting for carrier) nor any later read or
  // write may block the program.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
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
  // override it) until CloseHandle clears this again.
  if (err == 0 && ::ioctl(fd, TIOCEXCL) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    Fail(err);
    return INVALID_HANDLE_VALUE;
  }
  auto* port = new Port;
  port->fd = fd;
  AskLowLatency(*port);
  LivePorts().insert(port);
  return port;
}

BOOL CloseHandle(HANDLE hObject) {
  Port* port = PortOf(hObject);
  if (!port) return Fail(EBADF);
  if (port->net) {
    port->net->Close();
    LivePorts().erase(port);
    delete port;
    return TRUE;
  }
  DrainQueue(*port);
  RestoreLatency(*port);
  ::ioctl(port->fd, TIOCNXCL);
  ::flock(port->fd, LOCK_UN);
  const int rc = ::close(port->fd);
  const int err = errno;
  LivePorts().erase(port);
  delete port;
  if (rc != 0) return Fail(err);
  return TRUE;
}

// ---- Line settings -------------------------------------------------------

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpDCB) return Fail(EINVAL);
  if (port->net) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof(DCB);
    LineToDcb(port->net->line(), &dcb);
    *lpDCB = dcb;
    return TRUE;
  }
  termios tio;
  if (::tcgetattr(port->fd, &tio) != 0) return Fail(errno);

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
  const bool haveLines = ::ioctl(port->fd, TIOCMGET, &lines) == 0;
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
  return TRUE;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpDCB) return Fail(EINVAL);
  const DCB& dcb = *lpDCB;
  if (port->net) {
    netport::LineSettings line;
    if (!DcbToLine(dcb, &line)) return Fail(EINVAL);
    // The open set the line up and checked it; only a change goes out.
    if (SameLine(line, port->net->line())) return TRUE;
    return port->net->SetLine(line) ? TRUE : FailNet(port, *port->net);
  }
  termios tio;
  if (::tcgetattr(port->fd, &tio) != 0) return Fail(errno);
  if (!DcbToTermios(dcb, &tio)) return Fail(EINVAL);
  if (::tcsetattr(port->fd, TCSANOW, &tio) != 0) return Fail(errno);
  termios now;
  if (::tcgetattr(port->fd, &now) != 0) return Fail(errno);
  if (!TermiosHolds(tio, now)) return Fail(EINVAL);
  if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
    SetModemLine(port->fd, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
  }
  SetModemLine(port->fd, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
  return TRUE;
}

BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  port->evtMask = dwEvtMask;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpCommTimeouts) return Fail(EINVAL);
  const COMMTIMEOUTS& t = *lpCommTimeouts;
  // Reads return at once with what has arrived, the only form the program
  // uses; a form that would make reads wait is refused rather than ignored.
  // Writes never wait, so their time-outs change nothing.
  if (t.ReadIntervalTimeout != MAXDWORD || t.ReadTotalTimeoutMultiplier != 0 ||
      t.ReadTotalTimeoutConstant != 0) {
    return Fail(ENOTSUP);
  }
  return TRUE;
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  TraceLine(LineEvent::kPurge, dwFlags);
  if (port->net) {
    // What the socket has not taken yet stays: the network port keeps no
    // transmit queue that a purge could reach.
    if (port->lost) return Fail(EIO);
    if ((dwFlags & (PURGE_RXABORT | PURGE_RXCLEAR)) && !port->net->PurgeReceive()) {
      return FailNet(port, *port->net);
    }
    return TRUE;
  }
  // Queued output counts as writes in flight: aborting or clearing the
  // transmit side drops it; otherwise it is pushed on as at every call.
  if (dwFlags & (PURGE_TXABORT | PURGE_TXCLEAR)) {
    port->out.clear();
    port->outHead = 0;
  } else {
    PushQueueQuietly(*port);
  }
  if ((dwFlags & PURGE_TXCLEAR) && ::tcflush(port->fd, TCOFLUSH) != 0) return Fail(errno);
  if (dwFlags & (PURGE_RXABORT | PURGE_RXCLEAR)) port->DropInput();
  if ((dwFlags & PURGE_RXCLEAR) && ::tcflush(port->fd, TCIFLUSH) != 0) return Fail(errno);
  return TRUE;
}

// ---- Data ----------------------------------------------------------------

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  // After an interrupt nothing more goes out.
  InterruptCheck();
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpBuffer && nNumberOfBytesToWrite > 0) return Fail(EINVAL);
  // A device that went away takes nothing more.
  if (port->lost) return Fail(EIO);
  if (!port->net) {
    if (const int err = PushQueue(*port)) return Fail(err);
  }

  // The bytes are handed on from here; the trace and paced writes take this
  // moment as the write's.
  port->lastWrite = PauseMarkNow();
  const auto* data = static_cast<const char*>(lpBuffer);
  if (port->net) {
    if (!port->net->Write(data, nNumberOfBytesToWrite)) return FailNet(port, *port->net);
    if (g_lineTrace) {
      g_lineTrace->Add(LineEvent::kWrite, port->lastWrite, nNumberOfBytesToWrite, data,
                       nNumberOfBytesToWrite);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
  }
  DWORD done = 0;
  // Bytes go straight to the driver only when nothing older waits before them.
  while (port->Queued() == 0 && done < nNumberOfBytesToWrite) {
    const ssize_t n = ::write(port->fd, data + done, nNumberOfBytesToWrite - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(NoteFailure(*port, errno));
    break;
  }
  const DWORD rest = nNumberOfBytesToWrite - done;
  if (rest > 0) {
    if (port->Queued() + rest > kMaxQueuedBytes) {
      // The rest is refused rather than dropped unseen: the count tells the
      // caller how much of this call left.
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return Fail(ENOBUFS);
    }
    port->out.append(data + done, rest);
  }
  if (g_lineTrace) {
    g_lineTrace->Add(LineEvent::kWrite, port->lastWrite, nNumberOfBytesToWrite, data,
                     nNumberOfBytesToWrite);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
  return TRUE;
}

bool SerialDeviceLost(HANDLE hFile) {
  const Port* port = PortOf(hFile);
  return port != nullptr && port->lost;
}

PauseMark LastWriteMark(HANDLE hFile) {
  const Port* port = PortOf(hFile);
  return port ? port->lastWrite : 0;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  InterruptCheck();
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpBuffer && nNumberOfBytesToRead > 0) return Fail(EINVAL);
  if (port->lost) return Fail(EIO);
  const PauseMark tracedAt = g_lineTrace ? PauseMarkNow() : 0;
  auto* buf = static_cast<char*>(lpBuffer);
  DWORD got = 0;
  if (port->net) {
    const long n = port->net->Read(buf, nNumberOfBytesToRead);
    if (n < 0) return FailNet(port, *port->net);
    got = static_cast<DWORD>(n);
  } else {
    PushQueueQuietly(*port);
    if (!ReadAvailable(*port, buf, nNumberOfBytesToRead, &got)) return Fail(errno);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
  if (g_lineTrace) g_lineTrace->Add(LineEvent::kRead, tracedAt, nNumberOfBytesToRead, buf, got);
  return TRUE;
}

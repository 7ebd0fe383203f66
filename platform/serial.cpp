// The serial calls over their backends (serial_backend.h): the handle, the
// arguments, the lost state, the write marks, the line trace and the
// interrupt checks are kept here, the same for every kind of port.
#include "serial.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "interrupt.h"
#include "line_trace.h"
#include "port_names.h"
#include "serial_backend.h"

namespace {

// One open port. A HANDLE is a pointer to one of these.
struct Port {
  std::unique_ptr<SerialBackend> backend;
  DWORD evtMask = 0;
  // When the last write began handing its bytes on (LastWriteMark).
  PauseMark lastWrite = 0;
};

// The last failure: its errno, its reason in words, and for a network port
// the network's error (kNone when the last failure was not a network
// port's).
int g_lastErrno = 0;
std::string g_lastReason;
netport::NetError g_lastNetError = netport::NetError::kNone;

// errno values with which the driver says that the device is gone: an
// unplugged adapter, a far end that hung up, a closed connection.
bool IsGoneErrno(int err) {
  return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE || err == ECONNRESET;
}

std::unordered_set<Port*>& LivePorts() {
  static std::unordered_set<Port*> ports;
  return ports;
}

// The port found last: a paced download asks for the same one three times a
// piece (the write, its mark, the lost check), and a hash lookup at every
// wake-up costs cache misses. Cleared when that port closes.
Port* g_lastPort = nullptr;

Port* PortOf(HANDLE h) {
  auto* port = static_cast<Port*>(h);
  if (port == g_lastPort && port != nullptr) return port;
  if (h == INVALID_HANDLE_VALUE || !LivePorts().count(port)) return nullptr;
  g_lastPort = port;
  return port;
}

BOOL Fail(int err) {
  SerialFail(err);
  return FALSE;
}

// The port for a read or write of n bytes at buffer, after the interrupt
// check (after an interrupt nothing more goes out); null, the failure
// recorded, for a bad handle or buffer and for a device that went away,
// which takes and gives nothing more.
Port* DataPort(HANDLE h, const void* buffer, DWORD n) {
  InterruptCheck();
  Port* port = PortOf(h);
  const int err = !port ? EBADF : !buffer && n > 0 ? EINVAL : port->backend->lost() ? EIO : 0;
  if (err != 0) {
    SerialFail(err);
    return nullptr;
  }
  return port;
}

}  // namespace

int SerialBackend::NoteFailure(int err) {
  if (IsGoneErrno(err) && !m_lost) {
    m_lost = true;
    TraceLine(LineEvent::kLost, static_cast<DWORD>(err));
  }
  return err;
}

bool SerialFail(int err) {
  g_lastErrno = err;
  g_lastReason = err ? std::strerror(err) : "";
  g_lastNetError = netport::NetError::kNone;
  errno = err;
  return false;
}

bool SerialFailNet(int err, netport::NetError error, const std::string& reason) {
  SerialFail(err);
  g_lastReason = reason;
  g_lastNetError = error;
  return false;
}

int SerialLastErrno() { return g_lastErrno; }

std::string SerialLastError() { return g_lastReason; }

SerialFault ClassifyErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case ELOOP:
      return SerialFault::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return SerialFault::kDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return SerialFault::kBusy;
    case ENOTTY:
      return SerialFault::kNotSerial;
    default:
      return SerialFault::kOther;
  }
}

SerialFault ClassifyOpenFailure(const char* name, int err) {
  if (name == nullptr || *name == '\0') return SerialFault::kNoName;
  if (ResolvePortName(name).empty()) return SerialFault::kNotAPort;
  if (!PortUrl(name).empty()) return ClassifyNetFailure(g_lastNetError, g_lastErrno);
  // Opening a socket gives ENXIO, as a missing device does: the path tells.
  struct stat st;
  if (err == ENXIO && ::stat(ResolvePortName(name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    return SerialFault::kSocket;
  }
  if (err == ELOOP) return SerialFault::kLinkLoop;
  return ClassifyErrno(err);
}

// ---- Opening and closing -------------------------------------------------

namespace {
SerialOpenHook g_openHook = nullptr;
}  // namespace

void SetSerialOpenHookForTest(SerialOpenHook hook) { g_openHook = hook; }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  const std::string url = PortUrl(lpFileName);
  std::unique_ptr<SerialBackend> backend =
      !url.empty()  ? OpenNetworkPort(url)
      : g_openHook ? g_openHook(lpFileName)
                   : OpenLocalPort(lpFileName);
  if (!backend) return INVALID_HANDLE_VALUE;
  auto* port = new Port;
  port->backend = std::move(backend);
  LivePorts().insert(port);
  return port;
}

BOOL CloseHandle(HANDLE hObject) {
  Port* port = PortOf(hObject);
  if (!port) return Fail(EBADF);
  const bool closed = port->backend->Close();
  LivePorts().erase(port);
  if (g_lastPort == port) g_lastPort = nullptr;
  delete port;
  return closed ? TRUE : FALSE;
}

// ---- Line settings -------------------------------------------------------

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpDCB) return Fail(EINVAL);
  return port->backend->GetState(lpDCB) ? TRUE : FALSE;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  Port* port = PortOf(hFile);
  if (!port) return Fail(EBADF);
  if (!lpDCB) return Fail(EINVAL);
  return port->backend->SetState(*lpDCB) ? TRUE : FALSE;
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
  return port->backend->Purge(dwFlags) ? TRUE : FALSE;
}

// ---- Data ----------------------------------------------------------------

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  Port* port = DataPort(hFile, lpBuffer, nNumberOfBytesToWrite);
  if (!port || !port->backend->PushOutput()) return FALSE;

  // The bytes are handed on from here; the trace and paced writes take this
  // moment as the write's.
  port->lastWrite = PauseMarkNow();
  const auto* data = static_cast<const char*>(lpBuffer);
  DWORD taken = 0;
  if (!port->backend->Write(data, nNumberOfBytesToWrite, &taken)) {
    // The count tells the caller how much of this call left.
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = taken;
    return FALSE;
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
  return port != nullptr && port->backend->lost();
}

PauseMark LastWriteMark(HANDLE hFile) {
  const Port* port = PortOf(hFile);
  return port ? port->lastWrite : 0;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  Port* port = DataPort(hFile, lpBuffer, nNumberOfBytesToRead);
  if (!port) return FALSE;
  const PauseMark tracedAt = g_lineTrace ? PauseMarkNow() : 0;
  auto* buf = static_cast<char*>(lpBuffer);
  DWORD got = 0;
  if (!port->backend->Read(buf, nNumberOfBytesToRead, &got)) return FALSE;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
  if (g_lineTrace) g_lineTrace->Add(LineEvent::kRead, tracedAt, nNumberOfBytesToRead, buf, got);
  return TRUE;
}

// What the serial calls (serial.h, serial.cpp) ask of a port, whatever is
// behind it: one class per kind of port, a local device over termios
// (serial_posix.cpp) or a network port (serial_net.cpp). The calls check
// the handle and the arguments, refuse a port that is lost, stamp writes,
// record the line trace and act on interrupts; a backend only moves bytes
// and settings, with the promises of serial.h. A backend that fails records
// why (SerialFail, SerialFailNet) and returns false.
#pragma once

#include <memory>
#include <string>

#include "net_error.h"
#include "serial.h"
#include "wintypes.h"

class SerialBackend {
 public:
  virtual ~SerialBackend() = default;

  // The line as GetCommState reports it.
  virtual bool GetState(DCB* dcb) = 0;
  // Sets the line as SetCommState promises.
  virtual bool SetState(const DCB& dcb) = 0;
  // PurgeComm's work for its flags.
  virtual bool Purge(DWORD flags) = 0;
  // Before a write: output that earlier writes left waiting goes on first.
  virtual bool PushOutput() = 0;
  // Hands n bytes on without waiting; *taken says how many of them were
  // accepted, which is all of them unless the call fails.
  virtual bool Write(const char* bytes, DWORD n, DWORD* taken) = 0;
  // Up to want bytes of what has arrived into buffer, at once.
  virtual bool Read(char* buffer, DWORD want, DWORD* got) = 0;
  // Lets the port go (what was written still goes, as far as the line
  // takes it); the object is deleted after.
  virtual bool Close() = 0;

  // The device went away: nothing more is written, nothing more is read.
  bool lost() const { return m_lost; }

 protected:
  // Notes a failure with errno err: the port is lost (and the trace says
  // so) when err tells that the device went away. Returns err.
  int NoteFailure(int err);

 private:
  bool m_lost = false;
};

// Opens a local device by its port name (port_names.h); null when it does
// not open, the reason recorded.
std::unique_ptr<SerialBackend> OpenLocalPort(const char* name);
// Opens a network port by its URL (net_port.h); null when it does not
// open, the reason recorded.
std::unique_ptr<SerialBackend> OpenNetworkPort(const std::string& url);

// Test hook: while set, CreateFileA opens every port that is not a URL
// through it (a fuzz target's scripted port, say); null when it does not
// open, the reason recorded.
using SerialOpenHook = std::unique_ptr<SerialBackend> (*)(const char* name);
void SetSerialOpenHookForTest(SerialOpenHook hook);

// Records a failed call: errno err (in errno as well); false.
bool SerialFail(int err);
// Records a network port's failure: the errno the serial calls report for
// it, and the network's error and reason (the message without the
// "HOST:PORT: " that the port's name tells already); false.
bool SerialFailNet(int err, netport::NetError error, const std::string& reason);

// A local port's open failure classified by its errno.
SerialFault ClassifyErrno(int err);
// A network port's open failure (its error, and the errno the serial calls
// report for it) classified as a local port's would be.
SerialFault ClassifyNetFailure(netport::NetError error, int err);

// The data bits a DCB may ask for.
constexpr BYTE kMinByteSize = 5;
constexpr BYTE kMaxByteSize = 8;

// True when the DCB asks for RTS/CTS flow control (CTS output flow or RTS
// handshaking).
inline bool WantsRtsCts(const DCB& dcb) {
  return dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
}

// The network port behind the serial calls (serial_backend.h): a NetPort
// (net_port.h), its line as a DCB, and its errors in the serial calls'
// terms.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "net_port.h"
#include "serial_backend.h"

namespace {

using netport::FlowControl;
using netport::LineSettings;
using netport::NetError;
using netport::Parity;
using netport::StopBits;

// The errno the serial calls fail with for a network port's error: a
// dropped connection (closed, broken, or dropped by us for passing a cap)
// is a device gone away (EIO) and a full queue the local port's refusal
// (ENOBUFS); otherwise the errno of the system call under it, 0 when the
// network itself said no.
int SerialErrnoOf(NetError error, int sysErrno) {
  switch (error) {
    case NetError::kDropped:
    case NetError::kOverLimit:
      return EIO;
    case NetError::kQueueFull:
      return ENOBUFS;
    default:
      return sysErrno;
  }
}

// The DCB's line as the network port's settings; false for a line that
// RFC 2217 cannot carry.
bool DcbToLine(const DCB& dcb, LineSettings* line) {
  static constexpr Parity kParities[] = {Parity::kNone, Parity::kOdd, Parity::kEven, Parity::kMark,
                                         Parity::kSpace};
  static constexpr StopBits kStops[] = {StopBits::kOne, StopBits::kOneAndHalf, StopBits::kTwo};
  if (dcb.BaudRate == 0 || dcb.ByteSize < kMinByteSize || dcb.ByteSize > kMaxByteSize ||
      dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) {
    return false;
  }
  line->baud = dcb.BaudRate;
  line->dataBits = dcb.ByteSize;
  line->parity = kParities[dcb.Parity];
  line->stopBits = kStops[dcb.StopBits];
  line->flow = WantsRtsCts(dcb)          ? FlowControl::kHardware
               : (dcb.fOutX || dcb.fInX) ? FlowControl::kXonXoff
                                         : FlowControl::kNone;
  return true;
}

bool SameLine(const LineSettings& a, const LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits && a.flow == b.flow;
}

// The network port's line as GetCommState reports it.
void LineToDcb(const LineSettings& line, DCB* dcb) {
  dcb->BaudRate = line.baud;
  dcb->fBinary = 1;
  dcb->ByteSize = line.dataBits;
  switch (line.parity) {
    case Parity::kOdd:
      dcb->Parity = ODDPARITY;
      break;
    case Parity::kEven:
      dcb->Parity = EVENPARITY;
      break;
    case Parity::kMark:
      dcb->Parity = MARKPARITY;
      break;
    case Parity::kSpace:
      dcb->Parity = SPACEPARITY;
      break;
    default:
      dcb->Parity = NOPARITY;
  }
  dcb->StopBits = line.stopBits == StopBits::kTwo          ? TWOSTOPBITS
                  : line.stopBits == StopBits::kOneAndHalf ? ONE5STOPBITS
                                                           : ONESTOPBIT;
  const bool hardware = line.flow == FlowControl::kHardware;
  dcb->fOutxCtsFlow = hardware ? 1 : 0;
  dcb->fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fOutX = dcb->fInX = line.flow == FlowControl::kXonXoff ? 1 : 0;
  dcb->fTXContinueOnXoff = 1;
  dcb->XonChar = 0x11;
  dcb->XoffChar = 0x13;
}

class NetworkPort final : public SerialBackend {
 public:
  bool Open(const std::string& url) { return m_net.Open(url) || Record(); }

  bool GetState(DCB* lpDCB) override {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof(DCB);
    LineToDcb(m_net.line(), &dcb);
    *lpDCB = dcb;
    return true;
  }

  bool SetState(const DCB& dcb) override {
    LineSettings line;
    if (!DcbToLine(dcb, &line)) return SerialFail(EINVAL);
    // The open set the line up and checked it; only a change goes out.
    if (SameLine(line, m_net.line())) return true;
    return m_net.SetLine(line) || Failed();
  }

  bool Purge(DWORD flags) override {
    // What the socket has not taken yet stays: the network port keeps no
    // transmit queue that a purge could reach.
    if (lost()) return SerialFail(EIO);
    if ((flags & (PURGE_RXABORT | PURGE_RXCLEAR)) && !m_net.PurgeReceive()) return Failed();
    return true;
  }

  // The network port pushes older output itself, inside Write.
  bool PushOutput() override { return true; }

  bool Write(const char* bytes, DWORD n, DWORD* taken) override {
    if (!m_net.Write(bytes, n)) return Failed();
    *taken = n;
    return true;
  }

  bool Read(char* buffer, DWORD want, DWORD* got) override {
    const long n = m_net.Read(buffer, want);
    if (n < 0) return Failed();
    *got = static_cast<DWORD>(n);
    return true;
  }

  bool Close() override {
    m_net.Close();
    return true;
  }

 private:
  // Records the port's failure in the serial calls' terms; false.
  bool Record() {
    return SerialFailNet(SerialErrnoOf(m_net.error(), m_net.sysErrno()), m_net.error(),
                         m_net.Reason());
  }
  // The same for an open port, which a dropped connection makes lost.
  bool Failed() {
    const NetError error = m_net.error();
    if (error == NetError::kDropped || error == NetError::kOverLimit) {
      NoteFailure(SerialErrnoOf(error, 0));
    }
    return Record();
  }

  netport::NetPort m_net;
};

}  // namespace

std::unique_ptr<SerialBackend> OpenNetworkPort(const std::string& url) {
  auto port = std::make_unique<NetworkPort>();
  if (!port->Open(url)) return nullptr;
  return port;
}

SerialFault ClassifyNetFailure(NetError error, int err) {
  switch (error) {
    case NetError::kBadUrl:
      return SerialFault::kNotAPort;
    case NetError::kHostNotFound:
      return SerialFault::kMissing;
    case NetError::kInUse:
      return SerialFault::kBusy;
    case NetError::kSystem:
      return ClassifyErrno(err);
    default:
      return SerialFault::kOther;
  }
}

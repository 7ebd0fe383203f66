// What can go wrong with a network serial port: one vocabulary for every
// part of it (the URL, the TCP connection, the Telnet talk, the COM port
// options), each error with its text. A failure is the error, the errno of
// the system call under it when one failed (0 when the network itself said
// no: a name not found, a server that refused) and a message for the
// operator that says what failed and why, with the server's HOST:PORT.
// The serial calls turn it into their own terms at their boundary
// (serial.h).
#pragma once

#include <string>

namespace netport {

enum class NetError {
  kNone,
  kBadUrl,           // the name is not one of the two URL forms
  kHostNotFound,     // the host name does not resolve
  kRefused,          // nothing listens on that port (connection refused)
  kConnectTimeout,   // no answer within the connect time, or no route
  kSettingsRefused,  // the server did not take the COM port option or a line setting
  kBadSetting,       // a line that no server could be asked for
  kInUse,            // the server serves one connection per port and has one
  kDropped,          // the connection was closed or broke
  kNotOpen,          // the port is not open
  kQueueFull,        // output the network has not taken reached its cap
  kOverLimit,        // the server passed one of the port's caps: the connection was dropped
  kWrongScheme,      // the server speaks the other URL scheme's protocol
  kSystem,           // a local failure (no socket, no memory): sysErrno says which
};

// The error's text ("host not found", ...).
const char* NetErrorText(NetError error);

struct NetFailure {
  NetError error = NetError::kNone;
  int sysErrno = 0;     // errno of the system call that failed, 0 when none did
  std::string message;  // what failed and why, for the operator
};

}  // namespace netport

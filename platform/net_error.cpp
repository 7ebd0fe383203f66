/*
 * Turns each NetError into a fixed English phrase. The phrases are string literals, so callers
 * never free them; NetPort puts the server's HOST:PORT in front of many of them when it builds a
 * failure message.
 */
#include "net_error.h"

namespace netport {

const char* NetErrorText(NetError error) {
  switch (error) {
    case NetError::kNone:
      return "no error";
    case NetError::kBadUrl:
      return "bad port URL";
    case NetError::kHostNotFound:
      return "host not found";
    case NetError::kRefused:
      return "connection refused";
    case NetError::kConnectTimeout:
      return "no answer within the connect time";
    case NetError::kSettingsRefused:
      return "the server refused the line settings";
    case NetError::kBadSetting:
      return "no such line setting";
    case NetError::kInUse:
      return "the port is in use";
    case NetError::kDropped:
      return "connection dropped";
    case NetError::kNotOpen:
      return "the port is not open";
    case NetError::kQueueFull:
      return "the network takes no more";
    case NetError::kOverLimit:
      return "the server passed a limit of the port; the connection was dropped";
    case NetError::kWrongScheme:
      return "the server speaks another protocol";
    case NetError::kSystem:
      return "system error";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new enumerator lacks its text.
  return "error";
}

}  // namespace netport

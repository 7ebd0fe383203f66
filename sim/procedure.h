// One of the handheld's procedures, as a state machine fed with the bytes
// the PC sends during an exchange. It answers through its Session.
#pragma once

#include <cstdint>
#include <memory>

namespace sim {

class Session;

class Procedure {
 public:
  virtual ~Procedure() = default;
  // One byte from the PC.
  virtual void OnByte(std::uint8_t b) = 0;
};

// The procedure for a mode character ('$', '#', '%'), or nullptr.
std::unique_ptr<Procedure> MakeProcedure(char mode, Session& session);

}  // namespace sim

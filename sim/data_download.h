// Data file download ("#"), handheld side: the handheld names the file,
// accepts or refuses its length, says "Receive:\r" and takes the data
// blocks, acknowledging each with CR (or 14 on a bad check). The complete
// file is stored in the folder under the name.
#pragma once

#include <cstdint>

#include "sim/bytes.h"
#include "sim/command_reader.h"
#include "sim/fault_table.h"
#include "sim/procedure.h"
#include "sim/procedure_io.h"

namespace sim {

class DataDownload : public Procedure {
 public:
  explicit DataDownload(Session& session) : session_(session) {}
  void OnByte(std::uint8_t b) override;

 private:
  enum class State { kNameLength, kName, kLength, kStart, kData };

  void OnCommand(int id, const Bytes& command);
  void OnLengthCommand(const Bytes& command);
  void OnStartCommand();
  void OnDataByte(std::uint8_t b);
  void FinishBlock();
  void Store();
  // The commands that may come in the present state.
  CommandSet Expected() const;

  Session& session_;
  CommandReader reader_;
  TrackedReplies replies_{session_};
  State state_ = State::kNameLength;
  std::int64_t length_ = 0;
  Bytes data_;
  Bytes block_;
  int block_index_ = 0;
  int block_count_ = 0;
};

}  // namespace sim

// Data file upload ("%"), handheld side: the handheld says whether the file
// replaces or extends the PC's, names it, tells its length and, after "s\r",
// sends it as data blocks, waiting for "NEXT\r" after every full block and
// for the final acknowledgement after a last, shorter one.
#pragma once

#include <cstdint>

#include "sim/bytes.h"
#include "sim/command_reader.h"
#include "sim/fault_table.h"
#include "sim/procedure.h"
#include "sim/procedure_io.h"

namespace sim {

class DataUpload : public Procedure {
 public:
  explicit DataUpload(Session& session) : session_(session) {}
  void OnByte(std::uint8_t b) override;

 private:
  enum class State {
    kModeQuery,
    kNameLength,
    kName,
    kLengthQuery,
    kOkg,
    kStart,
    kAwaitNext,
    kAwaitFinal,
    kDone,
  };

  void OnCommand(int id);
  void OnLengthQuery();
  void SendBlock(int index);
  void Complete();
  // The commands that may come in the present state.
  CommandSet Expected() const;

  Session& session_;
  CommandReader reader_;
  TrackedReplies replies_{session_};
  State state_ = State::kModeQuery;
  Bytes data_;
  int block_index_ = 0;
  int block_count_ = 0;
};

}  // namespace sim

// Code image download ("$"), handheld side: erase commands for 64 KiB
// sectors, the prompt, then for every 16 KiB code block its announcement,
// its data and check, and its commit to flash; the finishing bytes end the
// exchange. A block is committed only if its check verified and the target
// is erased. At the end the image packet at the flash base must verify (the
// handheld would not start a broken image).
#pragma once

#include <cstdint>
#include <string>

#include "sim/bytes.h"
#include "sim/command_reader.h"
#include "sim/procedure.h"

namespace sim {

class CodeDownload : public Procedure {
 public:
  explicit CodeDownload(Session& session) : session_(session) {}
  void OnByte(std::uint8_t b) override;

 private:
  enum class State { kErase, kTransfer, kBlockData };

  void OnCommand(int id, const Bytes& command);
  void OnErase(std::uint32_t address);
  void OnAnnounce();
  void OnBlockComplete();
  void OnCommit(std::uint32_t address);
  void OnFinish();

  Session& session_;
  CommandReader reader_;
  State state_ = State::kErase;
  int erase_count_ = 0;
  int block_count_ = 0;         // blocks announced so far
  Bytes block_;                 // the current block: data and check
  bool block_pending_ = false;  // a block has arrived and awaits its commit
  bool block_intact_ = false;   // ... and its check verified
};

// Checks the image packet at the flash base: length field, header check,
// image check and the zero bytes behind each. False and the reason when it
// does not verify; on success *image_bytes and *entry tell what it holds.
class FlashModel;
bool VerifyImagePacket(const FlashModel& flash, std::uint32_t* image_bytes, std::uint32_t* entry,
                       std::string* why);

}  // namespace sim

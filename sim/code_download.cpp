/*
 * Plays the receiving end of a code image download as a state machine fed one byte at a time.
 * Outside block data, bytes gather in the command reader until a whole command reaches OnCommand;
 * inside a block they go straight into block_. A block passes through OnAnnounce, OnBlockComplete
 * and OnCommit in that order, and the two block flags carry its verdict to the commit. The
 * finishing command then checks the packet as it lies in flash.
 */
#include "sim/code_download.h"

#include <cstdio>
#include <string>

#include "link/crc16.h"
#include "sim/flash_model.h"
#include "sim/name_exchange.h"
#include "sim/procedure_io.h"
#include "sim/session.h"

namespace sim {

namespace {

constexpr std::uint32_t kCodeBlockBytes = 16384;
constexpr std::size_t kCheckBytes = 2;
// Where --hangup pieces@K closes the line: halfway through the block.
constexpr std::size_t kHalfBlockBytes = (kCodeBlockBytes + kCheckBytes) / 2;
// The largest image the PC frames, and the packet's frame around it.
constexpr std::uint32_t kMaxImageBytes = 1048576;
// Four bytes of length field, four of entry, two of check and two zero bytes.
constexpr std::uint32_t kHeaderBytes = 12;
constexpr std::uint32_t kLengthFieldExtra = 4;

// Both command tables draw on this one list, so an id is unique across states and OnCommand can
// switch on it alone.
enum CommandId { kEraseCmd, kPromptCmd, kAnnounceCmd, kWriteCmd, kFinishCmd };

const Command kEraseCommands[] = {{kEraseCmd, "e", Tail::kHexLine}, {kPromptCmd, "p\r"}};
// The escape \x03 ends before the l, which is not a hexadecimal digit. The finishing bytes match
// as one command, carriage returns included.
const Command kTransferCommands[] = {
    {kAnnounceCmd, "b\r"}, {kWriteCmd, "w", Tail::kHexLine}, {kFinishCmd, "\x03l\rq\r"}};

// Answers the handheld gives when it will not do what it was asked.
const Bytes kEraseRefused = ToBytes("81\r");
// As long as the good answer in OnBlockComplete; only the second byte differs.
const Bytes kCheckAnswerBad = {0x00, 0x0E, '>'};
const Bytes kCommitRefused = ToBytes("No\r>");

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

bool CheckMatches(const std::uint8_t* data, std::uint32_t n, const std::uint8_t* check) {
  std::uint8_t computed[kCheckBytes];
  Crc16Compute(data, static_cast<std::int32_t>(n), computed);
  return computed[0] == check[0] && computed[1] == check[1];
}

}  // namespace

bool VerifyImagePacket(const FlashModel& flash, std::uint32_t* image_bytes, std::uint32_t* entry,
                       std::string* why) {
  const std::uint8_t* p = flash.bytes().data();
  const std::uint32_t length_field = ReadBigEndian32(p);
  // The lower bound is tested first because the unsigned subtraction would wrap. The upper bound
  // comes before n is used as an offset. A field of 16 means n = 12, so the image check lies at
  // offsets 24 and 25, with the zero bytes at 26 and 27.
  if (length_field < kLengthFieldExtra || length_field - kLengthFieldExtra > kMaxImageBytes) {
    *why = "length field " + Hex(length_field) + " out of range";
    return false;
  }
  const std::uint32_t n = length_field - kLengthFieldExtra;
  if (!CheckMatches(p, 8, p + 8) || p[10] != 0 || p[11] != 0) {
    *why = "header check does not verify";
    return false;
  }
  const std::uint8_t* image = p + kHeaderBytes;
  if (!CheckMatches(image, n, image + n) || image[n + 2] != 0 || image[n + 3] != 0) {
    *why = "image check does not verify";
    return false;
  }
  *image_bytes = n;
  *entry = ReadBigEndian32(p + 4);
  return true;
}

void CodeDownload::OnByte(std::uint8_t b) {
  if (state_ == State::kBlockData) {
    block_.push_back(b);
    // Equality makes this question come up once per block, at (16384 + 2) / 2 = 8193 bytes.
    // OnAnnounce has already counted the block, so its index is block_count_ - 1.
    if (block_.size() == kHalfBlockBytes &&
        session_.HangsUp(Step::kPieces, block_count_ - 1, false)) {
      return;
    }
    if (block_.size() == kCodeBlockBytes + kCheckBytes) OnBlockComplete();
    return;
  }
  const CommandSet expected =
      state_ == State::kErase ? CommandSet(kEraseCommands) : CommandSet(kTransferCommands);
  Bytes command;
  if (TakeCommand(reader_, session_, b, expected, &command)) {
    OnCommand(reader_.matched_id(), command);
  }
}

void CodeDownload::OnCommand(int id, const Bytes& command) {
  switch (id) {
    case kEraseCmd:
      OnErase(HexLineValue(command, 1));
      break;
    case kPromptCmd:
      session_.Reply(Step::kPrompt, 0, false, ToBytes(">"));
      state_ = State::kTransfer;
      break;
    case kAnnounceCmd:
      OnAnnounce();
      break;
    case kWriteCmd:
      OnCommit(HexLineValue(command, 1));
      break;
    case kFinishCmd:
      OnFinish();
      break;
  }
}

void CodeDownload::OnErase(std::uint32_t address) {
  // Refused erases use up an index too, so the index numbers the erase commands and not the erased
  // sectors.
  const int index = erase_count_++;
  if (!FlashModel::IsSectorStart(address)) {
    session_.Send(kEraseRefused);
    session_.Fault("erase at " + Hex(address) + ", not a sector of the flash");
    return;
  }
  // The sector is cleared only if Reply returns true; otherwise a later write may find it not
  // erased.
  if (session_.Reply(Step::kErase, index, false, ToBytes("80\r"))) {
    session_.flash().EraseSector(address);
    session_.Note("erased sector at " + Hex(address));
  }
}

void CodeDownload::OnAnnounce() {
  session_.Reply(Step::kAnnounce, block_count_, false, ToBytes("BDTM.\r"));
  ++block_count_;
  block_.clear();
  block_.reserve(kCodeBlockBytes + kCheckBytes);
  // A new announcement drops a block that was never committed.
  block_pending_ = false;
  state_ = State::kBlockData;
}

void CodeDownload::OnBlockComplete() {
  const int index = block_count_ - 1;
  const bool intact = CheckVerifies(block_.data(), block_.size());
  const Bytes good = {0x00, 0x00, '>'};
  const bool answered =
      session_.Reply(Step::kBlockCheck, index, false, intact ? good : kCheckAnswerBad);
  state_ = State::kTransfer;
  // block_pending_ stays false here, so a write command after a bad block is refused as one
  // without a block.
  if (!intact) {
    session_.Fault("code block " + std::to_string(index) + " fails its check");
    return;
  }
  block_pending_ = true;
  // The check has verified by this point, so the flag records whether Reply returned true for the
  // good answer.
  block_intact_ = answered;
}

void CodeDownload::OnCommit(std::uint32_t address) {
  const int index = block_count_ - 1;
  std::string refusal;
  // The first failing test gives the reason. Contains must come before the subtraction, which
  // would wrap for an address below kBase, and before IsErased is asked about the range. An offset
  // of 0x4000 from kBase is a block start; 0x100 is not.
  if (!block_pending_) {
    refusal = "write command without a block";
  } else if (!FlashModel::Contains(address, kCodeBlockBytes) ||
             (address - FlashModel::kBase) % kCodeBlockBytes != 0) {
    refusal = "write at " + Hex(address) + ", not a block of the flash";
  } else if (!session_.flash().IsErased(address, kCodeBlockBytes)) {
    refusal = "write at " + Hex(address) + " to flash that is not erased";
  } else if (!block_intact_) {
    refusal = "write of a block whose check was not confirmed";
  }
  // Cleared whatever the outcome, so each arrival allows one commit attempt and another needs a
  // new announcement.
  block_pending_ = false;
  if (!refusal.empty()) {
    session_.Send(kCommitRefused);
    session_.Fault(refusal);
    return;
  }
  if (session_.Reply(Step::kCommit, index, false, ToBytes("Ok\r>"))) {
    // The length leaves out the two check bytes at the end of block_.
    session_.flash().Write(address, block_.data(), kCodeBlockBytes);
    session_.Note("committed block " + std::to_string(index) + " at " + Hex(address));
  }
}

void CodeDownload::OnFinish() {
  std::uint32_t image_bytes = 0;
  std::uint32_t entry = 0;
  std::string why;
  // Reading the packet back from flash also shows blocks that were never committed or went to the
  // wrong place, which the check of each block cannot.
  if (!VerifyImagePacket(session_.flash(), &image_bytes, &entry, &why)) {
    session_.Fault("finished, but the image packet in flash is broken: " + why);
    return;
  }
  session_.End(Outcome::kCompleted,
               "image of " + std::to_string(image_bytes) + " bytes, entry " + Hex(entry));
}

}  // namespace sim

/*
 * Runs the sending half of a file transfer as a state machine fed one byte at a time. Each byte is
 * matched against the commands the present state admits, and a completed command gives an answer
 * through replies_, moves the state on or ends the session. The file is read whole when the PC
 * asks for its length, so the length told, the block count and the blocks all come from the same
 * bytes. The PC sets the pace: a block goes out only on "s\r" or "NEXT\r".
 */
#include "sim/data_upload.h"

#include <algorithm>
#include <string>

#include "sim/file_util.h"
#include "sim/name_exchange.h"
#include "sim/procedure_io.h"
#include "sim/session.h"

namespace sim {

namespace {

constexpr std::size_t kBlockData = 1024;
constexpr int kLengthDigits = 8;
// Largest length the 8 decimal characters can tell.
constexpr std::size_t kMaxUploadBytes = 99999999;

// kErrCmd stands in several command sets, so the id alone does not tell what was rejected;
// OnCommand looks at state_ for that.
enum CommandId {
  kModeQueryCmd,
  kNameLengthCmd,
  kNameCmd,
  kLengthQueryCmd,
  kOkgCmd,
  kStartCmd,
  kNextCmd,
  kFinalAck,
  kErrCmd,
};

const Command kModeQueryCommands[] = {{kModeQueryCmd, "a\r"}};
const Command kNameLengthCommands[] = {{kNameLengthCmd, "nl\r"}};
const Command kNameCommands[] = {{kNameCmd, "n\r"}};
// After the name, the PC asks for the length or rejects the name.
const Command kLengthQueryCommands[] = {{kLengthQueryCmd, "g\r"}, {kErrCmd, "Err\r"}};
const Command kOkgCommands[] = {{kOkgCmd, "OK_g\r"}, {kErrCmd, "Err\r"}};
const Command kStartCommands[] = {{kStartCmd, "s\r"}};
const Command kNextCommands[] = {{kNextCmd, "NEXT\r"}, {kErrCmd, "Err\r"}};
// "OK\r", a zero byte and "N".
const Command kFinalCommands[] = {{kFinalAck, std::string_view("OK\r\0N", 5)}, {kErrCmd, "Err\r"}};

}  // namespace

void DataUpload::OnByte(std::uint8_t b) {
  Bytes command;
  if (TakeCommand(reader_, session_, b, Expected(), &command)) OnCommand(reader_.matched_id());
}

CommandSet DataUpload::Expected() const {
  switch (state_) {
    case State::kModeQuery:
      return kModeQueryCommands;
    case State::kNameLength:
      return kNameLengthCommands;
    case State::kName:
      return kNameCommands;
    case State::kLengthQuery:
      return kLengthQueryCommands;
    case State::kOkg:
      return kOkgCommands;
    case State::kStart:
      return kStartCommands;
    case State::kAwaitNext:
      return kNextCommands;
    case State::kAwaitFinal:
      return kFinalCommands;
    case State::kDone:
      // Once done, the empty set below leaves no command that could match.
      break;
  }
  return {};
}

void DataUpload::OnCommand(int id) {
  const Options& o = session_.options();
  switch (id) {
    case kModeQueryCmd:
      replies_.Answer(
          Step::kModeQuery, 0, false,
          ToBytes(o.upload_mode == UploadMode::kOverwrite ? "Overlay\r%" : "Superaddition\r%"));
      state_ = State::kNameLength;
      break;
    case kNameLengthCmd:
      replies_.Answer(Step::kNameLength, 0, false, NameLengthAnswer(o.name));
      state_ = State::kName;
      break;
    case kNameCmd:
      replies_.Answer(Step::kName, 0, false, NameAnswer(o.name));
      state_ = State::kLengthQuery;
      break;
    case kLengthQueryCmd:
      OnLengthQuery();
      break;
    case kOkgCmd:
      replies_.Answer(Step::kOkg, 0, false, ToBytes("%"));
      state_ = State::kStart;
      break;
    case kStartCmd:
      // An empty file has block_count_ 0 and therefore no block 0; SendBlock(0) would put out a
      // bare check and wait for an acknowledgement.
      if (data_.empty()) {
        Complete();
      } else {
        SendBlock(0);
      }
      break;
    case kNextCmd:
      // "NEXT\r" is taken only after a full block. A file of 2048 bytes has two full blocks, so
      // the second "NEXT\r" finds 1 + 1 < 2 false and ends the transfer without a final
      // acknowledgement.
      if (block_index_ + 1 < block_count_) {
        SendBlock(block_index_ + 1);
      } else {
        Complete();
      }
      break;
    case kFinalAck:
      Complete();
      break;
    case kErrCmd:
      // state_ still names the step whose answer was rejected, because only an accepted command
      // moves it on.
      session_.End(Outcome::kRefused, state_ == State::kLengthQuery ? "the PC rejected the name"
                                      : state_ == State::kOkg       ? "the PC rejected the length"
                                                                    : "the PC rejected a block");
      break;
  }
}

void DataUpload::OnLengthQuery() {
  const Options& o = session_.options();
  std::string path = o.source;
  // An explicit source wins; the name told to the PC stays o.name either way. Without a source the
  // name becomes part of a path, so it must not contain separators that lead out of the folder.
  if (path.empty()) {
    if (!IsPlainFileName(o.name)) {
      session_.End(Outcome::kSimFault,
                   "no file to upload: the name is not a plain file name "
                   "(use --source)");
      return;
    }
    path = o.folder + "/" + std::string(o.name.begin(), o.name.end());
  }
  std::string error;
  if (!ReadWholeFile(path, kMaxUploadBytes, &data_, &error)) {
    session_.End(Outcome::kSimFault, error);
    return;
  }
  // Rounds up: 2500 bytes give 3523 / 1024 = 3 blocks, 2048 give 3071 / 1024 = 2, and 0 gives 0.
  block_count_ = static_cast<int>((data_.size() + kBlockData - 1) / kBlockData);
  session_.Note("upload of " + std::to_string(data_.size()) + " bytes from " + path);
  replies_.Answer(Step::kLengthQuery, 0, false,
                  WithCheck(DecimalText(data_.size(), kLengthDigits)));
  state_ = State::kOkg;
}

void DataUpload::SendBlock(int index) {
  block_index_ = index;
  const std::size_t begin = static_cast<std::size_t>(index) * kBlockData;
  // index must be below block_count_, or this unsigned subtraction wraps. Of 2500 bytes, block 2
  // begins at 2048 and holds the remaining 452.
  const std::size_t size = std::min(kBlockData, data_.size() - begin);
  const Bytes block = WithCheck(Bytes(data_.begin() + static_cast<long>(begin),
                                      data_.begin() + static_cast<long>(begin + size)));
  replies_.Answer(Step::kUploadBlock, index, index == block_count_ - 1, block);
  // The PC answers a full block with "NEXT\r" and a shorter (last) one with
  // the final acknowledgement.
  state_ = size == kBlockData ? State::kAwaitNext : State::kAwaitFinal;
}

// The outcome is the same with or without a failed answer; only the reason text tells them apart.
void DataUpload::Complete() {
  state_ = State::kDone;
  session_.End(Outcome::kCompleted,
               replies_.clean() ? "file sent" : "file sent, although an answer had failed");
}

}  // namespace sim

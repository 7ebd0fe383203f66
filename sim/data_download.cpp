/*
 * Plays the receiving end of a data file download. Each command state accepts its own small set of
 * commands, and most answers move the exchange one state on: name length, name, length, start,
 * data. Data bytes bypass the command reader and gather in block_, from which FinishBlock moves
 * verified data to data_. Answers go through replies_, which remembers whether they all went well,
 * and Store consults it before it writes the file.
 */
#include "sim/data_download.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "sim/file_util.h"
#include "sim/name_exchange.h"
#include "sim/procedure_io.h"
#include "sim/session.h"

namespace sim {

namespace {

constexpr std::size_t kBlockData = 1024;
constexpr std::size_t kCheckBytes = 2;
// The PC sends data in pieces of this many bytes; the last piece of a file
// is padded with zero fill.
constexpr std::size_t kPieceBytes = 16;
constexpr std::size_t kLengthDigits = 8;
constexpr std::uint8_t kAccepted = 0x0D;
constexpr std::uint8_t kCheckError = 0x0E;

// The ids are shared by all the tables below, so OnCommand needs no look at the state.
enum CommandId { kNameLengthCmd, kNameCmd, kLengthCmd, kErrCmd, kStartCmd };

const Command kNameLengthCommands[] = {{kNameLengthCmd, "nl\r"}};
const Command kNameCommands[] = {{kNameCmd, "n\r"}};
// "l", 8 digits, 2 check bytes; or the PC rejects the name.
const Command kLengthCommands[] = {{kLengthCmd, "l", Tail::kFixed, kLengthDigits + kCheckBytes},
                                   {kErrCmd, "Err\r"}};
const Command kStartCommands[] = {{kStartCmd, "s\r"}};

// Fill bytes behind the last block's check bytes, by the last block's data
// size: the PC writes whole 16-byte pieces while data remain, then the
// check bytes that did not fit, in a 2-byte write.
std::size_t FillAfterLastBlock(std::size_t rest) {
  const std::size_t wanted = rest + kCheckBytes;
  // A size of 1024 fills its pieces and leaves no fill. With 15 over, one check byte completes the
  // piece and the 2-byte write carries one spare byte. A size of 452 is rounded up to 464, less
  // 454 for data and check, which gives 10.
  switch (rest % kPieceBytes) {
    case 0:
      return 0;
    case kPieceBytes - 1:
      return 1;
    default:
      return (rest + kPieceBytes - 1) / kPieceBytes * kPieceBytes - wanted;
  }
}

}  // namespace

void DataDownload::OnByte(std::uint8_t b) {
  if (state_ == State::kData) {
    OnDataByte(b);
    return;
  }
  Bytes command;
  if (TakeCommand(reader_, session_, b, Expected(), &command)) {
    OnCommand(reader_.matched_id(), command);
  }
}

CommandSet DataDownload::Expected() const {
  switch (state_) {
    case State::kNameLength:
      return kNameLengthCommands;
    case State::kName:
      return kNameCommands;
    case State::kLength:
      return kLengthCommands;
    case State::kStart:
      return kStartCommands;
    // OnByte handles data bytes before it asks for commands, so the empty set is not used there.
    case State::kData:
      break;
  }
  return {};
}

void DataDownload::OnCommand(int id, const Bytes& command) {
  const Bytes& name = session_.options().name;
  switch (id) {
    case kNameLengthCmd:
      replies_.Answer(Step::kNameLength, 0, false, NameLengthAnswer(name));
      state_ = State::kName;
      break;
    case kNameCmd:
      replies_.Answer(Step::kName, 0, false, NameAnswer(name));
      state_ = State::kLength;
      break;
    case kErrCmd:
      session_.End(Outcome::kRefused, "the PC rejected the name");
      break;
    case kLengthCmd:
      OnLengthCommand(command);
      break;
    case kStartCmd:
      OnStartCommand();
      break;
  }
}

void DataDownload::OnLengthCommand(const Bytes& command) {
  // The check covers the whole command, the leading l included: 1 + 8 + 2 = 11 bytes.
  if (!CheckVerifies(command.data(), command.size())) {
    session_.Fault("the length command " + ToHex(command) + " fails its check");
    return;
  }
  const auto digits_begin = command.begin() + 1;
  const auto digits_end = digits_begin + kLengthDigits;
  // Tested before the conversion, because std::stoll throws when it finds no number and would
  // accept a sign or leading blanks. Eight digits give at most 99999999.
  if (!std::all_of(digits_begin, digits_end, [](std::uint8_t c) { return std::isdigit(c); })) {
    session_.Fault("the length command " + ToHex(command) + " does not hold 8 digits");
    return;
  }
  length_ = std::stoll(std::string(digits_begin, digits_end));
  session_.Note("download of " + std::to_string(length_) + " bytes announced");
  // Refused before any data is taken. The state stays at kLength, so a start command is not
  // expected after this.
  if (length_ > session_.options().max_length) {
    if (replies_.Answer(Step::kLengthCmd, 0, false, ToBytes("Overlong\r%"))) {
      session_.Refuse(
          "the file is longer than " + std::to_string(session_.options().max_length) + " bytes",
          Only(Outcome::kStopped));
    }
    return;
  }
  replies_.Answer(Step::kLengthCmd, 0, false, ToBytes("#"));
  state_ = State::kStart;
}

void DataDownload::OnStartCommand() {
  replies_.Answer(Step::kStart, 0, false, ToBytes("Receive:\r"));
  // Rounded up: 2500 bytes give (2500 + 1023) / 1024 = 3 blocks, of 1024, 1024 and 452 bytes.
  block_count_ = static_cast<int>((length_ + kBlockData - 1) / kBlockData);
  block_index_ = 0;
  block_.clear();
  data_.clear();
  state_ = State::kData;
  // An empty file has no blocks, so no data byte would ever lead to Store.
  if (length_ == 0) Store();
}

void DataDownload::OnDataByte(std::uint8_t b) {
  block_.push_back(b);
  // data_ holds finished blocks only, so the difference is what is still to come, the current
  // block included. For 2500 bytes the third block is complete at 452 + 2 = 454.
  const std::size_t data_size =
      std::min<std::size_t>(kBlockData, length_ - static_cast<std::int64_t>(data_.size()));
  if (block_.size() == data_size + kCheckBytes) FinishBlock();
}

void DataDownload::FinishBlock() {
  const std::size_t data_size = block_.size() - kCheckBytes;
  const bool intact = CheckVerifies(block_.data(), block_.size());
  const bool last = block_index_ == block_count_ - 1;
  const int index = block_index_;
  // Only the last block can be followed by fill; the bytes after any other block already belong to
  // the next one.
  if (last) session_.Tolerate(FillAfterLastBlock(data_size));
  const bool acknowledged =
      replies_.Answer(Step::kAck, index, last, {intact ? kAccepted : kCheckError});
  // A bad block is answered with kCheckError and stays out of data_, and the block index does not
  // advance.
  if (!intact) {
    session_.Fault("data block " + std::to_string(index) + " fails its check");
    return;
  }
  // Takes the data without the two check bytes, so that data_.size() keeps counting file bytes
  // alone.
  data_.insert(data_.end(), block_.begin(), block_.begin() + static_cast<long>(data_size));
  block_.clear();
  ++block_index_;
  if (!last) return;
  if (acknowledged) {
    Store();
  } else {
    // The PC did not get its CR: the handheld keeps nothing and waits for
    // the PC to give up.
    session_.Refuse("the last block was not acknowledged", 0);
  }
}

void DataDownload::Store() {
  // This looks back over the answers of the whole exchange: one that failed earlier prevents
  // storing even when the last block was acknowledged.
  if (!replies_.clean()) {
    // The PC was not told that all went well; the handheld keeps nothing.
    session_.End(Outcome::kCompleted, "file received, not stored: an answer had failed");
    return;
  }
  const Options& o = session_.options();
  // The name becomes part of the path as it stands, so it is tested before the two are joined. A
  // name that fails still ends the exchange as completed, with a note of the size.
  if (!IsPlainFileName(o.name)) {
    session_.Note("received " + std::to_string(data_.size()) +
                  " bytes; not stored, the name is not a plain file name");
    session_.End(Outcome::kCompleted, "file received, not stored");
    return;
  }
  const std::string path = o.folder + "/" + std::string(o.name.begin(), o.name.end());
  std::string error;
  // A failed write ends the exchange as a fault of the simulator, with the error text as the
  // reason.
  if (!WriteFileAtomically(path, data_, &error)) {
    session_.End(Outcome::kSimFault, error);
    return;
  }
  session_.Note("stored " + std::to_string(data_.size()) + " bytes as " + path);
  session_.End(Outcome::kCompleted, "file received");
}

}  // namespace sim

// What the procedures share in taking the PC's commands and in answering
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/bytes.h"
#include "sim/command_reader.h"
#include "sim/fault_table.h"

namespace sim {

class Session;

// The commands a procedure accepts next.
struct CommandSet {
  const Command* cmds = nullptr;
  std::size_t n = 0;

  CommandSet() = default;
  template <std::size_t N>
  CommandSet(const Command (&list)[N]) : cmds(list), n(N) {}  // NOLINT: tables convert
};

// Feeds b to reader against expected. True once the bytes form a whole
// command: *command holds it and reader.matched_id() tells which. Bytes no
// expected command can become are the PC's fault: the session ends and the
// result is false, as it is while a command is still incomplete.
bool TakeCommand(CommandReader& reader, Session& session, std::uint8_t b, CommandSet expected,
                 Bytes* command);

// Answers through the session, remembering whether every one went out as
// normal (the failure plan replaced none).
class TrackedReplies {
 public:
  explicit TrackedReplies(Session& session) : session_(session) {}
  // As Session::Reply.
  bool Answer(Step step, int index, bool last, const Bytes& normal);
  bool clean() const { return clean_; }

 private:
  Session& session_;
  bool clean_ = true;
};

}  // namespace sim

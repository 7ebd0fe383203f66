/*
 * Joins command parsing and answering to the session, so that a mismatch ends the exchange and a
 * replaced answer is remembered.
 */
#include "sim/procedure_io.h"

#include "sim/session.h"

namespace sim {

bool TakeCommand(CommandReader& reader, Session& session, std::uint8_t b, CommandSet expected,
                 Bytes* command) {
  const CommandReader::Status status = reader.Push(b, expected.cmds, expected.n);
  if (status == CommandReader::Status::kNeedMore) return false;
  *command = reader.bytes();
  // Cleared after a mismatch as well as a match, so the next byte starts a new command.
  reader.Clear();
  if (status == CommandReader::Status::kMismatch) {
    session.Fault("unexpected bytes " + ToHex(*command));
    return false;
  }
  return true;
}

bool TrackedReplies::Answer(Step step, int index, bool last, const Bytes& normal) {
  const bool normal_sent = session_.Reply(step, index, last, normal);
  // Once false, clean_ stays false whatever later answers do.
  clean_ = clean_ && normal_sent;
  return normal_sent;
}

}  // namespace sim

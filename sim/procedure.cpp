/*
 * Creates the state machine for one exchange from its mode character, bound to the given session;
 * the caller owns the result.
 */
#include "sim/procedure.h"

#include "sim/code_download.h"
#include "sim/data_download.h"
#include "sim/data_upload.h"

namespace sim {

std::unique_ptr<Procedure> MakeProcedure(char mode, Session& session) {
  switch (mode) {
    case '$':
      return std::make_unique<CodeDownload>(session);
    case '#':
      return std::make_unique<DataDownload>(session);
    case '%':
      return std::make_unique<DataUpload>(session);
    default:
      return nullptr;
  }
}

}  // namespace sim

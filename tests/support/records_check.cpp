#include "tests/support/records_check.h"

#include <stdlib.h>

#include <memory>

#include "cli/records_setup.h"
#include "records/run_records.h"
#include "tests/support/test_env.h"

namespace testenv {

StateHomeScope::StateHomeScope() : m_dir(MakeTempDir("state")) {
  const char* old = ::getenv("XDG_STATE_HOME");
  m_saved = old ? old : "";
  ::setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
}

StateHomeScope::~StateHomeScope() { ::setenv("XDG_STATE_HOME", m_saved.c_str(), 1); }

void InstallTestRecorder() {
  static std::unique_ptr<RunRecords> recorder;
  recorder = std::make_unique<RunRecords>(RecordsConfigFor(CommandLine()));
  recorder->Install();
}

std::vector<RunRecord> Records() {
  std::vector<RunRecord> records;
  if (!FileExists(RunDatabase::DefaultPath())) return records;
  RunDatabase db;
  std::string error;
  if (!db.Open(RunDatabase::DefaultPath(), "", "", &error)) return records;
  db.Select(
      RunFilter(), [&](const StoredRecord& row) { records.push_back(row.record); }, &error);
  return records;
}

RunRecord LastRecord() {
  const std::vector<RunRecord> records = Records();
  return records.empty() ? RunRecord() : records.back();
}

}  // namespace testenv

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

RecorderScope::RecorderScope()
    : m_before(RunRecords::Installed()),
      m_records(std::make_unique<RunRecords>(RecordsConfigFor(CommandLine()))) {
  m_records->Install();
}

RecorderScope::~RecorderScope() {
  m_records.reset();
  if (m_before != nullptr) m_before->Install();
}

void InstallTestRecorder() {
  static std::unique_ptr<RunRecords> recorder;
  recorder = std::make_unique<RunRecords>(RecordsConfigFor(CommandLine()));
  recorder->Install();
}

std::vector<RunRecord> Records() {
  std::vector<RunRecord> records;
  if (!FileExists(RunDatabase::DefaultPath())) return records;
  std::string error;
  // Through the installed recorder's connection when it is over the same
  // file: a second connection in one process, once closed, takes the
  // write-ahead log from under the first (POSIX locks are the process's).
  RunRecords* installed = RunRecords::Installed();
  RunDatabase* db =
      installed != nullptr && installed->config().databasePath == RunDatabase::DefaultPath()
          ? installed->Database(&error)
          : nullptr;
  RunDatabase own;
  if (db == nullptr) {
    if (!own.Open(RunDatabase::DefaultPath(), "", "", &error)) return records;
    db = &own;
  }
  db->Select(
      RunFilter(), [&](const StoredRecord& row) { records.push_back(row.record); }, &error);
  return records;
}

RunRecord LastRecord() {
  const std::vector<RunRecord> records = Records();
  return records.empty() ? RunRecord() : records.back();
}

}  // namespace testenv

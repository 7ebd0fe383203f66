// The run database as the tests read it (records/run_database.h): the
// records in the state folder the test environment set, and a recorder
// for the exchanges a test runs in its own process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/run_record.h"

class RunRecords;

namespace testenv {

// Points XDG_STATE_HOME at a fresh folder for as long as it lives (and so
// the run database and the old history), then puts it back.
class StateHomeScope {
 public:
  StateHomeScope();
  ~StateHomeScope();
  StateHomeScope(const StateHomeScope&) = delete;
  StateHomeScope& operator=(const StateHomeScope&) = delete;
  const std::string& dir() const { return m_dir; }

 private:
  std::string m_dir;
  std::string m_saved;
};

// A fresh state folder (as StateHomeScope) with a recorder of its own
// installed over it, as main's would be for a program started there; the
// recorder installed before comes back after.
class RecorderScope {
 public:
  RecorderScope();
  ~RecorderScope();
  RecorderScope(const RecorderScope&) = delete;
  RecorderScope& operator=(const RecorderScope&) = delete;
  const std::string& dir() const { return m_state.dir(); }

 private:
  StateHomeScope m_state;
  RunRecords* m_before;
  std::unique_ptr<RunRecords> m_records;
};

// Installs, for the test program, the recorder that the program's main
// would (over the state folder of the test environment).
void InstallTestRecorder();

// Every record of the run database at its default path, oldest first
// (none when there is no database); and the last one (an empty record
// when there is none).
std::vector<RunRecord> Records();
RunRecord LastRecord();

}  // namespace testenv

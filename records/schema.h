// The shape of a record in both databases: one list of the columns of an
// exchange's row (RunRecord, exchange/run_record.h), from which the
// inserts, the reads and the exports are made, and the schema's versions as
// steps written out for each database. The local run database (SQLite) and
// the line's table (PostgreSQL) move from one version to the next together:
// a step exists for both or for neither.
//
// Steps only ever add (tables, columns, indexes), so that a program older
// than a database still writes into it: what it does not know stays empty.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "exchange/run_record.h"

// A column's value: none (SQL NULL), a whole number, a real or a text.
using ColumnValue = std::variant<std::monostate, long long, double, std::string>;

enum class ColumnType {
  kText,
  kInteger,
  kReal,
  kTime,  // local time with offset (run_record.h): text locally, timestamptz on the server
  kUuid,  // text locally, uuid on the server
};

// A column both databases have, named as they name it, with how it is read
// from and put into a record.
struct RecordColumn {
  const char* name;
  ColumnType type;
  ColumnValue (*get)(const RunRecord& record);
  void (*set)(RunRecord& record, const ColumnValue& value);
};

// Every column of a record, in the tables' order.
const std::vector<RecordColumn>& RecordColumns();

// "run_id, started_at, ..." for statements.
std::string ColumnNames();

// The schema this program writes.
constexpr int kSchemaVersion = 1;

// One version of the schema: what makes it from the one before, in each
// database. The local steps run inside the migration's transaction; so do
// the server's, under a lock that keeps two PCs from migrating at once.
struct SchemaStep {
  int version;
  std::vector<std::string> local;   // SQLite
  std::vector<std::string> server;  // PostgreSQL
};
const std::vector<SchemaStep>& SchemaSteps();

// The server's table of its schema version.
extern const char* const kServerVersionTable;

// The local rows that still wait for the line's server: not sent yet, and
// with a run id (the old history's rows have none and never go). The
// exchanges_waiting index is made on this condition, so that it serves the
// reads of what waits.
extern const char* const kWaitingRows;

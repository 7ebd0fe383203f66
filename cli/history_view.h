// `zorvan --history`: the run database's records (records/run_database.h)
// as a table, newest last, or as CSV or JSON Lines; the summary per
// station, image and day; and --push, which sends what waits for the
// line's server.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/command_line.h"

class RunDatabase;

// The forms of --since and --until, for their complaint.
extern const char kTimeForms[];

// A time as --since and --until take it, local time: "YYYY-MM-DD",
// "YYYY-MM-DD HH:MM[:SS]" (or with a T), "today". A day alone is its
// first moment, or for an until its end (the next day's first). False for
// anything else or a date that does not exist.
bool ParseTimeBound(const std::string& text, bool until, std::int64_t* ms);

// True when --history's options keep only some of the records: a port,
// an outcome, a procedure, --since or --until.
bool HistoryFiltered(const CommandLine& line);

// Does what --history and its options ask: prints the records or the
// summary on out, or pushes. 0; 1 with the reason on standard error when
// the records cannot be read, or (--push) while some still wait. Through
// the installed recorder (records/run_records.h).
int RunHistory(const CommandLine& line);

// The printing alone, from an open database, for tests.
int PrintRecords(RunDatabase& db, const CommandLine& line, std::FILE* out);

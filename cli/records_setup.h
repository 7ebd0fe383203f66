// Where this run's records go (records/run_records.h), from the command
// line and the settings: the run database in the state folder; the PC's
// name (the STATION setting, else the system's host name); the line's
// server (--record-to, else the RECORDTO setting, refused when it carries a
// password); the retention (the RECORDDAYS setting, days; absent or 0 keeps
// everything). The window sends after each of its exchanges; every other
// front end sends where it says (SendPendingRecords).
#pragma once

#include "cli/command_line.h"
#include "records/run_records.h"

// The settings' names.
extern const char kRecordToSetting[];
extern const char kStationSetting[];
extern const char kRecordDaysSetting[];

RecordsConfig RecordsConfigFor(const CommandLine& line);

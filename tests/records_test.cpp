// The run database (records/run_database.h) on real SQLite files: every
// column back as stored, the filters, the summary and the board's counts,
// the outbox's order, the retention, the schema's versions and the old
// history taken in once; many processes writing one file at once; the
// server URIs that are refused; and --history's printing of it all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/history_view.h"
#include "platform/history_log.h"
#include "platform/run_id.h"
#include "records/history_import.h"
#include "records/line_server.h"
#include "records/run_database.h"
#include "records/run_records.h"
#include "records/schema.h"
#include "tests/support/parsed_args.h"
#include "tests/support/records_check.h"
#include "tests/support/scoped_language.h"
#include "tests/support/test_env.h"
#include "zorvan_version.h"

namespace {

namespace fs = std::filesystem;
using testenv::Parse;

// 2026-05-04T10:00:00Z, and steps from it.
constexpr std::int64_t kBaseMs = 1777888800000;
constexpr std::int64_t kHourMs = 3600000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Sets TZ for a scope, then puts it back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    const char* old = ::getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (m_had) {
      ::setenv("TZ", m_old.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

// A record as an exchange of this program writes it: a run id and an
// outcome, the times at startMs.
RunRecord Record(const std::string& port, const std::string& outcome, std::int64_t startMs,
                 const std::string& procedure = "data download", const std::string& step = "") {
  RunRecord r;
  r.runId = NewUuid();
  r.startedMs = startMs;
  r.endedMs = startMs + 1500;
  r.startedAt = IsoLocalTime(r.startedMs);
  r.endedAt = IsoLocalTime(r.endedMs);
  r.host = "line-pc-1";
  r.user = "operator";
  r.programVersion = "1.0.0";
  r.port = port;
  r.device = "/dev/ttyUSB" + port.substr(port.size() - 1);
  r.procedure = procedure;
  if (procedure == "code download") {
    r.imagePath = "/fw/main.bin";
    r.imageSha256 = std::string(64, 'c');
    r.imageBytes = 65536;
  } else if (!procedure.empty()) {
    r.dataFile = "order.dat";
    r.dataBytes = 3000;
  }
  r.outcome = outcome;
  r.step = step;
  r.bytesDone = outcome == "succeeded" ? 3000 : 96;
  r.bytesTotal = 3000;
  r.seconds = 1.5;
  r.text = outcome == "succeeded" ? u8"数据文件下载成功" : u8"通讯超时(s)";
  return r;
}

// Every column of a record as text, for comparing two.
std::string Columns(const RunRecord& r) {
  std::string text = std::to_string(r.startedMs) + "|" + std::to_string(r.endedMs);
  for (const RecordColumn& c : RecordColumns()) {
    const ColumnValue v = c.get(r);
    text += std::string("|") + c.name + "=";
    if (const std::string* s = std::get_if<std::string>(&v)) text += "'" + *s + "'";
    if (const long long* n = std::get_if<long long>(&v)) text += std::to_string(*n);
    if (const double* d = std::get_if<double>(&v)) text += std::to_string(*d);
  }
  return text;
}

// The run ids of the rows that a filter gives, in order.
std::vector<std::string> IdsOf(RunDatabase& db, const RunFilter& filter) {
  std::vector<std::string> ids;
  std::string error;
  EXPECT_TRUE(db.Select(
      filter, [&](const StoredRecord& row) { ids.push_back(row.record.runId); }, &error))
      << error;
  return ids;
}

// One SQL statement on the file, outside the database class; its first
// column of the first row.
std::string Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// Each case has a state folder (and so an old history) of its own and a
// database in it.
class RunDatabaseTest : public ::testing::Test {
 protected:

  void Open(RunDatabase& db) {
    std::string error;
    ASSERT_TRUE(db.Open(m_path, "line-pc-1", "operator", &error)) << error;
  }
  void Insert(RunDatabase& db, const std::vector<RunRecord>& records) {
    for (const RunRecord& r : records) {
      std::string error;
      ASSERT_TRUE(db.Insert(r, &error)) << error;
    }
  }
  // What --history prints for args (after --history) from db, in English
  // unless told.
  std::string Printed(RunDatabase& db, std::vector<std::string> args,
                      Language language = Language::kEnglish) {
    const ScopedLanguage shown(language);
    args.insert(args.begin(), "--history");
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.usageError, "");
    return testenv::Captured([&](std::FILE* out) { EXPECT_EQ(PrintRecords(db, line, out), 0); });
  }

  testenv::StateHomeScope m_home;
  const std::string m_state = m_home.dir();
  const std::string m_path = RunDatabase::DefaultPath();
};

TEST_F(RunDatabaseTest, TheFileIsMadeInTheStateFolderForTheUserAlone) {
  EXPECT_EQ(m_path, m_state + "/zorvan/runs.sqlite");
  RunDatabase db;
  Open(db);
  EXPECT_EQ(db.SchemaVersion(), kSchemaVersion);
  EXPECT_EQ(fs::status(m_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(m_state + "/zorvan").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(Sql(m_path, "PRAGMA journal_mode"), "wal");
}

// Every column of the schema is one of the record's (and the few the file
// keeps besides), and each comes back as it went in: texts with line ends,
// quotes and Chinese, counts of 0, and columns without a value.
TEST_F(RunDatabaseTest, EveryColumnComesBackAsStored) {
  std::set<std::string> columns;
  {
    RunDatabase db;
    Open(db);
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(m_path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(raw, "SELECT name FROM pragma_table_info('exchanges')", -1, &st, nullptr),
      SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) {
    columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(raw);
  std::set<std::string> expected = {"id", "started_ms", "ended_ms", "sent_at"};
  for (const RecordColumn& c : RecordColumns()) expected.insert(c.name);
  EXPECT_EQ(columns, expected);

  RunRecord full = Record("COM1", "failed", kBaseMs, "code download", "erase");
  full.cradle = "usb-1.2.3";
  full.text = u8"打开串口失败!\n串口不存在, \"或\" 其他程序';";
  full.hint = "second line";
  full.signal = SIGTERM;
  full.seconds = 8.125;
  RunRecord bare;
  bare.startedMs = bare.endedMs = kBaseMs;
  bare.startedAt = bare.endedAt = IsoLocalTime(kBaseMs);
  bare.outcome = "no-answer";
  RunRecord zero = Record("COM2", "port-failed", kBaseMs + 1, "");
  zero.bytesDone = 0;
  zero.bytesTotal = 0;
  RunDatabase db;
  Open(db);
  Insert(db, {full, bare, zero});
  std::vector<std::string> back;
  std::string error;
  ASSERT_TRUE(db.Select(
      RunFilter(), [&](const StoredRecord& row) { back.push_back(Columns(row.record)); }, &error));
  EXPECT_EQ(back, (std::vector<std::string>{Columns(full), Columns(bare), Columns(zero)}));
  // A run id is one exchange: a second row with it is refused.
  EXPECT_FALSE(db.Insert(full, &error));
}

TEST_F(RunDatabaseTest, FiltersNarrowTheRows) {
  RunRecord a = Record("COM1", "succeeded", kBaseMs, "code download");
  RunRecord b = Record("COM2", "failed", kBaseMs + kHourMs, "data download", "ack");
  RunRecord c = Record("/dev/ttyUSB7", "no-answer", kBaseMs + 2 * kHourMs, "", "probe");
  c.cradle = "usb-1.2.3";
  RunRecord d = Record("COM1", "interrupted", kBaseMs + 3 * kHourMs, "data upload");
  RunDatabase db;
  Open(db);
  Insert(db, {a, b, c, d});
  struct Case {
    const char* name;
    RunFilter filter;
    std::vector<std::string> ids;
  };
  const auto filter = [](auto set) {
    RunFilter f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"all", RunFilter(), {a.runId, b.runId, c.runId, d.runId}},
      {"since is inclusive",
       filter([](RunFilter& f) { f.sinceMs = kBaseMs + kHourMs; }),
       {b.runId, c.runId, d.runId}},
      {"until is exclusive",
       filter([](RunFilter& f) { f.untilMs = kBaseMs + 2 * kHourMs; }),
       {a.runId, b.runId}},
      {"both",
       filter([](RunFilter& f) {
         f.sinceMs = kBaseMs + 1;
         f.untilMs = kBaseMs + 3 * kHourMs;
       }),
       {b.runId, c.runId}},
      {"a COM port in any case",
       filter([](RunFilter& f) { f.ports = {"com1"}; }),
       {a.runId, d.runId}},
      {"a device", filter([](RunFilter& f) { f.ports = {"/dev/ttyUSB2"}; }), {b.runId}},
      {"a cradle", filter([](RunFilter& f) { f.ports = {"usb-1.2.3"}; }), {c.runId}},
      {"a device path is exact", filter([](RunFilter& f) { f.ports = {"/DEV/ttyUSB2"}; }), {}},
      {"any of several ports",
       filter([](RunFilter& f) {
         f.ports = {"COM2", "usb-1.2.3"};
       }),
       {b.runId, c.runId}},
      {"outcomes",
       filter([](RunFilter& f) {
         f.outcomes = {"failed", "interrupted"};
       }),
       {b.runId, d.runId}},
      {"procedures",
       filter([](RunFilter& f) {
         f.procedures = {"code download", "data upload"};
       }),
       {a.runId, d.runId}},
      {"everything at once",
       filter([](RunFilter& f) {
         f.ports = {"COM1"};
         f.outcomes = {"interrupted"};
         f.sinceMs = kBaseMs;
       }),
       {d.runId}},
  };
  for (const Case& c : cases) EXPECT_EQ(IdsOf(db, c.filter), c.ids) << c.name;
}

// The outbox: the rows with a run id and no sent_at, oldest first; the
// old history's rows never wait.
TEST_F(RunDatabaseTest, TheOldestWaitingRowsGoFirstUntilMarkedSent) {
  RunDatabase db;
  Open(db);
  RunRecord old = Record("COM1", "", kBaseMs);
  old.runId.clear();
  std::vector<RunRecord> records = {old};
  for (int i = 0; i < 5; ++i) records.push_back(Record("COM1", "succeeded", kBaseMs + i));
  Insert(db, records);
  std::vector<StoredRecord> rows;
  std::string error;
  long long waiting = 0;
  ASSERT_TRUE(db.CountWaiting(&waiting, &error));
  EXPECT_EQ(waiting, 5);
  ASSERT_TRUE(db.Waiting(3, &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].record.runId, records[i + 1].runId);
  ASSERT_TRUE(db.MarkSent({rows[0].id, rows[1].id}, "2026-05-04T12:00:00.000+02:00", &error));
  ASSERT_TRUE(db.Waiting(10, &rows, &error));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].record.runId, records[3].runId);
  std::map<std::string, std::string> sent;
  ASSERT_TRUE(db.Select(
      RunFilter(), [&](const StoredRecord& r) { sent[r.record.runId] = r.sentAt; }, &error));
  EXPECT_EQ(sent[records[1].runId], "2026-05-04T12:00:00.000+02:00");
  EXPECT_EQ(sent[records[3].runId], "");
}

// The retention: rows older than the moment go, but with keepWaiting not
// one that the server has yet to take.
TEST_F(RunDatabaseTest, TheRetentionKeepsWhatStillWaits) {
  RunDatabase db;
  Open(db);
  const RunRecord oldSent = Record("COM1", "succeeded", kBaseMs - 40 * kDayMs);
  const RunRecord oldWaiting = Record("COM1", "failed", kBaseMs - 39 * kDayMs);
  const RunRecord recent = Record("COM1", "succeeded", kBaseMs);
  Insert(db, {oldSent, oldWaiting, recent});
  std::vector<StoredRecord> rows;
  std::string error;
  ASSERT_TRUE(db.Waiting(1, &rows, &error));
  ASSERT_TRUE(db.MarkSent({rows[0].id}, IsoLocalTime(kBaseMs), &error));
  long long dropped = 0;
  ASSERT_TRUE(db.DropOlderThan(kBaseMs - 30 * kDayMs, true, &dropped, &error)) << error;
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(IdsOf(db, RunFilter()), (std::vector<std::string>{oldWaiting.runId, recent.runId}));
  ASSERT_TRUE(db.DropOlderThan(kBaseMs - 30 * kDayMs, false, &dropped, &error));
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(IdsOf(db, RunFilter()), (std::vector<std::string>{recent.runId}));
}

TEST_F(RunDatabaseTest, TheSummaryCountsEachGroupByItsOutcomes) {
  const ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::vector<RunRecord> records = {
      Record("COM1", "succeeded", kBaseMs, "code download"),
      Record("COM1", "failed", kBaseMs + 1, "code download", "erase"),
      Record("COM1", "failed", kBaseMs + 2, "code download", "erase"),
      Record("COM1", "no-answer", kBaseMs + 3, "", "probe"),
      Record("COM2", "succeeded", kBaseMs + kDayMs, "data download"),
      Record("COM2", "interrupted", kBaseMs + kDayMs + 1, "data upload"),
      Record("COM2", "failed", kBaseMs + kDayMs + 2, "data download", "ack"),
  };
  // A cradle names its station; a second image by its hash.
  records[2].cradle = "usb-1.4";
  records[1].imageSha256 = std::string(64, 'd');
  records[1].imagePath = "/fw/next.bin";
  RunRecord old = Record("COM2", "", kBaseMs + kDayMs + 3, "data download");
  old.runId.clear();
  records.push_back(old);
  RunDatabase db;
  Open(db);
  Insert(db, records);
  using Failed = std::vector<std::pair<std::string, long long>>;
  struct Group {
    std::string key, detail;
    long long exchanges, succeeded;
    Failed failedBy;
  };
  const std::map<SummaryBy, std::vector<Group>> expected = {
      {SummaryBy::kStation,
       {{"COM1", "", 3, 1, {{"erase", 1}, {"no-answer", 1}}},
        {"COM2", "", 3, 1, {{"ack", 1}, {"interrupted", 1}}},
        {"usb-1.4", "", 1, 0, {{"erase", 1}}}}},
      {SummaryBy::kImage,
       {{std::string(64, 'c'), "/fw/main.bin", 2, 1, {{"erase", 1}}},
        {std::string(64, 'd'), "/fw/next.bin", 1, 0, {{"erase", 1}}}}},
      {SummaryBy::kDay,
       {{"2026-05-04", "", 4, 1, {{"erase", 2}, {"no-answer", 1}}},
        {"2026-05-05", "", 3, 1, {{"ack", 1}, {"interrupted", 1}}}}},
  };
  for (const auto& [by, groups] : expected) {
    std::vector<SummaryRow> rows;
    long long uncounted = -1;
    std::string error;
    ASSERT_TRUE(db.Summarize(RunFilter(), by, &rows, &uncounted, &error)) << error;
    EXPECT_EQ(uncounted, by == SummaryBy::kImage ? 0 : 1) << "the old history's line";
    ASSERT_EQ(rows.size(), groups.size()) << static_cast<int>(by);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(groups[i].key);
      EXPECT_EQ(rows[i].key, groups[i].key);
      EXPECT_EQ(rows[i].detail, groups[i].detail);
      EXPECT_EQ(rows[i].exchanges, groups[i].exchanges);
      EXPECT_EQ(rows[i].succeeded, groups[i].succeeded);
      EXPECT_EQ(rows[i].failedBy, groups[i].failedBy);
    }
  }
  // The filters apply to the summary too.
  RunFilter onlyCom2;
  onlyCom2.ports = {"COM2"};
  std::vector<SummaryRow> rows;
  long long uncounted = 0;
  std::string error;
  ASSERT_TRUE(db.Summarize(onlyCom2, SummaryBy::kDay, &rows, &uncounted, &error));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "2026-05-05");

  // As --history --summary prints it.
  EXPECT_EQ(Printed(db, {"--summary"}),
            "By station\n"
            "station                   exchanges  succeeded    share  failed by step\n"
            "COM1                              3          1    33.3%  erase 1, no-answer 1\n"
            "COM2                              3          1    33.3%  ack 1, interrupted 1\n"
            "usb-1.4                           1          0     0.0%  erase 1\n"
            "\n"
            "By image\n"
            "image                     exchanges  succeeded    share  failed by step\n"
            "cccccccccccc  /fw/main.bin          2          1    50.0%  erase 1\n"
            "dddddddddddd  /fw/next.bin          1          0     0.0%  erase 1\n"
            "\n"
            "By day\n"
            "day                       exchanges  succeeded    share  failed by step\n"
            "2026-05-04                        4          1    25.0%  erase 2, no-answer 1\n"
            "2026-05-05                        3          1    33.3%  ack 1, interrupted 1\n");
  // In Chinese the headings, each column as wide on a terminal as in
  // English; the data as it is.
  const std::string chinese = Printed(db, {"--summary"}, Language::kChinese);
  EXPECT_EQ(chinese.substr(0, chinese.find("COM2")),
            u8"按站点\n"
            u8"站点                       传送次数       成功   成功率  按步骤分列的失败\n"
            u8"COM1                              3          1    33.3%  erase 1, no-answer 1\n");
  const std::string json = Printed(db, {"--summary", "--json"});
  std::istringstream lines(json);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(nlohmann::json::parse(first),
            nlohmann::json::parse(R"({"by":"station","key":"COM1","detail":null,"exchanges":3,
              "succeeded":1,"failed":2,"share":0.3333,"failed_by":{"erase":1,"no-answer":1}})"));
  EXPECT_NE(Printed(db, {"--summary", "--csv"})
                .find("day,2026-05-04,,4,1,3,0.2500,erase:2;no-answer:1\r\n"),
            std::string::npos);
}

// The board's counts: per port since local midnight, a stop counted apart.
TEST_F(RunDatabaseTest, TheDaysCountsPerPortBeginAtLocalMidnight) {
  const ZoneScope zone("<-0330>3:30");
  // 2026-05-04T10:00Z is 06:30 there; its midnight 03:30Z.
  const std::int64_t midnight = LocalMidnightMs(kBaseMs);
  EXPECT_EQ(midnight, kBaseMs - 6 * kHourMs - kHourMs / 2);
  EXPECT_EQ(LocalMidnightMs(midnight), midnight);
  EXPECT_EQ(LocalMidnightMs(midnight - 1), midnight - kDayMs);
  RunDatabase db;
  Open(db);
  RunRecord old = Record("COM1", "", midnight + 5);
  old.runId.clear();
  Insert(db, {Record("COM1", "succeeded", midnight - 1), Record("COM1", "succeeded", midnight),
              Record("COM1", "failed", midnight + 1), Record("COM1", "interrupted", midnight + 2),
              Record("COM2", "no-answer", midnight + 3), Record("COM2", "succeeded", midnight + 4),
              old});
  std::vector<PortCounts> counts;
  std::string error;
  ASSERT_TRUE(db.CountsSince(midnight, &counts, &error)) << error;
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].port, "COM1");
  EXPECT_EQ(counts[0].exchanges, 3);
  EXPECT_EQ(counts[0].succeeded, 1);
  EXPECT_EQ(counts[0].interrupted, 1);
  EXPECT_EQ(counts[0].failed, 1);
  EXPECT_EQ(counts[1].port, "COM2");
  EXPECT_EQ(counts[1].exchanges, 2);
  EXPECT_EQ(counts[1].failed, 1);
}

// The table, newest last, one line a record; CSV with every column read back
// by the rules of the format; JSON Lines the same.
TEST_F(RunDatabaseTest, HistoryPrintsTheTableAndItsExports) {
  const ZoneScope zone("UTC0");
  RunRecord a = Record("COM1", "succeeded", kBaseMs, "code download");
  RunRecord b = Record("/dev/ttyUSB3", "port-failed", kBaseMs + 61000, "", "open");
  b.cradle = "usb-1.2.3";
  b.text = u8"打开串口失败!\n串口不存在, \"或\" 其他";
  b.bytesDone = 0;
  b.bytesTotal = -1;
  RunDatabase db;
  Open(db);
  Insert(db, {a, b});
  EXPECT_EQ(Printed(db, {}),
            "started              port          procedure      outcome      step            bytes  "
            " seconds  file  text\n"
            "2026-05-04 10:00:00  COM1          code download  succeeded    -                3000  "
            "    1.50  /fw/main.bin  "
            u8"数据文件下载成功"
            "\n"
            "2026-05-04 10:01:01  usb-1.2.3     -              port-failed  open                0  "
            "    1.50  -  "
            u8"打开串口失败! 串口不存在, \"或\" 其他"
            "\n");
  EXPECT_EQ(Printed(db, {"--outcome", "port-failed"}).find("COM1"), std::string::npos);

  // CSV: a quoted field keeps its line end, its quotes doubled.
  const std::string csv = Printed(db, {"--csv"});
  std::vector<std::vector<std::string>> table(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      table.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      table.back().push_back(field);
      field.clear();
      table.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  ASSERT_TRUE(table.back().empty()) << "the last line ends in CRLF";
  table.pop_back();
  ASSERT_EQ(table.size(), 3u) << csv;
  std::vector<std::string> header;
  for (const RecordColumn& c : RecordColumns()) header.push_back(c.name);
  header.push_back("sent_at");
  EXPECT_EQ(table[0], header);
  const auto at = [&header](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  EXPECT_EQ(table[1][at("run_id")], a.runId);
  EXPECT_EQ(table[1][at("image_sha256")], std::string(64, 'c'));
  EXPECT_EQ(table[1][at("seconds")], "1.500");
  EXPECT_EQ(table[2][at("text")], b.text);
  EXPECT_EQ(table[2][at("bytes_total")], "");
  EXPECT_EQ(table[2][at("cradle")], "usb-1.2.3");

  std::istringstream json(Printed(db, {"--json", "--port", "usb-1.2.3"}));
  std::string line;
  ASSERT_TRUE(std::getline(json, line));
  const auto object = nlohmann::json::parse(line);
  EXPECT_EQ(object["run_id"], b.runId);
  EXPECT_EQ(object["text"], b.text);
  EXPECT_TRUE(object["bytes_total"].is_null());
  EXPECT_EQ(object["bytes_done"], 0);
  EXPECT_EQ(object["started_at"], "2026-05-04T10:01:01.000+00:00");
  EXPECT_FALSE(std::getline(json, line)) << "one record matches";
}

// The old history's lines come in when the file is made, each as it was
// worded, the older file first; never again after that.
TEST_F(RunDatabaseTest, TheOldHistoryIsTakenInOnce) {
  fs::create_directories(m_state + "/zorvan");
  testenv::WriteFile(HistoryLogPath() + ".1",
                     u8"2026-05-03 17:59:58 +0200\tCOM1\t/dev/ttyS0\tcode download\t/fw/a.bin\t"
                     u8"81920\t12.50\t代码下载成功!\n");
  testenv::WriteFile(HistoryLogPath(),
                     u8"2026-05-04 08:00:01 +0200\tCOM2\t/dev/ttyUSB0\tdata upload\tup.dat\t4000\t"
                     u8"1.25\t数据文件上传成功\r\n"
                     "\n"
                     "2026-05-04 08:00:05 -0330\tCOM2\t-\tno answer\t-\t0\t0.10\tno answer line\n"
                     "a line of its own\n"
                     "2026-05-04 08:01:00 +0200\tCOM1\t-\t-\t-\t0\t0.00\tport box\n");
  RunDatabase db;
  Open(db);
  std::vector<RunRecord> rows;
  std::string error;
  ASSERT_TRUE(db.Select(
      RunFilter(), [&](const StoredRecord& r) { rows.push_back(r.record); }, &error));
  ASSERT_EQ(rows.size(), 5u);
  for (const RunRecord& r : rows) {
    EXPECT_EQ(r.runId, "");
    EXPECT_EQ(r.outcome, "");
    EXPECT_EQ(r.host, "line-pc-1");
    EXPECT_EQ(r.user, "operator");
  }
  EXPECT_EQ(rows[0].endedAt, "2026-05-03T17:59:58.000+02:00");
  EXPECT_EQ(rows[0].startedAt, "2026-05-03T17:59:45.500+02:00");
  EXPECT_EQ(rows[0].endedMs - rows[0].startedMs, 12500);
  EXPECT_EQ(rows[0].procedure, "code download");
  EXPECT_EQ(rows[0].imagePath, "/fw/a.bin");
  EXPECT_EQ(rows[0].bytesDone, 81920);
  EXPECT_EQ(rows[0].text, u8"代码下载成功!");
  EXPECT_EQ(rows[1].procedure, "data upload");
  EXPECT_EQ(rows[1].dataFile, "up.dat");
  EXPECT_EQ(rows[1].text, u8"数据文件上传成功") << "without the CR";
  EXPECT_EQ(rows[2].procedure, "") << "no answer is no procedure";
  EXPECT_EQ(rows[2].device, "");
  EXPECT_EQ(rows[2].endedAt, "2026-05-04T08:00:05.000-03:30");
  EXPECT_EQ(rows[3].text, "a line of its own");
  EXPECT_EQ(rows[3].endedMs, rows[2].endedMs) << "at the time of the line before";
  EXPECT_EQ(rows[4].text, "port box");
  long long waiting = -1;
  ASSERT_TRUE(db.CountWaiting(&waiting, &error));
  EXPECT_EQ(waiting, 0) << "the old lines never go to a server";

  // Taken in once: a line the file gains later, another open, another
  // program's open, change nothing.
  db.Close();
  testenv::WriteFile(HistoryLogPath(),
                     testenv::ReadFile(HistoryLogPath()) +
                         "2026-05-05 08:00:00 +0200\tCOM1\t-\t-\t-\t0\t0.00\tx\n");
  RunDatabase again;
  Open(again);
  EXPECT_EQ(IdsOf(again, RunFilter()).size(), 5u);
  EXPECT_TRUE(testenv::FileExists(HistoryLogPath())) << "the old files stay";
}

// A line whose time or duration is out of its range (a damaged or edited
// file) keeps its whole text at the time of the line before; a time at the
// edge of its range is read.
TEST(HistoryImport, ATimeOrDurationOutOfRangeKeepsTheLineWhole) {
  const std::string rest = "\tCOM1\t-\t-\t-\t0\t";
  for (const std::string& line : {
           "26-05-04 08:01:00 +0200" + rest + "0.00\tyear 26",
           "1969-12-31 23:59:59 +0000" + rest + "0.00\tbefore 1970",
           "2026-13-04 08:01:00 +0200" + rest + "0.00\tmonth 13",
           "2026-05-00 08:01:00 +0200" + rest + "0.00\tday 0",
           "2026-05-04 24:01:00 +0200" + rest + "0.00\thour 24",
           "2026-05-04 08:60:00 +0200" + rest + "0.00\tminute 60",
           "2026-05-04 08:01:60 +0200" + rest + "0.00\tsecond 60",
           "2026-05-04 08:01:00 +1401" + rest + "0.00\tpast +14:00",
           "2026-05-04 08:01:00 +0160" + rest + "0.00\tminute 60 of the offset",
           "2026-05-04 08:01:00 +-100" + rest + "0.00\ttwo signs",
           "2026-05-04 08:01:00 +0200" + rest + "1e300\tlonger than any exchange",
           "2026-05-04 08:01:00 +0200" + rest + "1000000000.01\tjust past the longest",
       }) {
    const std::vector<RunRecord> records = RecordsOfHistory(line + "\n", "pc", "operator");
    ASSERT_EQ(records.size(), 1u) << line;
    EXPECT_EQ(records[0].text, line);
    EXPECT_EQ(records[0].endedMs, 0) << line;
    EXPECT_EQ(records[0].endedAt, "1970-01-01T00:00:00.000+00:00") << line;
  }
  const std::vector<RunRecord> edges = RecordsOfHistory(
      "1970-01-01 00:00:00 +1400" + rest + "0.00\tfirst\n" + "9999-12-31 23:59:59 -1400" + rest +
          "1000000000.00\tlast\n",
      "pc", "operator");
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].text, "first");
  EXPECT_EQ(edges[0].endedAt, "1970-01-01T00:00:00.000+14:00");
  EXPECT_EQ(edges[0].endedMs, -14LL * 3600 * 1000);
  EXPECT_EQ(edges[1].text, "last");
  EXPECT_EQ(edges[1].endedAt, "9999-12-31T23:59:59.000-14:00");
  EXPECT_EQ(edges[1].endedMs - edges[1].startedMs, 1000000000LL * 1000);
}

// A file of a newer program (a later version, a column more) is written as
// it is; an older one is moved up.
TEST_F(RunDatabaseTest, ANewerSchemaIsUsedAsItIs) {
  {
    RunDatabase db;
    Open(db);
  }
  Sql(m_path, "ALTER TABLE exchanges ADD COLUMN later TEXT");
  Sql(m_path, "PRAGMA user_version=" + std::to_string(kSchemaVersion + 1));
  RunDatabase db;
  Open(db);
  EXPECT_EQ(db.SchemaVersion(), kSchemaVersion + 1);
  const RunRecord r = Record("COM1", "succeeded", kBaseMs);
  Insert(db, {r});
  EXPECT_EQ(IdsOf(db, RunFilter()), std::vector<std::string>{r.runId});
}

TEST_F(RunDatabaseTest, AFileThatCannotBeOpenedSaysWhy) {
  fs::create_directories(m_path);
  RunDatabase db;
  std::string error;
  EXPECT_FALSE(db.Open(m_path, "h", "u", &error));
  EXPECT_EQ(error.rfind(m_path + ": ", 0), 0u) << error;
  EXPECT_FALSE(db.IsOpen());
}

// A connection never crosses a fork: the child opens its own and writes,
// and the parent's goes on.
TEST_F(RunDatabaseTest, AForkedChildOpensItsOwnConnection) {
  RunDatabase db;
  Open(db);
  const RunRecord first = Record("COM1", "succeeded", kBaseMs);
  Insert(db, {first});
  const RunRecord child = Record("COM2", "succeeded", kBaseMs + 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string error;
    const bool ok = !db.IsOpen() && db.Open(m_path, "h", "u", &error) && db.Insert(child, &error);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(db.IsOpen());
  const RunRecord last = Record("COM1", "failed", kBaseMs + 2);
  Insert(db, {last});
  EXPECT_EQ(IdsOf(db, RunFilter()),
            (std::vector<std::string>{first.runId, child.runId, last.runId}));
}

// 32 station processes at once, each opening a new file and storing its
// records one open at a time, as each exchange of a station does: every
// row arrives, none twice, and the file is intact.
TEST_F(RunDatabaseTest, ThirtyTwoProcessesWriteOneFileAtOnce) {
  constexpr int kWriters = 32;
  constexpr int kRecordsEach = 40;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> writers;
  for (int n = 0; n < kWriters; ++n) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      const std::vector<std::string> args = {
          RECORD_WRITER_BINARY,     m_path,
          std::to_string(n),        std::to_string(kRecordsEach),
          std::to_string(start[0]), m_state + "/writer-" + std::to_string(n)};
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    writers.push_back(pid);
  }
  ::close(start[0]);
  const auto began = std::chrono::steady_clock::now();
  ::close(start[1]);  // all go
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(Sql(m_path, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM exchanges"), std::to_string(kWriters * kRecordsEach));
  EXPECT_EQ(Sql(m_path, "SELECT count(DISTINCT run_id) FROM exchanges"),
            std::to_string(kWriters * kRecordsEach));
  for (int n = 0; n < kWriters; ++n) {
    EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM exchanges WHERE port = 'COM" + std::to_string(n) +
                              "' AND text LIKE 'writer " + std::to_string(n) + " record %'"),
              std::to_string(kRecordsEach))
        << n;
  }
  double longest = 0;
  for (int n = 0; n < kWriters; ++n) {
    longest =
        std::max(longest, std::stod(testenv::ReadFile(m_state + "/writer-" + std::to_string(n))));
  }
  // The figures, for whoever reads the log (nothing is asserted of them).
  std::printf("%d processes x %d records: %.2f s, %.0f records/s, longest open and write %.1f ms\n",
              kWriters, kRecordsEach, seconds, kWriters * kRecordsEach / seconds, longest);
  RecordProperty("seconds", std::to_string(seconds));
  RecordProperty("longest_write_ms", std::to_string(longest));
}

// The program itself, 32 at once on a new file: every exchange recorded.
TEST_F(RunDatabaseTest, ThirtyTwoRunsOfTheProgramRecordAtOnce) {
  constexpr int kRuns = 32;
  std::vector<pid_t> runs;
  for (int n = 0; n < kRuns; ++n) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string port = m_state + "/no-port-" + std::to_string(n);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(ZORVAN_BINARY, ZORVAN_BINARY, "--start", "--quiet", "--port", port.c_str(), nullptr);
      ::_exit(127);
    }
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the port cannot be opened";
  }
  EXPECT_EQ(Sql(m_path, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Sql(m_path, "SELECT count(DISTINCT port) FROM exchanges WHERE outcome = 'port-failed'"),
            std::to_string(kRuns));
  EXPECT_EQ(Sql(m_path, "SELECT count(*) FROM exchanges"), std::to_string(kRuns));
}

// The program's recorder: it adds where and by whom, applies the retention
// once when it opens the file (keeping what waits for a named server), and
// gives the board its counts.
TEST_F(RunDatabaseTest, TheRecorderFillsInThePcAndKeepsWhatWaits) {
  {
    RunDatabase db;
    Open(db);
    Insert(db, {Record("COM1", "succeeded", WallClockMs() - 40 * kDayMs),
                Record("COM1", "failed", WallClockMs() - 40 * kDayMs)});
    std::vector<StoredRecord> rows;
    std::string error;
    ASSERT_TRUE(db.Waiting(1, &rows, &error));
    ASSERT_TRUE(db.MarkSent({rows[0].id}, IsoLocalTime(WallClockMs()), &error));
  }
  RecordsConfig config;
  config.databasePath = m_path;
  config.host = "line-pc-9";
  config.user = "op";
  config.serverUri = "postgresql://zorvan@127.0.0.1:1/line";
  config.retentionDays = 30;
  RunRecorder* before = InstalledRunRecorder();
  {
    RunRecords records(config);
    records.Install();
    EXPECT_EQ(RunRecords::Installed(), &records);
    EXPECT_EQ(InstalledRunRecorder(), &records);
    RunRecord r = Record("COM2", "succeeded", WallClockMs());
    r.host.clear();
    std::string error;
    ASSERT_TRUE(records.Write(r, &error)) << error;
    std::vector<PortCounts> counts;
    ASSERT_TRUE(records.CountsSince(LocalMidnightMs(WallClockMs()), &counts, &error)) << error;
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].port, "COM2");
    EXPECT_EQ(counts[0].succeeded, 1);
  }
  EXPECT_EQ(RunRecords::Installed(), nullptr);
  EXPECT_EQ(InstalledRunRecorder(), nullptr);
  SetRunRecorder(before);
  RunDatabase db;
  Open(db);
  std::vector<RunRecord> rows;
  std::string error;
  ASSERT_TRUE(db.Select(
      RunFilter(), [&](const StoredRecord& r) { rows.push_back(r.record); }, &error));
  ASSERT_EQ(rows.size(), 2u) << "the old sent row went, the old waiting one stayed";
  EXPECT_EQ(rows[0].outcome, "failed");
  EXPECT_EQ(rows[1].host, "line-pc-9");
  EXPECT_EQ(rows[1].user, "op");
  EXPECT_EQ(rows[1].programVersion, ZORVAN_VERSION);

  // Without a server named, nothing waits for one: the retention takes the
  // old row too, and a push says so and sends nothing.
  config.serverUri.clear();
  RunRecords alone(config);
  const SendResult pushed = alone.Push();
  EXPECT_NE(pushed.error.find("no line's server is named"), std::string::npos) << pushed.error;
  EXPECT_EQ(pushed.waiting, 1) << "the new row";
}

// docs/records.md gives each schema step as the program runs it.
TEST(RecordsDocument, TheSchemaIsWrittenOutAsTheProgramMakesIt) {
  const std::string doc = testenv::ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/docs/records.md");
  ASSERT_FALSE(doc.empty());
  for (const SchemaStep& step : SchemaSteps()) {
    for (const std::vector<std::string>* statements : {&step.local, &step.server}) {
      for (const std::string& sql : *statements) {
        EXPECT_NE(doc.find(sql + "\n"), std::string::npos) << sql;
      }
    }
  }
}

// The URIs of the line's server: a password in them is refused, and no
// text tells it; the label shows where, never the secret.
TEST(ServerUri, APasswordInTheUriIsRefusedAndNeverShown) {
  struct Case {
    const char* uri;
    bool ok;
    const char* complaint;  // a part of it
    const char* label;
  };
  const Case cases[] = {
      {"postgresql://zorvan@db.line:5433/line?sslmode=require", true, "",
       "zorvan@db.line:5433/line"},
      {"postgres://db.line/line", true, "", "db.line/line"},
      {"postgresql:///line?host=/run/postgresql", true, "", "/run/postgresql/line"},
      {"postgresql://zorvan:hunter2@db.line/line", false, "carries a password", ""},
      {"postgresql://zorvan:@db.line/line", false, "carries a password", ""},
      {"postgresql://db.line/line?password=hunter2", false, "carries a password", ""},
      {"postgresql://db.line/line?password=hunter2&bogus=1", false, "carries a password", ""},
      {"host=db.line password=hunter2", false, "not a connection URI", ""},
      {"mysql://db.line/line", false, "not a connection URI", ""},
      {"postgresql://db.line/line?colour=blue", false, "not a connection URI (", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckServerUri(c.uri, &why), c.ok) << c.uri;
    EXPECT_NE(why.find(c.complaint), std::string::npos) << c.uri << ": " << why;
    EXPECT_EQ(why.find("hunter2"), std::string::npos) << why;
    if (c.ok) EXPECT_EQ(ServerLabel(c.uri), c.label);
  }
}

}  // namespace

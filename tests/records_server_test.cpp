// The line's record against a real PostgreSQL server that the test starts
// (support/postgres_process.h): records arrive once with every column, the
// table made and moved up; a batch that fails in its transaction, or a
// server killed during it, leaves its records waiting; a server that never
// answers costs the bound; the password comes from the password file only;
// TLS when the URI asks; and the program's own runs: a server stopped during
// exchanges and started again, two PCs into one server, 32 stations at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_id.h"
#include "records/line_server.h"
#include "records/run_database.h"
#include "records/schema.h"
#include "tests/support/headless_run.h"
#include "tests/support/postgres_process.h"
#include "tests/support/records_check.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::PostgresProcess;

constexpr std::int64_t kBaseMs = 1777888800000;  // 2026-05-04T10:00:00Z

RunRecord Record(const std::string& port, const std::string& outcome, int n) {
  RunRecord r;
  r.runId = NewUuid();
  r.startedMs = kBaseMs + n * 1000;
  r.endedMs = r.startedMs + 2250;
  r.startedAt = IsoLocalTime(r.startedMs);
  r.endedAt = IsoLocalTime(r.endedMs);
  r.host = "line-pc-1";
  r.user = "operator";
  r.programVersion = "1.0.0";
  r.port = port;
  r.device = "/dev/ttyUSB0";
  r.cradle = "usb-1.2." + std::to_string(n % 4);
  r.procedure = "code download";
  r.imagePath = "/fw/main.bin";
  r.imageSha256 = std::string(64, 'a');
  r.imageBytes = 65536;
  r.outcome = outcome;
  r.step = outcome == "failed" ? "erase" : "";
  r.bytesDone = 81920;
  r.bytesTotal = 81920;
  r.seconds = 2.25;
  r.text = u8"代码下载成功! \"n\" " + std::to_string(n);
  r.hint = outcome == "failed" ? "second line" : "";
  r.signal = outcome == "interrupted" ? SIGINT : 0;
  return r;
}

// Lines of text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A server on a port of its own for the case, a state folder of its own
// (and so a run database), and the table's rows read back.
class LineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_db.Open(RunDatabase::DefaultPath(), "line-pc-1", "operator", &error)) << error;
  }

  void Store(const std::vector<RunRecord>& records) {
    for (const RunRecord& r : records) {
      std::string error;
      ASSERT_TRUE(m_db.Insert(r, &error)) << error;
    }
  }
  long long Waiting() {
    long long n = -1;
    std::string error;
    EXPECT_TRUE(m_db.CountWaiting(&n, &error)) << error;
    return n;
  }
  // The server's rows: count, and how many times each run id is there.
  std::string ServerRows(const std::string& sql) {
    std::string rows, error;
    EXPECT_TRUE(m_server.Query(sql, &rows, &error)) << error;
    return rows;
  }
  long long ServerCount() {
    const std::string n = ServerRows("SELECT count(*) FROM exchanges");
    return n.empty() ? -1 : std::stoll(n);
  }
  // Every run id of the server's table appears once and is one of ids.
  void ExpectEachOnce(const std::vector<std::string>& ids) {
    EXPECT_EQ(ServerRows("SELECT count(*) FROM (SELECT run_id FROM exchanges GROUP BY run_id "
                         "HAVING count(*) > 1) AS twice"),
              "0\n");
    std::vector<std::string> there =
        Lines(ServerRows("SELECT run_id FROM exchanges ORDER BY run_id"));
    std::vector<std::string> wanted = ids;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(there, wanted);
  }
  std::vector<std::string> LocalIds() {
    std::vector<std::string> ids;
    std::string error;
    m_db.Select(
        RunFilter(), [&](const StoredRecord& r) { ids.push_back(r.record.runId); }, &error);
    return ids;
  }

  testenv::StateHomeScope m_home;
  const std::string m_state = m_home.dir();
  PostgresProcess m_server;
  RunDatabase m_db;
};

TEST_F(LineServerTest, RecordsArriveOnceWithEveryColumn) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  std::vector<RunRecord> records;
  for (int n = 0; n < 5; ++n) {
    records.push_back(Record("COM" + std::to_string(n + 1), n == 2 ? "failed" : "succeeded", n));
  }
  records[3].signal = SIGTERM;
  records[3].outcome = "interrupted";
  records[4].cradle.clear();
  records[4].imageBytes = -1;
  Store(records);
  SendResult sent = SendWaiting(m_db, m_server.Uri(), kSendAfterExchange);
  EXPECT_EQ(sent.error, "");
  EXPECT_EQ(sent.sent, 5);
  EXPECT_EQ(sent.waiting, 0);
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(ServerRows(std::string("SELECT version FROM ") + kServerVersionTable),
            std::to_string(kSchemaVersion) + "\n");

  // Every column, the instants as instants.
  const std::vector<std::string> rows =
      Lines(ServerRows("SELECT json_build_object('e', e, 'started_ms', (extract(epoch FROM "
                       "started_at) * 1000)::bigint,"
                       " 'ended_ms', (extract(epoch FROM ended_at) * 1000)::bigint) FROM exchanges "
                       "e ORDER BY started_at"));
  ASSERT_EQ(rows.size(), records.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto row = nlohmann::json::parse(rows[i]);
    const auto& e = row["e"];
    const RunRecord& r = records[i];
    EXPECT_EQ(row["started_ms"], r.startedMs);
    EXPECT_EQ(row["ended_ms"], r.endedMs);
    for (const RecordColumn& c : RecordColumns()) {
      if (c.type == ColumnType::kTime) continue;
      const ColumnValue v = c.get(r);
      if (std::holds_alternative<std::monostate>(v)) {
        EXPECT_TRUE(e[c.name].is_null()) << c.name;
      } else if (const std::string* s = std::get_if<std::string>(&v)) {
        EXPECT_EQ(e[c.name], *s) << c.name;
      } else if (const long long* n = std::get_if<long long>(&v)) {
        EXPECT_EQ(e[c.name], *n) << c.name;
      } else {
        EXPECT_DOUBLE_EQ(e[c.name].get<double>(), std::get<double>(v)) << c.name;
      }
    }
  }

  // Nothing waits: nothing goes. A mark that was lost (the server
  // committed, the PC never heard) sends them again, and the server keeps
  // each once.
  sent = SendWaiting(m_db, m_server.Uri(), kSendAfterExchange);
  EXPECT_EQ(sent.sent, 0);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(RunDatabase::DefaultPath().c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "UPDATE exchanges SET sent_at = NULL", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_EQ(Waiting(), 5);
  sent = SendWaiting(m_db, m_server.Uri(), kSendAfterExchange);
  EXPECT_EQ(sent.error, "");
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(ServerCount(), 5);
  ExpectEachOnce(LocalIds());
}

// A batch is one transaction: a row the server refuses (a trigger here)
// leaves the whole batch unsent and none of it on the server; the batches
// committed before stay sent. Once the server takes them, each arrives once.
TEST_F(LineServerTest, ABatchThatFailsInItsTransactionStaysWaiting) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  // The table and the refusal first.
  Store({Record("COM1", "succeeded", 0)});
  ASSERT_EQ(SendWaiting(m_db, m_server.Uri(), kSendAfterExchange).error, "");
  ASSERT_TRUE(m_server.Query(
      "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
      "IF NEW.text = 'poison' THEN RAISE EXCEPTION 'poison refused'; END IF; RETURN NEW; END $$ "
      "LANGUAGE plpgsql; CREATE TRIGGER refuse BEFORE INSERT ON exchanges FOR EACH ROW "
      "EXECUTE FUNCTION refuse()"));
  const int kRecords = kSendBatchRows + kSendBatchRows / 2;
  std::vector<RunRecord> records;
  for (int n = 0; n < kRecords; ++n) records.push_back(Record("COM2", "succeeded", n + 1));
  records[kSendBatchRows + 7].text = "poison";  // in the second batch
  Store(records);
  const SendResult sent = SendWaiting(m_db, m_server.Uri(), kSendWhenAsked);
  EXPECT_NE(sent.error.find("poison refused"), std::string::npos) << sent.error;
  EXPECT_EQ(sent.sent, kSendBatchRows);
  EXPECT_EQ(sent.waiting, kRecords - kSendBatchRows);
  EXPECT_EQ(ServerCount(), 1 + kSendBatchRows);
  // What waits is the failed batch, in order.
  std::vector<StoredRecord> waiting;
  std::string error;
  ASSERT_TRUE(m_db.Waiting(1, &waiting, &error));
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].record.runId, records[kSendBatchRows].runId);

  ASSERT_TRUE(m_server.Query("DROP TRIGGER refuse ON exchanges"));
  EXPECT_EQ(SendWaiting(m_db, m_server.Uri(), kSendWhenAsked).error, "");
  EXPECT_EQ(Waiting(), 0);
  ExpectEachOnce(LocalIds());
}

// The server killed while a push's transaction is open: nothing of it is
// committed, the push says so and its records wait; after a restart a push
// sends each once.
TEST_F(LineServerTest, APushThatFailsMidTransactionLeavesItsRecordsUnsent) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  Store({Record("COM1", "succeeded", 0)});
  ASSERT_EQ(SendWaiting(m_db, m_server.Uri(), kSendAfterExchange).error, "");
  // A row that keeps its insert busy long enough to be caught in it.
  ASSERT_TRUE(m_server.Query(
      "CREATE FUNCTION linger() RETURNS trigger AS $$ BEGIN "
      "IF NEW.text = 'linger' THEN PERFORM pg_sleep(30); END IF; RETURN NEW; END $$ "
      "LANGUAGE plpgsql; CREATE TRIGGER linger BEFORE INSERT ON exchanges FOR EACH ROW "
      "EXECUTE FUNCTION linger()"));
  std::vector<RunRecord> records;
  for (int n = 0; n < 20; ++n) records.push_back(Record("COM3", "succeeded", n + 1));
  records[10].text = "linger";
  Store(records);
  m_db.Close();
  testenv::ZorvanChild push;
  ASSERT_TRUE(push.Start({"--history", "--push", "--record-to", m_server.Uri()}));
  // Wait until the insert is in the trigger's sleep, then kill the server.
  bool caught = false;
  for (int i = 0; i < 1000 && !caught; ++i) {
    caught =
        m_server.Query("SELECT 1 FROM pg_stat_activity WHERE wait_event = 'PgSleep'", nullptr) &&
        ServerRows("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'") == "1\n";
    if (!caught) ::usleep(10000);
  }
  ASSERT_TRUE(caught) << m_server.log_text();
  m_server.Kill();
  EXPECT_EQ(push.Wait(), 1) << push.out() << push.err();
  EXPECT_NE(push.err().find(u8"已发送 0 条记录"), std::string::npos) << push.err();
  EXPECT_NE(push.err().find(u8"仍有 20 条在等待"), std::string::npos) << push.err();

  std::string error;
  ASSERT_TRUE(m_db.Open(RunDatabase::DefaultPath(), "", "", &error));
  EXPECT_EQ(Waiting(), 20);
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  EXPECT_EQ(ServerCount(), 1) << "nothing of the killed transaction";
  ASSERT_TRUE(m_server.Query("DROP TRIGGER linger ON exchanges"));
  const auto again = testenv::RunZorvan({"--history", "--push", "--record-to", m_server.Uri()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(u8"已发送 20 条记录到 zorvan@127.0.0.1:" +
                           std::to_string(m_server.port()) + u8"/postgres; 没有等待中的记录"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(Waiting(), 0);
  ExpectEachOnce(LocalIds());
}

// A server that takes the connection and never says a word: the send gives
// up at its bound, the records wait. So does a host name that no resolver
// answers for within it; a refused connection ends at once.
TEST_F(LineServerTest, AServerThatNeverAnswersCostsTheBound) {
  // The kernel completes the connections; nobody reads them.
  std::uint16_t port = 0;
  const int fd = testenv::ListenOnLoopback(8, &port);
  ASSERT_GE(fd, 0);
  const std::string uri = "postgresql://zorvan@127.0.0.1:" + std::to_string(port) + "/postgres";
  Store({Record("COM1", "succeeded", 0), Record("COM1", "succeeded", 1)});
  constexpr int kBoundMs = 400;
  for (const char* query : {"", "?sslmode=disable"}) {
    const auto began = std::chrono::steady_clock::now();
    const SendResult sent = SendWaiting(m_db, uri + query, {kBoundMs, kBoundMs});
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(sent.error, "no answer within 400 ms") << query;
    EXPECT_EQ(sent.waiting, 2);
    EXPECT_GE(took, std::chrono::milliseconds(kBoundMs)) << "it waited for the server";
  }
  ::close(fd);
  // Nobody listens now: refused.
  // (libpq words it in the locale's language.)
  const SendResult refused = SendWaiting(m_db, uri, {kBoundMs, kBoundMs});
  EXPECT_NE(refused.error, "");
  EXPECT_EQ(refused.error.find("no answer within"), std::string::npos) << refused.error;
  EXPECT_EQ(Waiting(), 2);
}

// A host name is looked up within the bound, and each of its addresses
// tried; a name without one waits for later like a server that is away.
TEST_F(LineServerTest, AHostNameIsLookedUpWithinTheBound) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  Store({Record("COM1", "succeeded", 0)});
  constexpr int kBoundMs = 500;
  const SendResult unknown = SendWaiting(
      m_db, "postgresql://zorvan@no-such-host.invalid/postgres", {kBoundMs, kBoundMs});
  EXPECT_NE(unknown.error.find("no-such-host.invalid: "), std::string::npos) << unknown.error;
  EXPECT_EQ(Waiting(), 1);
  const std::string byName =
      "postgresql://zorvan@localhost:" + std::to_string(m_server.port()) + "/postgres";
  EXPECT_EQ(SendWaiting(m_db, byName, kSendAfterExchange).error, "");
  EXPECT_EQ(Waiting(), 0);
}

// The password is libpq's password file's, never PGPASSWORD's.
TEST_F(LineServerTest, ThePasswordComesFromThePasswordFileOnly) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  Store({Record("COM1", "succeeded", 0)});
  const std::string passfile = ::getenv("PGPASSFILE");
  const std::string empty = testenv::MakeTempDir("nopass") + "/pgpass";
  testenv::WriteFile(empty, "");
  ::chmod(empty.c_str(), 0600);
  ::setenv("PGPASSFILE", empty.c_str(), 1);
  ::setenv("PGPASSWORD", "line-record-test", 1);  // the right one, from the wrong place
  const SendResult refused = SendWaiting(m_db, m_server.Uri(), kSendAfterExchange);
  ::setenv("PGPASSFILE", passfile.c_str(), 1);
  EXPECT_NE(refused.error, "");
  EXPECT_EQ(::getenv("PGPASSWORD"), nullptr) << "taken out of the environment";
  EXPECT_EQ(Waiting(), 1);
  EXPECT_EQ(SendWaiting(m_db, m_server.Uri(), kSendAfterExchange).error, "");
  EXPECT_EQ(Waiting(), 0);
}

// A server that takes TCP connections over TLS only: the URI that asks for
// TLS gets through, one that forbids it does not.
TEST_F(LineServerTest, TlsWhenTheUriAsksForIt) {
  ASSERT_TRUE(m_server.Start(true)) << m_server.log_text();
  Store({Record("COM1", "succeeded", 0)});
  const SendResult plain = SendWaiting(m_db, m_server.Uri("sslmode=disable"), kSendAfterExchange);
  EXPECT_NE(plain.error.find("pg_hba.conf"), std::string::npos) << plain.error;
  EXPECT_EQ(Waiting(), 1);
  EXPECT_EQ(SendWaiting(m_db, m_server.Uri("sslmode=require"), kSendAfterExchange).error, "");
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(ServerCount(), 1);
}

// The program's own runs (each an exchange whose port cannot be opened, the
// quickest exchange there is): a server stopped between them and started
// again gets every record once, after the next exchange; the exchanges
// meanwhile end as they would without a server.
TEST_F(LineServerTest, AServerStoppedDuringExchangesGetsEveryRecordOnceLater) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  m_db.Close();
  const auto run = [this](int n) {
    return testenv::RunZorvan({"--start", "--quiet", "--port",
                               m_state + "/none-" + std::to_string(n), "--record-to",
                               m_server.Uri()});
  };
  for (int n = 0; n < 2; ++n) EXPECT_EQ(run(n).status, 3);
  EXPECT_EQ(ServerCount(), 2);
  EXPECT_EQ(m_server.Stop(), 0);
  for (int n = 2; n < 5; ++n) {
    const auto r = run(n);
    EXPECT_EQ(r.status, 3) << "the exchange's own status";
    EXPECT_NE(r.err.find("does not take the records now"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line-record-test"), std::string::npos);
  }
  std::string error;
  ASSERT_TRUE(m_db.Open(RunDatabase::DefaultPath(), "", "", &error));
  EXPECT_EQ(Waiting(), 3);
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  EXPECT_EQ(run(5).status, 3);
  EXPECT_EQ(Waiting(), 0) << "the next exchange sent them all";
  EXPECT_EQ(ServerCount(), 6);
  ExpectEachOnce(LocalIds());
  // In the order they were made.
  EXPECT_EQ(Lines(ServerRows("SELECT port FROM exchanges ORDER BY started_at")).back(),
            m_state + "/none-5");
}

// A real exchange with the simulated handheld, its record on the server as
// the run database has it, the run id as its end event tells it.
TEST_F(LineServerTest, AnExchangesRecordReachesTheServer) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  testenv::SimProcess sim;
  const std::string folder = testenv::MakeTempDir("handheld");
  const std::string name = "order-" + std::to_string(::getpid()) + ".dat";
  testenv::WriteFile(folder + "/" + name, testenv::Pattern(3000, 3));
  ASSERT_TRUE(sim.Start({"--mode", "%", "--folder", folder, "--name", name})) << sim.stderr_text();
  const std::string data = testenv::MakeTempDir("data");
  const auto r = testenv::RunZorvan(
      {"--start", "--port", "COM1", "--events", "--data-dir", data, "--record-to", m_server.Uri()});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("\"run_id\":\"");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string id = r.out.substr(at + 10, 36);
  ASSERT_TRUE(IsUuid(id)) << id;
  EXPECT_EQ(
      ServerRows("SELECT outcome || ' ' || procedure || ' ' || data_file || ' ' || data_bytes "
                 "|| ' ' || port FROM exchanges WHERE run_id = '" +
                 id + "'"),
      "succeeded data upload " + name + " 3000 COM1\n");
  EXPECT_EQ(Waiting(), 0);
}

// Two PCs (two state folders, two STATION names) into one server: each
// record once, under its PC's name; the yield queries of docs/records.md
// run on what they sent.
TEST_F(LineServerTest, TwoPcsShareOneServer) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  struct Pc {
    std::string state, config;
  };
  std::vector<Pc> pcs;
  for (int n = 1; n <= 2; ++n) {
    Pc pc{testenv::MakeTempDir("pc-state"), testenv::MakeTempDir("pc-config")};
    fs::create_directories(pc.config + "/zorvan");
    testenv::WriteFile(
        pc.config + "/zorvan/registry.reg",
        "REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software\\kelmit]\n\"STATION\"=\"line-pc-" +
            std::to_string(n) + "\"\n\"RECORDTO\"=\"" + m_server.Uri() + "\"\n");
    pcs.push_back(pc);
  }
  // Interleaved, 3 on the first and 2 on the second.
  for (int i = 0; i < 5; ++i) {
    const Pc& pc = pcs[i % 2];
    const auto r = testenv::RunProgram(
        "/usr/bin/env",
        {"XDG_STATE_HOME=" + pc.state, "XDG_CONFIG_HOME=" + pc.config, ZORVAN_BINARY, "--start",
         "--quiet", "--port", pc.state + "/none-" + std::to_string(i)});
    EXPECT_EQ(r.status, 3) << r.err;
  }
  EXPECT_EQ(ServerRows("SELECT host || ' ' || count(*) FROM exchanges GROUP BY host ORDER BY host"),
            "line-pc-1 3\nline-pc-2 2\n");
  EXPECT_EQ(ServerRows("SELECT count(DISTINCT run_id) FROM exchanges"), "5\n");
  // Each PC's --history shows its own, sent.
  for (size_t n = 0; n < pcs.size(); ++n) {
    const auto h = testenv::RunProgram(
        "/usr/bin/env", {"XDG_STATE_HOME=" + pcs[n].state, "XDG_CONFIG_HOME=" + pcs[n].config,
                         ZORVAN_BINARY, "--history", "--json"});
    const std::vector<std::string> lines = Lines(h.out);
    ASSERT_EQ(lines.size(), n == 0 ? 3u : 2u) << h.out << h.err;
    for (const std::string& line : lines) {
      const auto object = nlohmann::json::parse(line);
      EXPECT_EQ(object["host"], "line-pc-" + std::to_string(n + 1));
      EXPECT_FALSE(object["sent_at"].is_null());
    }
  }
  // A code download too, for the yield by image; then the documentation's
  // queries, as written there.
  RunRecord download = Record("COM1", "succeeded", 0);
  download.startedMs = WallClockMs() - 3000;
  download.endedMs = WallClockMs();
  download.startedAt = IsoLocalTime(download.startedMs);
  download.endedAt = IsoLocalTime(download.endedMs);
  Store({download});
  ASSERT_EQ(SendWaiting(m_db, m_server.Uri(), kSendAfterExchange).error, "");
  const std::string doc = testenv::ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/docs/records.md");
  int queries = 0;
  for (size_t at = doc.find("```sql\n"); at != std::string::npos; at = doc.find("```sql\n", at)) {
    at += 7;
    const std::string sql = doc.substr(at, doc.find("```", at) - at);
    if (sql.rfind("SELECT", 0) != 0) continue;
    std::string rows, error;
    EXPECT_TRUE(m_server.Query(sql, &rows, &error)) << sql << error;
    EXPECT_FALSE(rows.empty()) << sql;
    ++queries;
  }
  EXPECT_GE(queries, 3) << "by station, by image, by day";
}

// 32 stations of one command ending their exchanges at once, each
// sending what waits (its own and the others'): the command passes the
// server on, and every record is on the server once, none left waiting.
TEST_F(LineServerTest, ThirtyTwoStationsSendAtOnce) {
  ASSERT_TRUE(m_server.Start()) << m_server.log_text();
  constexpr int kStations = 32;
  std::vector<std::string> args = {"--start", "--record-to", m_server.Uri()};
  for (int n = 0; n < kStations; ++n) {
    args.insert(args.end(), {"--port", m_state + "/none-" + std::to_string(n)});
  }
  const auto r = testenv::RunZorvan(args);
  EXPECT_EQ(r.status, 3) << "no port opened: " << r.err;
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(ServerCount(), kStations);
  ExpectEachOnce(LocalIds());
}

// --record-to with a password: bad usage, and the password is not echoed.
TEST(ServerUri, TheProgramRefusesAPasswordOnItsCommandLine) {
  const auto r = testenv::RunZorvan(
      {"--history", "--push", "--record-to", "postgresql://zorvan:hunter2@127.0.0.1/line"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(u8"URI 中带有密码"), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find("hunter2"), std::string::npos);
}

}  // namespace

// Runs a real PostgreSQL server (Debian's postgresql package) for a test:
// initdb in a temporary folder, the server on a free loopback port (and its
// socket in that folder), password authentication (scram-sha-256) for a
// superuser of its own whose password is only in a libpq password file,
// which the fixture points PGPASSFILE at for this process and the programs
// it starts.
//
//   PostgresProcess server;
//   ASSERT_TRUE(server.Start()) << server.log_text();
//   RunZorvan({"--start", ..., "--record-to", server.Uri()});
//   server.Query("SELECT count(*) FROM exchanges", &count);
//
// PostgreSQL refuses to run as root: when the test runs as root (CI and
// containers do), initdb and the server run as the user postgres (that
// Debian's package makes; ZORVAN_PG_USER names another) and the folder is
// given to that user. The binaries are those of the newest
// /usr/lib/postgresql/N/bin (ZORVAN_PG_BIN names another folder).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

class PostgresProcess {
 public:
  // Bounds for the server to take connections and to end once told, ms.
  static constexpr int kStartBoundMs = 60000;
  static constexpr int kStopBoundMs = 60000;

  PostgresProcess() = default;
  ~PostgresProcess();
  PostgresProcess(const PostgresProcess&) = delete;
  PostgresProcess& operator=(const PostgresProcess&) = delete;

  // Makes the cluster the first time, then starts the server; again after
  // Stop or Kill, on the same port and data. With tls the server also
  // offers TLS (a certificate made for it) and takes TCP connections over
  // TLS only. False (see log_text()) when it did not come up.
  bool Start(bool tls = false);
  // A fast shutdown (SIGINT: open transactions roll back), then waits; the
  // exit status.
  int Stop();
  // An immediate shutdown (SIGQUIT), as a crash would end it.
  void Kill();

  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  // postgresql://zorvan@127.0.0.1:PORT/postgres, then query ("sslmode=...")
  // after a '?' when given. Never a password.
  std::string Uri(const std::string& query = "") const;
  // Runs sql over a connection of its own; *rows gets every row's first
  // column, '\n' after each. False with *error when it fails.
  bool Query(const std::string& sql, std::string* rows = nullptr, std::string* error = nullptr);
  // initdb's and the server's output.
  std::string log_text() const;

 private:
  bool MakeCluster();
  pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath) const;

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string dir_;  // the folder of the cluster, its socket and logs
  std::string bin_;
  uid_t uid_ = 0;  // who runs the server
  gid_t gid_ = 0;
};

}  // namespace testenv

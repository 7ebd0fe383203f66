/*
 * Builds a throwaway database cluster on the first Start, launches the server as a child process
 * and polls it until it answers. MakeCluster settles the folder, port and user ids that later
 * starts reuse, so data outlives Stop and Kill until the destructor removes the folder. Spawn is
 * the fork-and-exec path for both initdb and the server. A positive pid_ marks a server still to
 * be reaped, and the paths that reap it set it back to -1.
 */
#include "tests/support/postgres_process.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/ser2net_process.h"
#include "tests/support/test_env.h"

namespace testenv {

namespace {

namespace fs = std::filesystem;

// Pause between looks at the server, ms.
constexpr int kPollStepMs = 20;
// Added to a signal number as shells do: an end by SIGKILL (9) reads as 137.
constexpr int kSignalStatusBase = 128;
// The fixture's user and its password (a test server's, on loopback only).
const char kUser[] = "zorvan";
const char kPassword[] = "line-record-test";
const char kDatabase[] = "postgres";

// The newest /usr/lib/postgresql/N/bin, or ZORVAN_PG_BIN.
std::string Binaries() {
  // Taken as it stands, without the search or the look for initdb below.
  if (const char* bin = ::getenv("ZORVAN_PG_BIN")) return bin;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // With ec a folder that cannot be read gives an empty loop instead of an exception, and best
  // stays empty.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = e.path().filename().string();
    // std::stoi throws on a name with no leading digits, so only names made of digits alone get
    // past here.
    if (name.find_first_not_of("0123456789") != std::string::npos || name.empty()) continue;
    // Versions compare as numbers: 15 beats 9, where text order would choose 9.
    if (!fs::exists(e.path() / "bin" / "initdb") || std::stoi(name) <= bestVersion) continue;
    bestVersion = std::stoi(name);
    best = (e.path() / "bin").string();
  }
  return best;
}

// Mode 0600 shuts out everyone but the owner (and root), so the file must also change hands before
// a server under another user can read it.
bool WriteOwned(const std::string& path, const std::string& text, uid_t uid, gid_t gid) {
  WriteFile(path, text);
  return ::chmod(path.c_str(), 0600) == 0 && ::chown(path.c_str(), uid, gid) == 0;
}

int StatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status);
}

// Reaps pid within ms; its exit status, -1 when it has not ended.
int ReapWithin(pid_t pid, int ms) {
  int status = 0;
  // The look comes before the bound check, so ms = 0 means exactly one look and no sleep; Start
  // uses that to ask whether the server has died.
  for (int waited = 0;; waited += kPollStepMs) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return StatusOf(status);
    if (waited >= ms) return -1;
    SleepMs(kPollStepMs);
  }
}

}  // namespace

// The server goes first, since its data, socket and logs are in the folder being removed.
PostgresProcess::~PostgresProcess() {
  if (running()) Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string PostgresProcess::Uri(const std::string& query) const {
  return std::string("postgresql://") + kUser + "@127.0.0.1:" + std::to_string(port_) + "/" +
         kDatabase + (query.empty() ? "" : "?" + query);
}

std::string PostgresProcess::log_text() const {
  std::string text;
  for (const char* name : {"/initdb.log", "/openssl.log", "/server.log"}) {
    if (FileExists(dir_ + name)) text += ReadFile(dir_ + name);
  }
  return text;
}

// Returns the child's pid, or -1 when fork fails. A failure after the fork shows only as exit
// status 126 (setup) or 127 (exec). The argument array is built before forking because allocating
// memory in the child may not be safe, and its pointers borrow from args.
pid_t PostgresProcess::Spawn(const std::vector<std::string>& args,
                             const std::string& logPath) const {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const bool drop = ::geteuid() == 0;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after a fork, then the program.
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 survive the exec while the two
  // original descriptors close.
  if (log < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) {
    ::_exit(126);
  }
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
    ::_exit(126);
  }
  // Done after the change of user, so it fails here if that user cannot enter the folder.
  if (::chdir(dir_.c_str()) != 0) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

bool PostgresProcess::MakeCluster() {
  bin_ = Binaries();
  if (bin_.empty()) {
    std::fprintf(stderr, "no PostgreSQL server binaries (ZORVAN_PG_BIN)\n");
    return false;
  }
  uid_ = ::geteuid();
  gid_ = ::getegid();
  if (uid_ == 0) {
    const char* name = ::getenv("ZORVAN_PG_USER");
    const passwd* pw = ::getpwnam(name != nullptr ? name : "postgres");
    if (pw == nullptr) {
      std::fprintf(stderr, "no user %s to run the PostgreSQL server as\n",
                   name != nullptr ? name : "postgres");
      return false;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  // Not below Root(): a folder the server's user may reach.
  char tmpl[] = "/tmp/zorvan-pg-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  dir_ = tmpl;
  // mkdtemp makes the folder with mode 0700 for the caller, so without this the server's user
  // could not enter it.
  if (::chown(dir_.c_str(), uid_, gid_) != 0) return false;
  const std::string pwfile = dir_ + "/password";
  if (!WriteOwned(pwfile, std::string(kPassword) + "\n", uid_, gid_)) return false;
  const pid_t pid =
      Spawn({bin_ + "/initdb", "-D", dir_ + "/data", "-U", kUser, "--pwfile=" + pwfile, "-A",
             "scram-sha-256", "--no-sync", "-E", "UTF8", "--locale=C"},
            dir_ + "/initdb.log");
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || StatusOf(status) != 0) return false;
  // The clients' password, where libpq looks for it.
  const std::string pgpass = Root() + "/pgpass";
  // The fields are host, port, database, user and password; the stars match any server, so the
  // file does not depend on the port chosen below. libpq ignores the file if group or others have
  // access, hence the mode set next.
  WriteFile(pgpass, std::string("*:*:*:") + kUser + ":" + kPassword + "\n");
  ::chmod(pgpass.c_str(), 0600);
  ::setenv("PGPASSFILE", pgpass.c_str(), 1);
  // Chosen once per cluster, which keeps Uri() the same across restarts.
  port_ = FreeLoopbackPort();
  return port_ != 0;
}

bool PostgresProcess::Start(bool tls) {
  if (dir_.empty() && !MakeCluster()) return false;
  // The socket goes to the cluster's folder because the default one may not be writable for this
  // user. fsync=off trades durability in a system crash for speed; a mere end of the server
  // process does not lose what the kernel already holds.
  std::vector<std::string> args = {bin_ + "/postgres",           "-D", dir_ + "/data", "-p",
                                   std::to_string(port_),        "-k", dir_,           "-c",
                                   "listen_addresses=127.0.0.1", "-c", "fsync=off",    "-c",
                                   "max_connections=200"};
  if (tls) {
    const std::string key = dir_ + "/server.key";
    const std::string crt = dir_ + "/server.crt";
    const std::string hba = dir_ + "/tls_hba.conf";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " +
                             crt + " -subj /CN=127.0.0.1 -days 2 >>" + dir_ + "/openssl.log 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    // With no plain host entry, a TCP connection without TLS matches nothing and is refused; the
    // Unix socket still works without it.
    WriteFile(hba, "local all all scram-sha-256\nhostssl all all 127.0.0.1/32 scram-sha-256\n");
    // The server rejects a private key that others can access or that belongs to an unrelated
    // user, so mode and owner are both set.
    for (const std::string& file : {key, crt, hba}) {
      if (::chmod(file.c_str(), 0600) != 0 || ::chown(file.c_str(), uid_, gid_) != 0) return false;
    }
    args.insert(args.end(), {"-c", "ssl=on", "-c", "ssl_cert_file=" + crt, "-c",
                             "ssl_key_file=" + key, "-c", "hba_file=" + hba});
  }
  pid_ = Spawn(args, dir_ + "/server.log");
  if (pid_ < 0) return false;
  // No password is needed: PQping reports whether the server accepts connections, not whether this
  // login would succeed.
  const std::string ping = "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + kDatabase +
                           " user=" + kUser + " connect_timeout=5";
  for (int waited = 0; waited < kStartBoundMs; waited += kPollStepMs) {
    if (PQping(ping.c_str()) == PQPING_OK) return true;
    // A server that fails at startup ends the wait at once. It has been reaped here, so pid_ must
    // be cleared before anything signals that number.
    if (ReapWithin(pid_, 0) >= 0) {
      pid_ = -1;
      return false;
    }
    SleepMs(kPollStepMs);
  }
  Kill();
  return false;
}

// Returns -1 both when nothing was running and when the server outlasted the bound and Kill had to
// end it.
int PostgresProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGINT);
  const int status = ReapWithin(pid_, kStopBoundMs);
  if (status < 0) {
    Kill();
    return -1;
  }
  pid_ = -1;
  return status;
}

// SIGQUIT comes before SIGKILL because the main server process can pass it on to its children,
// which it cannot do when killed outright.
void PostgresProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGQUIT);
  if (ReapWithin(pid_, kStopBoundMs) < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool PostgresProcess::Query(const std::string& sql, std::string* rows, std::string* error) {
  PGconn* conn = PQconnectdb((Uri("connect_timeout=10")).c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // Statements without a result set report COMMAND_OK, queries TUPLES_OK, even with zero rows.
    ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // *rows is replaced only on success. A NULL becomes an empty line, the same as an empty
    // string.
    if (ok && rows != nullptr) {
      rows->clear();
      for (int i = 0; i < PQntuples(result); ++i) {
        *rows += std::string(PQgetisnull(result, i, 0) ? "" : PQgetvalue(result, i, 0)) + "\n";
      }
    }
    // Copied before PQclear, which frees the message along with the result.
    if (!ok && error != nullptr) *error = PQresultErrorMessage(result);
    PQclear(result);
  } else if (error != nullptr) {
    *error = PQerrorMessage(conn);
  }
  // Needed after a failed connection too, as the connection object exists all the same.
  PQfinish(conn);
  return ok;
}

}  // namespace testenv

#include "cli/stations.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/datadir.h"
#include "cli/headless.h"
#include "exchange/events.h"
#include "exchange/progress.h"
#include "exchange/station_track.h"
#include "platform/interrupt.h"
#include "platform/module.h"

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;

// On a terminal the stations' progress lines are redrawn at most this often.
constexpr int kRedrawMs = 100;
// Bytes taken from a station's pipe in one read.
constexpr size_t kReadBytes = 65536;

// Moves the cursor up n lines to their start and erases from there down.
std::string EraseLinesAbove(size_t n) { return "\033[" + std::to_string(n) + "A\r\033[J"; }

// One station: a child process running one exchange, and what its events
// have told so far.
struct Station {
  std::string port;
  pid_t pid = -1;
  int outFd = -1;       // its events
  int errFd = -1;       // its standard error, shown only when it ends without an end event
  std::string pending;  // events read but not yet a whole line
  std::string errText;
  StationTrack track;  // what its events told
  bool reaped = false;
  int status = -1;   // exit status, 128 + the signal when killed
  int killedBy = 0;  // the signal that killed it, if one did
};

// What the parent shows: progress lines on a terminal (unless quiet), the
// stations' boxes on standard error, and on standard output their transcript
// lines prefixed with the port, or with events their events with the port.
class Board {
 public:
  Board(bool events, bool quiet, bool serve)
      : m_events(events),
        m_serve(serve),
        m_terminal(!quiet && ::isatty(STDERR_FILENO) != 0),
        m_sameTerminal(m_terminal && !events && ::isatty(STDOUT_FILENO) != 0) {}

  bool terminal() const { return m_terminal; }

  // One event of a station (a line of its standard output).
  void OnEvent(Station& s, const std::string& line) {
    Json event = s.track.Take(line, ProgressNowMs());
    if (!event.is_object()) return;
    const std::string kind = EventText(event, "event");
    if (kind == "line") {
      Write(stdout, s.port + ": " + EventText(event, "text"));
    } else if (kind == "box") {
      Write(stderr, s.port + ": " + EventText(event, "caption") + ": " + EventText(event, "text"));
    }
    m_changed = true;
    if (m_events) {
      if (!event.contains("port")) event["port"] = s.port;
      WriteEventLine(stdout, event);
    }
  }

  // Redraws the progress lines when something changed and the last draw is
  // old enough.
  void Tick(const std::vector<Station>& stations) {
    if (!m_terminal || !m_changed) return;
    const std::int64_t now = ProgressNowMs();
    if (m_drawn > 0 && now - m_lastDrawMs < kRedrawMs) return;
    Draw(stations);
    m_lastDrawMs = now;
    m_changed = false;
  }

  // Removes the progress lines for good.
  void Finish() { Erase(); }

  // The milliseconds until the next redraw may be due, or -1: wait for input.
  int WaitMs() const { return m_terminal ? kRedrawMs : -1; }

 private:
  // A line on out (standard output or error), above the progress lines.
  // With events, standard output carries them instead of the transcript.
  void Write(std::FILE* out, const std::string& text) {
    if (m_events && out == stdout) return;
    const bool covers = m_terminal && (out == stderr || m_sameTerminal);
    if (covers) Erase();
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
    if (covers) m_changed = true;
  }

  void Erase() {
    if (m_drawn == 0) return;
    std::fputs(EraseLinesAbove(m_drawn).c_str(), stderr);
    std::fflush(stderr);
    m_drawn = 0;
  }

  void Draw(const std::vector<Station>& stations) {
    size_t width = 0;
    for (const Station& s : stations) width = std::max(width, s.port.size());
    winsize ws = {};
    const size_t columns =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col : 0;
    std::string text = m_drawn > 0 ? "\033[" + std::to_string(m_drawn) + "A" : "";
    for (const Station& s : stations) {
      ProgressState state = s.track.state();
      state.nowMs = ProgressNowMs();
      std::string line = s.port + std::string(width - s.port.size(), ' ') + "  ";
      if (s.track.waiting() && !s.track.ended()) {
        line += "waiting for a handheld";
      } else {
        line +=
            s.track.ended() ? EventText(s.track.end(), "outcome") : FormatProgressLine(state, true);
      }
      if (m_serve) {
        line += "  (" + std::to_string(s.track.done()) + " done, " +
                std::to_string(s.track.failed()) + " failed)";
      }
      // A line as wide as the terminal would wrap and shift the block.
      if (columns > 0 && line.size() >= columns) line.resize(columns - 1);
      text += "\r" + line + "\033[K\n";
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = stations.size();
  }

  const bool m_events;
  const bool m_serve;
  const bool m_terminal;
  const bool m_sameTerminal;
  size_t m_drawn = 0;  // progress lines on the screen
  bool m_changed = true;
  std::int64_t m_lastDrawMs = 0;
};

// Starts the station for port: this program with --start --events --quiet
// and the options passed on, its output streams on pipes. False when it
// could not be started.
bool StartStation(const StationsOptions& options, Station* s) {
  std::string self = ExecutablePath();
  if (self.empty()) self = "/proc/self/exe";
  std::vector<std::string> args = StationArguments(s->port);
  args.insert(args.begin(), self);
  if (options.hasFile) args.insert(args.end(), {"--file", options.file});
  if (options.hasMap) args.insert(args.end(), {"--map", options.map});
  if (options.hasDataDir) args.insert(args.end(), {"--data-dir", options.dataDir});
  if (options.hasGrace) args.insert(args.end(), {"--grace", options.grace});
  if (options.serve) args.push_back("--serve");
  if (options.hasProbeInterval) {
    args.insert(args.end(), {"--probe-interval", options.probeInterval});
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    s->errText = "zorvan: cannot start the station: " + std::string(std::strerror(rc)) + "\n";
    return false;
  }
  s->pid = pid;
  s->outFd = out[0];
  s->errFd = err[0];
  return true;
}

// Reads what fd holds into text; closes it (fd = -1) at its end. False when
// nothing came.
bool ReadInto(int& fd, std::string& text) {
  char buf[kReadBytes];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    text.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
  return false;
}

// Hands the whole lines of the station's events to the board.
void TakeEvents(Board& board, Station& s, bool all) {
  size_t start = 0;
  for (size_t end; (end = s.pending.find('\n', start)) != std::string::npos; start = end + 1) {
    board.OnEvent(s, s.pending.substr(start, end - start));
  }
  s.pending.erase(0, start);
  if (all && !s.pending.empty()) {
    board.OnEvent(s, s.pending);
    s.pending.clear();
  }
}

void Reap(Station& s) {
  int ws = 0;
  while (::waitpid(s.pid, &ws, 0) < 0 && errno == EINTR) {
  }
  s.reaped = true;
  if (WIFSIGNALED(ws)) {
    s.killedBy = WTERMSIG(ws);
    s.status = 128 + s.killedBy;
  } else {
    s.status = WEXITSTATUS(ws);
  }
}

// The table's cell for a text field of the end event: "-" when none.
std::string Cell(const Json& end, const char* key) {
  const std::string text = EventText(end, key);
  return text.empty() ? "-" : text;
}

// The outcome of a station, from its end event or, without one, from how
// the process ended.
std::string Outcome(const Station& s) {
  if (s.track.ended()) return Cell(s.track.end(), "outcome");
  if (s.pid < 0) return "not started";
  if (s.killedBy != 0) return "killed by signal " + std::to_string(s.killedBy);
  return "ended with status " + std::to_string(s.status);
}

// A table on standard error: columns aligned, those in right to the right.
void PrintTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right) {
  const size_t columns = right.size();
  std::vector<size_t> width(columns, 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      const std::string pad(width[c] - row[c].size(), ' ');
      line += right[c] ? pad + row[c] : row[c] + (c + 1 < columns ? pad : "");
      if (c + 1 < columns) line += "  ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

// The summary of serving stations: exchanges done and failed, the last
// exchange's outcome, and how the station ended.
void PrintServeSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {
      {"port", "device", "done", "failed", "last exchange", "outcome"}};
  for (const Station& s : stations) {
    const bool any = !s.track.lastExchange().is_null();
    rows.push_back({s.port, any ? Cell(s.track.lastExchange(), "device") : "-",
                    std::to_string(s.track.done()), std::to_string(s.track.failed()),
                    any ? Cell(s.track.lastExchange(), "outcome") : "-", Outcome(s)});
  }
  PrintTable(rows, {false, false, true, true, false, false});
}

// The summary: one row per station.
void PrintSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {
      {"port", "device", "procedure", "file", "bytes", "seconds", "outcome"}};
  for (const Station& s : stations) {
    char seconds[32] = "-";
    const auto it = s.track.end().find("seconds");
    if (s.track.ended() && it != s.track.end().end() && it->is_number()) {
      std::snprintf(seconds, sizeof seconds, "%.1f", it->get<double>());
    }
    rows.push_back({s.port, s.track.ended() ? Cell(s.track.end(), "device") : "-",
                    s.track.ended() ? Cell(s.track.end(), "procedure") : "-",
                    s.track.ended() ? Cell(s.track.end(), "file") : "-",
                    s.track.ended() ? std::to_string(EventCount(s.track.end(), "bytes")) : "-",
                    seconds, Outcome(s)});
  }
  PrintTable(rows, {false, false, false, false, true, true, false});
}

}  // namespace

int StationsExitStatus(const std::vector<int>& statuses, int signo) {
  if (signo != 0) return InterruptExitStatus(signo);
  if (statuses.empty()) return kExitFailure;
  const bool same = std::all_of(statuses.begin(), statuses.end(),
                                [&](int status) { return status == statuses.front(); });
  return same ? statuses.front() : kExitFailure;
}

int RunStations(const StationsOptions& options) {
  // Signals are noted and passed on; the parent itself ends only when every
  // station has.
  InterruptInstall(nullptr);
  std::fprintf(stderr, "zorvan: %s\n", DataDirLine(CurrentDataDir()).c_str());
  std::fflush(stderr);

  Board board(options.events, options.quiet, options.serve);
  std::vector<Station> stations(options.ports.size());
  for (size_t i = 0; i < stations.size(); ++i) {
    stations[i].port = options.ports[i];
    if (!StartStation(options, &stations[i])) stations[i].status = kExitFailure;
  }

  int forwarded = 0;
  for (;;) {
    std::vector<pollfd> fds;
    const int wake = InterruptWakeFd();
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    for (const Station& s : stations) {
      if (s.outFd >= 0) fds.push_back({s.outFd, POLLIN, 0});
      if (s.errFd >= 0) fds.push_back({s.errFd, POLLIN, 0});
    }
    if (fds.size() == (wake >= 0 ? 1u : 0u)) break;
    board.Tick(stations);
    ::poll(fds.data(), fds.size(), board.WaitMs());

    // Drained before the look at the signal, so that none is missed.
    if (wake >= 0) {
      char drain[64];
      while (::read(wake, drain, sizeof drain) > 0) {
      }
    }
    const int signo = InterruptPending();
    if (signo != 0 && forwarded == 0) {
      forwarded = signo;
      for (const Station& s : stations) {
        if (s.pid > 0 && !s.reaped) ::kill(s.pid, signo);
      }
    }
    for (Station& s : stations) {
      for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == s.outFd && ReadInto(s.outFd, s.pending)) TakeEvents(board, s, false);
        if (p.fd == s.errFd) ReadInto(s.errFd, s.errText);
      }
      if (s.pid > 0 && !s.reaped && s.outFd < 0 && s.errFd < 0) {
        TakeEvents(board, s, true);
        Reap(s);
      }
    }
  }
  board.Finish();

  std::vector<int> statuses;
  for (const Station& s : stations) {
    statuses.push_back(s.status);
    // What a station said on standard error matters only when its events
    // could not say it.
    if (!s.track.ended() && !s.errText.empty()) {
      size_t start = 0;
      for (size_t end; (end = s.errText.find('\n', start)) != std::string::npos; start = end + 1) {
        std::fprintf(stderr, "%s: %s\n", s.port.c_str(),
                     s.errText.substr(start, end - start).c_str());
      }
    }
  }
  if (options.serve) {
    PrintServeSummary(stations);
  } else {
    PrintSummary(stations);
  }
  return StationsExitStatus(statuses, forwarded);
}

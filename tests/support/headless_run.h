// Runs the real zorvan program (ZORVAN_BINARY) headless for a test and
// collects its exit status and both output streams. The child gets this test
// program's environment (its XDG_CONFIG_HOME, so COM1 is the simulator's
// link).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testenv {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs ZORVAN_BINARY with args and waits for it (bounded by boundMs; killed
// after that).
ProcessResult RunZorvan(const std::vector<std::string>& args, int boundMs = 120000);
// The same for another program, a copy of zorvan kept elsewhere, say.
ProcessResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         int boundMs = 120000);

}  // namespace testenv

namespace testenv {

// ZORVAN_BINARY running headless while the test watches: both output
// streams are pipes read as they fill, so a test can wait for a line, act
// (send a signal) and then collect the end.
class ZorvanChild {
 public:
  ZorvanChild() = default;
  ~ZorvanChild();
  ZorvanChild(const ZorvanChild&) = delete;
  ZorvanChild& operator=(const ZorvanChild&) = delete;

  // Starts the program (or another, binary) with args; false when it could
  // not be started. With errPath (a terminal's device, say), standard error
  // goes there instead of to a pipe, and err() stays empty.
  bool Start(const std::vector<std::string>& args, const std::string& errPath = "",
             const std::string& binary = ZORVAN_BINARY);
  // Starts ZORVAN_BINARY with both output streams on the terminal ttyPath
  // (a pty's slave, which the test reads from its master); out() and err()
  // stay empty.
  bool StartOnTerminal(const std::vector<std::string>& args, const std::string& ttyPath);
  // Reads both streams until text appears on standard output (or, with
  // onErr, standard error), the program ends or boundMs passes; true when
  // the text appeared.
  bool WaitFor(const std::string& text, bool onErr = false, int boundMs = 60000);
  // The same until done() holds (it looks at out() and err()).
  bool WaitUntil(const std::function<bool()>& done, int boundMs = 60000);
  // True while the program has not ended (it is not reaped here).
  bool Running() const;
  void Signal(int signo) const;
  // Reads both streams to their end and reaps the program (killed after
  // boundMs); the exit status, 128 + signal number when killed.
  int Wait(int boundMs = 120000);

  int Pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what the pipes hold, waiting up to waitMs for something; false
  // once both have ended.
  bool Pump(int waitMs);

  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace testenv

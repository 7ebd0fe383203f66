// The serial line of the simulated handheld: a pseudo-terminal pair. The
// simulator keeps the master; the slave is the PC's serial port, in raw mode
// (no translation of any byte in either direction), and is published as a
// symbolic link (for instance into the program's dosdevices folder).
//
// The simulator does not keep the slave open itself, so the master reports a
// hang-up (POLLHUP, reads fail with EIO) while no PC has the port open; that
// is how the handheld notices that the PC closed the port.
#pragma once

#include <string>

namespace sim {

class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Opens a new pair (master non-blocking) and sets the slave to raw mode.
  bool Open(std::string* error);
  // Publishes the slave as a symbolic link at path, replacing whatever link
  // or file is there; missing parent folders are created.
  bool Link(const std::string& path, std::string* error);
  // Closes the master (the line goes away) and removes the link if it still
  // points to this slave.
  void Close();

  bool is_open() const { return master_ >= 0; }
  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

 private:
  void RemoveLink();

  int master_ = -1;
  std::string slave_path_;
  std::string link_path_;
};

}  // namespace sim

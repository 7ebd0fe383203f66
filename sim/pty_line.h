// The serial line of the simulated handheld: a pseudo-terminal pair. The
// simulator keeps the master; the slave is the PC's serial port and is
// published as a symbolic link (for instance into the program's dosdevices
// folder).
//
// The slave comes as a device comes: by default with the kernel's settings
// for a new terminal (XON/XOFF, CR to NL on input, NL to CR NL on output,
// echo, canonical input), or as an earlier program may have left it
// (DeviceState::kDirty). Making the line fit for the protocol is the PC's
// part. On Linux both ends of a pty share the slave's settings (termios
// calls on the master change the slave), so the simulator never sets its
// own end either; the master itself passes bytes unchanged, so once the PC
// has made its side raw every byte goes through both ways.
//
// The simulator does not keep the slave open itself, so the master reports a
// hang-up (POLLHUP, reads fail with EIO) while no PC has the port open; that
// is how the handheld notices that the PC closed the port.
#pragma once

#include <termios.h>

#include <string>

namespace sim {

// The state in which the handheld hands the PC its side of the line.
enum class DeviceState {
  kNew,    // the kernel's defaults for a new terminal
  kDirty,  // hardware and software flow control, 9600 bit/s, 7 data bits,
           // odd parity, 2 stop bits, input stripped to 7 bits, parity
           // marks, CR and NL translated or dropped, output processing,
           // echo, canonical input, reads that wait 5 s (LeaveDirty)
};

// Changes tio to the dirty state. A pty drops two parts of it (it always
// carries 8 data bits without parity); a serial port keeps all of it.
void LeaveDirty(termios* tio);

// A line's settings in one line of text: "<speed> bit/s <bits><parity>
// <stop>, vmin N, vtime N; on: <names of the set bits that change, drop or
// hold bytes, or stop the line>", "on: none" when there are none. Names are
// the termios flags in lower case (ixon, icrnl, echo, crtscts, ...).
std::string DescribeLine(const termios& tio);

class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Opens a new pair (master non-blocking) with the slave in the given
  // state. With kDirty, *note says which parts of it the pty did not keep
  // (empty when it kept them all).
  bool Open(DeviceState state, std::string* note, std::string* error);
  // Publishes the slave as a symbolic link at path, replacing whatever link
  // or file is there; missing parent folders are created.
  bool Link(const std::string& path, std::string* error);
  // Closes the master (the line goes away) and removes the link if it still
  // points to this slave.
  void Close();
  // The slave's settings now, as DescribeLine gives them ("" when closed).
  std::string Describe() const;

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

// The serial subset of the platform's file and communications calls. Two
// kinds of port stand behind the same calls (serial_backend.h): a local
// device over POSIX termios and a network port on a serial device server
// (net_port.h); which one a name opens is decided once, at CreateFileA, and
// no procedure knows the difference.
//
// Port names are resolved as port_names.h says; any other name does not open.
// A name that stands for a network port's URL opens that port: CreateFileA
// connects and sets the line to 115200 8N1 without flow control (an rfc2217
// server that does not take it fails the open), Get/SetCommState report and
// set the line on the server's device, PurgeComm with PURGE_RXCLEAR purges
// here and on the server, and ReadFile and WriteFile keep the promises
// below. A server that refuses or drops the connection counts as a device:
// a failed open is classified as a local one would be (a host not found is
// missing, a port in use is busy) and SerialLastError says why in network
// terms; a connection that drops makes the port lost.
//
// Promises the program relies on:
// - CreateFileA opens the port exclusively (flock and TIOCEXCL, both released
//   on CloseHandle); a port that another handle or program holds, a missing
//   device and a forbidden one all give INVALID_HANDLE_VALUE.
// - CreateFileA asks the driver for low latency (ASYNC_LOW_LATENCY through
//   TIOCSSERIAL: a USB adapter then passes received bytes on after about 1 ms
//   instead of its latency timer, often 16 ms); CloseHandle puts the old flag
//   back. A driver that does not support it (a pseudo-terminal) or refuses it
//   is no failure: the port opens as it is.
// - GetCommState reports the line as termios has it, flow control included
//   (a new device comes with XON/XOFF on). SetCommState makes the line raw
//   whatever the device was left with (nothing translates, strips, echoes,
//   marks or holds back a byte: serial_termios.h lists what it clears),
//   applies speed, data bits, parity and stop bits, and turns on only the
//   flow control that the DCB asks for; it reads the settings back and fails
//   when the driver did not keep them. Fields the program does not set keep
//   what GetCommState reported.
// - A ReadFile returns at once with what has arrived, possibly nothing: the
//   time-outs {MAXDWORD, 0, 0, ...}, the only read form SetCommTimeouts
//   accepts (the program waits with its own pauses, never in a read).
// - WriteFile never waits on the line: the bytes are queued in order and
//   leave in the order of the calls; a short write by the driver never loses
//   bytes. The OVERLAPPED records are accepted and never waited on.
// - What the line has not taken is kept up to OutputQueue::kMaxBytes
//   (output_queue.h, 1 MiB) per port: a WriteFile that would pass it fails
//   with ENOBUFS and queues none of what is left of it, rather than drop
//   bytes unseen; its count says how many of its bytes went (on a network
//   port, none).
// - A write's bytes reach the driver at the start of its call; what the
//   kernel does after that (waking the reader, scheduling) belongs to the
//   call's end. LastWriteMark says when the last call handed its bytes on,
//   so that paced writes can pause from there.
// - ReadFile takes what the driver holds in one go and hands it out as
//   asked (the program reads a byte at a time); PurgeComm with
//   PURGE_RXCLEAR throws away what has arrived so far, that included.
// - A device that goes away (an unplugged adapter, a far end that hangs up:
//   a read or write fails with EIO, ENXIO or ENODEV, or the line reports a
//   hang-up) makes the port lost: from then on WriteFile sends nothing and
//   ReadFile reads nothing, both failing with EIO, until CloseHandle.
//   SerialDeviceLost tells, so that the program can end its exchange at the
//   next step instead of waiting out its time-outs.
// - ReadFile and WriteFile are safe points for interrupts (interrupt.h):
//   after a signal that an installed hook acts on, nothing more is written.
// Failures return FALSE (or INVALID_HANDLE_VALUE) and keep errno:
// SerialLastErrno() gives it (the open-failure box tells the reason from it,
// through ClassifyOpenFailure) and SerialLastError() spells it out. A
// network port's failure is the network's error (net_error.h), not an
// errno: SerialLastError() gives its reason, SerialLastErrno() the errno of
// the system call under it (0 when the network itself said no), except
// that a dropped connection is EIO and a full queue ENOBUFS, as on a local
// port.
// Tests can record every write, read and purge, with its time (line_trace.h).
#pragma once

#include <string>

#include "port_names.h"
#include "sleep.h"
#include "wintypes.h"

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL CloseHandle(HANDLE hObject);
BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask);
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL PurgeComm(HANDLE hFile, DWORD dwFlags);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);

// The moment the last WriteFile on hFile began handing its bytes to the
// driver (after pushing output queued before them), on the pause clock
// (sleep.h); the same time the line trace records for that write. 0 before
// the first write and for a handle that is not open.
PauseMark LastWriteMark(HANDLE hFile);

// TRUE once the device behind an open port has gone away (see above).
bool SerialDeviceLost(HANDLE hFile);

// Why a port did not open.
enum class SerialFault {
  kNoName,     // no port named
  kNotAPort,   // neither COMn, a device path nor a well-formed port URL
  kMissing,    // no such device
  kDenied,     // the user may not open it
  kBusy,       // another program holds it
  kNotSerial,  // it is not a serial device
  kSocket,     // it is a socket (a COM link to one, say), not a device
  kLinkLoop,   // its symbolic links lead round in a loop
  kOther,      // any other reason; the system's text tells it
};
// From the port's name and the errno of the failed open; for a name that
// stands for a network port, from the network's error of the last failed
// open, classified as a local port's would be (a host not found is missing,
// a port in use is busy, a local failure by its errno, the rest other).
SerialFault ClassifyOpenFailure(const char* name, int err);

// errno of the last failing serial call (see above for a network port), and
// its text (for a network port, the network's reason: host not found,
// connection refused, ...).
int SerialLastErrno();
std::string SerialLastError();

// How SetCommState (serial_posix.cpp) turns a DCB into termios settings and
// judges what the driver kept, apart from any device: a test can start from
// any state a device may be left in, including ones a pseudo-terminal cannot
// hold (7 data bits, parity).
//
// The line is raw: every bit that could change, add, drop or hold bytes on
// their way in or out is cleared (input translation and stripping, parity
// checking and marking, output processing, echo, line editing, signals) and
// a read takes what has arrived. Flow control is on only where the DCB asks
// for it: CRTSCTS for CTS output flow or RTS handshaking, IXON for fOutX,
// IXOFF for fInX.
#pragma once

#include <termios.h>

#include "wintypes.h"

// Applies the DCB's line to tio, which holds the device's settings as read.
// False, tio unchanged, when the DCB asks for a speed, size, parity, stop
// bits or XON/XOFF characters that cannot be set.
bool DcbToTermios(const DCB& dcb, termios* tio);

// True when now, read back from the driver after asked was applied, holds
// what the line depends on: the speed, the character frame, flow control as
// asked and every raw-mode bit cleared. tcsetattr succeeds when any part of
// a change took, so a driver that drops a part shows only here.
bool TermiosHolds(const termios& asked, const termios& now);

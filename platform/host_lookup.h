// A host name's address, looked up within a bound: the system's resolver
// (the hosts file, DNS) asked without blocking the program, so that a name
// server that does not answer costs the bound and no more. A lookup given
// up on is finished by the resolver in the background and its memory freed
// by a later call.
#pragma once

#include <string>
#include <vector>

// The addresses of name for a TCP connection, numeric ("192.0.2.7",
// "2001:db8::7"), each once, in the resolver's order, within ms. False with
// *why when it has none, the bound passed, or a signal was noted
// (platform/interrupt.h) meanwhile.
bool LookUpHost(const std::string& name, int ms, std::vector<std::string>* addresses,
                std::string* why);

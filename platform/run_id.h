// Identifiers for records that several machines gather in one place: a
// random (version 4) UUID, drawn from the kernel's generator, so that two
// PCs of a line never make the same one without a shared counter.
#pragma once

#include <string>

// A new UUID in its usual text form, lower case
// ("1b4e28ba-2fa1-41d2-883f-0016d3cca427"); "" when the kernel's generator
// cannot be read (the caller records without one).
std::string NewUuid();

// True when text has that form (any case).
bool IsUuid(const std::string& text);

/*
 * Tries one open of the device with share mode 0 and closes it again; a refusal is a non-fatal
 * failure.
 */
#include "tests/support/port_check.h"

#include <gtest/gtest.h>

#include "platform/serial.h"

namespace testenv {

void ExpectPortFree(const std::string& device) {
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << device << ": " << SerialLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace testenv

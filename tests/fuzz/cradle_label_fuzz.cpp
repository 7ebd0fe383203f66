// A cradle folder's entry name as the cradles are read (udev names each
// after the device's position, and any rule may add names there): its
// label with and without a home controller, and that label taken back as
// a port name. The input is the entry's name; a NUL in it ends the name, as
// the file system would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cradles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  const std::string name = input.substr(0, input.find('\0'));
  for (const char* home : {"", "0000:00:14.0", "xhci-hcd.0.auto"}) {
    const std::string label = CradleLabel(name, home);
    // An entry of the USB form gets a label of the USB form, which a port
    // name may then give; any other entry is its own label.
    if (label != name && (label.rfind("usb-", 0) != 0 || !IsCradleLabelForm(label))) std::abort();
  }
  IsCradleLabelForm(name);
  return 0;
}

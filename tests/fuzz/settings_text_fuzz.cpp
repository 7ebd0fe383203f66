// The settings file as the registry calls read it, however a user or a
// crash left it: parsed, every line kept byte for byte, then a value set
// and found again after a second parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry_text.h"

namespace {
const char kKey[] = "HKEY_USERS\\.DEFAULT\\Software\\kelmit";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  regtext::RegText file(text);
  if (file.Text() != text) std::abort();  // nothing is lost to a parse
  file.HasKey(kKey);
  for (const char* name : {"PORT", "FILENAME", "COMMSTRING", ""}) file.FindValue(kKey, name);

  regtext::Value value;
  value.name = "FILENAME";
  value.type = REG_SZ;
  value.data = std::string("/home/u/fw/main.bin\0", 20);
  file.SetValue(kKey, value);
  const regtext::RegText again(file.Text());
  const regtext::Value* found = again.FindValue(kKey, "FILENAME");
  if (found == nullptr || found->type != value.type || found->data != value.data) std::abort();
  return 0;
}

// Sets the program's language for one test, and puts Chinese (the
// program's own until a run chooses) back after it.
#pragma once

#include "platform/language.h"

class ScopedLanguage {
 public:
  explicit ScopedLanguage(Language language) { SetProgramLanguage(language); }
  ~ScopedLanguage() { SetProgramLanguage(Language::kChinese); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

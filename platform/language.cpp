/*
 * Picks Chinese or English from locale variables or a typed name and keeps the choice in one plain
 * variable for the whole process. LanguageFromEnvironment reads the variables and
 * LanguageFromLocale decides from their values. Neither stores the result: it takes effect only
 * once the caller hands it to SetProgramLanguage.
 */
#include "platform/language.h"

#include <cctype>
#include <cstdlib>

namespace {

Language g_language = Language::kChinese;

// An empty variable counts as unset, so it passes the decision on to the next one.
bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

Language LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang) {
  for (const char* value : {language, lcAll, lcMessages, lang}) {
    if (!IsSet(value)) continue;
    // "zh", "zh_CN.UTF-8", "zh_TW:en" and the like; "zhx" is not Chinese.
    const std::string name(value);
    // name[2] is read only when the size is not 2: "zh" ends at the size test, "zh_CN" passes on
    // '_', "zhx" fails.
    const bool chinese =
        name.size() >= 2 && std::tolower(static_cast<unsigned char>(name[0])) == 'z' &&
        std::tolower(static_cast<unsigned char>(name[1])) == 'h' &&
        (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@' ||
         name[2] == ':' || name[2] == '-');
    // The first set value settles it: LANGUAGE=en with LANG=zh_CN gives English.
    return chinese ? Language::kChinese : Language::kEnglish;
  }
  return Language::kEnglish;
}

Language LanguageFromEnvironment() {
  return LanguageFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                            std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool ParseLanguageName(const std::string& name, Language* language) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "zh") {
    *language = Language::kChinese;
  } else if (lower == "en") {
    *language = Language::kEnglish;
  } else {
    // *language is left untouched, so the caller's earlier value survives a bad name.
    return false;
  }
  return true;
}

const char* LanguageName(Language language) {
  return language == Language::kChinese ? "zh" : "en";
}

void SetProgramLanguage(Language language) { g_language = language; }

Language ProgramLanguage() { return g_language; }

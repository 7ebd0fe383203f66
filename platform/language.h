// The language the program shows its texts in. The program's own texts are
// Chinese, written in the code as they are; a catalogue (Qt Linguist's
// format, keyed by those texts) gives them in English. They are looked up
// where they meet the screen or the console, never where they are written:
// what the procedures keep, compare and send stays as it is.
#pragma once

#include <string>

enum class Language { kChinese, kEnglish };

// The language a user's locale asks for, from the variables in the order the
// C library reads them: LANGUAGE (its first entry), LC_ALL, LC_MESSAGES,
// LANG; the first that is set and not empty decides. Chinese for "zh" and
// its regions, English for every other language, "C" and none at all.
Language LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang);
Language LanguageFromEnvironment();

// "zh" or "en", any letter case; false for anything else.
bool ParseLanguageName(const std::string& name, Language* language);
const char* LanguageName(Language language);

// The language of this run: chosen once at start, before any window or text
// is made. Chinese until then.
void SetProgramLanguage(Language language);
Language ProgramLanguage();

// A text as it is shown (UTF-8 in, UTF-8 out), by the catalogue of the
// run's language: the English one knows the program's own Chinese texts,
// the Chinese one the texts the code writes in English. The catalogue's
// entry for the whole text, else line by line, each line by its entry or by
// an entry with placeholders (%1, %2, ...) that matches it, the
// placeholders' parts kept as they are (paths, port names) unless a part is
// itself a text of the catalogue. A line the catalogue does not know stays
// as it is: a Chinese text in Chinese, an English one in English.
std::string ShownText(const std::string& utf8);

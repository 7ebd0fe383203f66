// The text form of the settings file, REGEDIT4 style, one section per key:
//
//   REGEDIT4
//   ; comment lines start with a semicolon
//
//   [HKEY_USERS\.DEFAULT\Software\kelmit]
//   "PORT"=dword:00000000
//   "FILENAME"="/home/u/fw/main.bin"
//   "COMMSTRING"=hex(1):31,31,35
//
// A RegText holds a file's text line by line. The store owns only the lines
// it can parse: good section headers and the good value lines under them.
// Every other line (comments, blank lines, lines it cannot parse, a damaged
// header and everything up to the next good one) is kept byte for byte, in
// place and order, and a change rewrites only the value line it sets or adds
// the line (and the section) when the value is new. A user who edits the file
// by hand therefore never loses a line to a save.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace regtext {

struct Value {
  std::string name;  // empty for the key's default value (@)
  DWORD type = REG_NONE;
  std::string data;
};

// Key and value names compare without regard to the case of ASCII letters
// (GBK double-byte characters compare whole).
bool SameName(const std::string& a, const std::string& b);

class RegText {
 public:
  // Parses text; nothing is refused, what cannot be parsed is only kept.
  explicit RegText(const std::string& text = std::string());

  // A good section header names the key (root name and subkeys joined by
  // '\\').
  bool HasKey(const std::string& path) const;
  // The value as the file gives it: the last good line of that name in any
  // section of the key; nullptr when there is none.
  const Value* FindValue(const std::string& path, const std::string& name) const;

  // Appends an empty section for the key when the file has none.
  void AddKey(const std::string& path);
  // Stores the value in the key: the line that FindValue reads is rewritten
  // (keeping the name as the file spells it and the line's ending) unless it
  // already holds these bytes; a new value gets a line after the key's last
  // owned line, and a new key a section at the end of the file.
  void SetValue(const std::string& path, const Value& value);

  // The whole text: every line not set or added above exactly as parsed.
  std::string Text() const;

 private:
  enum class Kind { kOther, kHeader, kValue };
  struct Line {
    std::string raw;  // the bytes of the line, its ending included (a value
                      // continued over several lines holds all of them)
    Kind kind = Kind::kOther;
    size_t key = 0;  // header and value lines: index into m_keys
    Value value;     // value lines
  };

  // Index into m_keys of the key, or m_keys.size() when there is none.
  size_t KeyIndex(const std::string& path) const;
  // Index into m_lines of the key's value line that reads as name, or
  // m_lines.size() when there is none.
  size_t ValueLine(size_t key, const std::string& name) const;
  // Inserts line before m_lines[pos] (pos == m_lines.size() appends); the
  // line before it gets an ending if the file stopped without one.
  void InsertLine(size_t pos, Line line);

  std::vector<Line> m_lines;
  std::vector<std::string> m_keys;  // distinct key paths, in file order
  std::string m_eol;                // ending of new lines, as the file's first
};

}  // namespace regtext

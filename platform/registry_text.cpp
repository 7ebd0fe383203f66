// The text form of the settings file; see registry_text.h.
//
// Text values are GBK bytes. A REG_SZ value is written as a quoted string when
// it is text ending in exactly one zero byte with no control characters; in
// quotes '\\' and '"' are escaped with a backslash and every byte outside
// printable ASCII is written as \xNN, so the lines the store writes stay plain
// ASCII. Any other value is written as hex(type):bytes (hex: for REG_BINARY), a
// 4-byte REG_DWORD as dword:xxxxxxxx, so the stored bytes come back exactly.
#include "registry_text.h"

#include <cstdio>
#include <utility>

#include "cstring.h"

namespace regtext {

namespace {

constexpr char kHeaderLine[] = "REGEDIT4";
// Written at the top of a new file, one line each.
const char* const kHeaderComment[] = {
    "; zorvan settings. Text values are GBK bytes; in quoted strings a byte outside",
    "; printable ASCII is written as \\xNN. Other values are hex(type):bytes.",
};
// Digits of a REG_DWORD value's text form.
constexpr size_t kDwordDigits = 8;

// ASCII letters folded to lower case; GBK double-byte characters are kept
// whole, since a trail byte may have the code of a letter.
std::string FoldCase(const std::string& s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); i += GbkCharLen(out, i)) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// ---- Text form ---------------------------------------------------------------

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) { return HexDigitValue(static_cast<unsigned char>(c)); }

// Both bytes of a GBK double-byte character become \xNN, so a trail byte
// 0x5C never shows as a backslash.
std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t len = GbkCharLen(bytes, i);
    if (len == 1 && (c == '\\' || c == '"')) {
      out += '\\';
      out += bytes[i];
    } else if (len == 2 || c >= 0x80 || IsControl(c)) {
      for (size_t k = 0; k < len; ++k) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(bytes[i + k]));
        out += esc;
      }
      i += len - 1;
    } else {
      out += bytes[i];
    }
  }
  return out + "\"";
}

// A REG_SZ value that reads back the same from a quoted string: text, then
// exactly one terminating zero.
bool IsPlainText(const Value& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < value.data.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(value.data[i]))) return false;
  }
  return true;
}

std::string FormatData(const Value& value) {
  if (IsPlainText(value)) return Quote(value.data.substr(0, value.data.size() - 1));
  if (value.type == REG_DWORD && value.data.size() == kDwordBytes) {
    const DWORD n = LoadLittleEndianDword(reinterpret_cast<const BYTE*>(value.data.data()));
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(n));
    return text;
  }
  char prefix[32];
  if (value.type == REG_BINARY) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  }
  std::string out = prefix;
  for (size_t i = 0; i < value.data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned char>(value.data[i]));
    out += byte;
  }
  return out;
}

std::string FormatValueLine(const Value& value) {
  return (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + FormatData(value);
}

// Reads a quoted string starting at s[pos] (the opening quote); on success
// pos is just past the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out->clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '"') {
      pos = i + 1;
      return true;
    }
    if (IsControl(static_cast<unsigned char>(ch))) return false;
    if (ch != '\\') {
      *out += ch;
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] == '\\' || s[i] == '"') {
      *out += s[i];
    } else if (s[i] == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      *out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  return false;  // no closing quote: a cut line
}

bool OnlyBlanks(const std::string& s, size_t pos) {
  return s.find_first_not_of(" \t", pos) == std::string::npos;
}

// "aa,bb,...": exactly two digits per byte, nothing else.
bool ParseHexBytes(const std::string& s, std::string* out) {
  out->clear();
  std::string digits;
  for (char ch : s) {
    if (ch != ' ' && ch != '\t') digits += ch;
  }
  if (digits.empty()) return true;
  for (size_t i = 0;; i += 3) {
    if (i + 2 > digits.size() || HexDigit(digits[i]) < 0 || HexDigit(digits[i + 1]) < 0) {
      return false;
    }
    *out += static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
    if (i + 2 == digits.size()) return true;
    if (digits[i + 2] != ',') return false;
  }
}

// The right side of a value line: a quoted string, dword:, hex: or hex(N):.
bool ParseData(const std::string& s, Value* value) {
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    std::string text;
    if (!ParseQuoted(s, pos, &text) || !OnlyBlanks(s, pos)) return false;
    value->type = REG_SZ;
    value->data = text + '\0';
    return true;
  }
  if (s.compare(0, 6, "dword:") == 0) {
    const std::string digits = s.substr(6, s.find_last_not_of(" \t") + 1 - 6);
    if (digits.size() != kDwordDigits) return false;
    DWORD n = 0;
    for (char ch : digits) {
      if (HexDigit(ch) < 0) return false;
      n = n * 16 + static_cast<DWORD>(HexDigit(ch));
    }
    value->type = REG_DWORD;
    BYTE bytes[kDwordBytes];
    StoreLittleEndianDword(bytes, n);
    value->data.assign(reinterpret_cast<const char*>(bytes), kDwordBytes);
    return true;
  }
  if (s.compare(0, 4, "hex:") == 0) {
    value->type = REG_BINARY;
    return ParseHexBytes(s.substr(4), &value->data);
  }
  if (s.compare(0, 4, "hex(") == 0) {
    const size_t close = s.find("):", 4);
    if (close == std::string::npos || close == 4 || close > 12) return false;
    DWORD type = 0;
    for (size_t i = 4; i < close; ++i) {
      if (HexDigit(s[i]) < 0) return false;
      type = type * 16 + static_cast<DWORD>(HexDigit(s[i]));
    }
    value->type = type;
    return ParseHexBytes(s.substr(close + 2), &value->data);
  }
  return false;
}

bool ParseValueLine(const std::string& line, Value* value) {
  size_t pos = 0;
  if (line[0] == '@') {
    value->name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, pos, &value->name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  return ParseData(line.substr(pos + 1), value);
}

// The ending of a raw line: "\r\n", "\n", or nothing for a last line cut
// short.
std::string Ending(const std::string& raw) {
  if (raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\r\n") == 0) return "\r\n";
  if (!raw.empty() && raw.back() == '\n') return "\n";
  return std::string();
}

// A raw line without its ending, and without the '\r' of a last line cut
// between '\r' and '\n'.
std::string Content(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The text cut after each '\n', every piece keeping its ending.
std::vector<std::string> SplitRawLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool IsBlank(const std::string& raw) {
  return Content(raw).find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

// A good header starts a section of its key; a damaged one ends the current
// section, so the values under it up to the next good header stay unowned
// and never land in the key before it.
namespace {

// True for a line that begins a section, a value or a comment.
bool BeginsItsOwnLine(const std::string& content) {
  const size_t first = content.find_first_not_of(" \t");
  return first != std::string::npos &&
         std::string("[\"@;").find(content[first]) != std::string::npos;
}

}  // namespace

RegText::RegText(const std::string& text) {
  const std::vector<std::string> raws = SplitRawLines(text);
  bool inSection = false;
  size_t current = 0;
  for (size_t i = 0; i < raws.size(); ++i) {
    if (m_eol.empty()) m_eol = Ending(raws[i]);
    Line line;
    line.raw = raws[i];
    std::string content = Content(raws[i]);
    const size_t first = content.find_first_not_of(" \t");
    if (first == std::string::npos || content[first] == ';') {
      m_lines.push_back(std::move(line));
      continue;
    }
    content.erase(0, first);
    if (content[0] == '[') {
      const size_t last = content.find_last_not_of(" \t");
      inSection = content[last] == ']' && last > 1 && content[1] != '-';
      if (inSection) {
        const std::string path = content.substr(1, last - 1);
        current = KeyIndex(path);
        if (current == m_keys.size()) m_keys.push_back(path);
        line.kind = Kind::kHeader;
        line.key = current;
      }
      m_lines.push_back(std::move(line));
      continue;
    }
    // hex lists may continue on following lines after a trailing backslash;
    // the value then owns all of them. A line that begins a section, a
    // value or a comment is never a continuation: after a damaged last
    // line, a section the program adds must not be swallowed.
    while (content.size() > 1 && content.back() == '\\' &&
           content.find("=hex") != std::string::npos && i + 1 < raws.size() &&
           !BeginsItsOwnLine(Content(raws[i + 1]))) {
      content.pop_back();
      line.raw += raws[++i];
      const std::string next = Content(raws[i]);
      const size_t start = next.find_first_not_of(" \t");
      if (start != std::string::npos) content += next.substr(start);
    }
    if (inSection && ParseValueLine(content, &line.value)) {
      line.kind = Kind::kValue;
      line.key = current;
    }
    m_lines.push_back(std::move(line));
  }
  if (m_eol.empty()) m_eol = "\n";
}

size_t RegText::KeyIndex(const std::string& path) const {
  for (size_t k = 0; k < m_keys.size(); ++k) {
    if (SameName(m_keys[k], path)) return k;
  }
  return m_keys.size();
}

size_t RegText::ValueLine(size_t key, const std::string& name) const {
  size_t found = m_lines.size();
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    if (line.kind == Kind::kValue && line.key == key && SameName(line.value.name, name)) found = i;
  }
  return found;
}

bool RegText::HasKey(const std::string& path) const { return KeyIndex(path) < m_keys.size(); }

const Value* RegText::FindValue(const std::string& path, const std::string& name) const {
  const size_t key = KeyIndex(path);
  if (key == m_keys.size()) return nullptr;
  const size_t at = ValueLine(key, name);
  return at < m_lines.size() ? &m_lines[at].value : nullptr;
}

void RegText::InsertLine(size_t pos, Line line) {
  if (pos > 0) {
    std::string& before = m_lines[pos - 1].raw;
    // A last line cut between '\r' and '\n' needs only the '\n' (found by
    // fuzzing: "\r\r\n" left a header that no longer read as one).
    if (Ending(before).empty()) before += !before.empty() && before.back() == '\r' ? "\n" : m_eol;
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
}

void RegText::AddKey(const std::string& path) {
  if (HasKey(path)) return;
  if (m_lines.empty()) {
    Line header;
    header.raw = std::string(kHeaderLine) + m_eol;
    m_lines.push_back(header);
    for (const char* comment : kHeaderComment) {
      header.raw = comment + m_eol;
      m_lines.push_back(header);
    }
  }
  // A blank line before the section unless the file already ends with one.
  if (!IsBlank(m_lines.back().raw)) {
    Line blank;
    blank.raw = m_eol;
    InsertLine(m_lines.size(), blank);
  }
  Line header;
  header.raw = "[" + path + "]" + m_eol;
  header.kind = Kind::kHeader;
  header.key = m_keys.size();
  m_keys.push_back(path);
  InsertLine(m_lines.size(), header);
}

void RegText::SetValue(const std::string& path, const Value& value) {
  AddKey(path);
  const size_t key = KeyIndex(path);
  const size_t at = ValueLine(key, value.name);
  if (at < m_lines.size()) {
    Line& line = m_lines[at];
    if (line.value.type == value.type && line.value.data == value.data) return;
    line.value.type = value.type;
    line.value.data = value.data;
    line.raw = FormatValueLine(line.value) + Ending(line.raw);
    return;
  }
  size_t last = 0;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].kind != Kind::kOther && m_lines[i].key == key) last = i;
  }
  Line line;
  line.kind = Kind::kValue;
  line.key = key;
  line.value = value;
  line.raw = FormatValueLine(value) + m_eol;
  InsertLine(last + 1, std::move(line));
}

std::string RegText::Text() const {
  std::string text;
  for (const Line& line : m_lines) text += line.raw;
  return text;
}

}  // namespace regtext

// The catalogues, looked up where texts meet the screen or the console: the
// English one for the program's own Chinese texts, the Chinese one for the
// texts the code writes in English. Each is Qt Linguist's translation file,
// compiled at build time and built into the program (catalogue_data.cpp):
// the compiled form answers the lookups, the source form lists the texts
// with placeholders, which are matched against whole lines.
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "platform/language.h"
#include "platform/qt/gbk_text.h"

extern const unsigned char kEnglishCatalogue[];
extern const unsigned long kEnglishCatalogueSize;
extern const unsigned char kEnglishCatalogueSource[];
extern const unsigned long kEnglishCatalogueSourceSize;
extern const unsigned char kChineseCatalogue[];
extern const unsigned long kChineseCatalogueSize;
extern const unsigned char kChineseCatalogueSource[];
extern const unsigned long kChineseCatalogueSourceSize;

namespace {

// Every entry lives in one context: the program has one voice.
const char kContext[] = "zorvan";
// Shown texts remembered; a transcript is shown again after every line.
constexpr int kMemoLimit = 4096;

// A source text with placeholders, as a pattern for a whole line.
struct Pattern {
  QString source;
  QRegularExpression line;
  int placeholders;
  int literalLength;  // more literal text, more specific: tried first
  // The literal text before the first placeholder and after the last: a
  // line that does not begin and end with them cannot match, and most
  // lines (a counter, a path) are turned away by them without the match.
  QString head;
  QString tail;
  // The literal texts between placeholders, in order: a line must hold
  // them in that order between head and tail.
  QStringList middle;
};

// Whether line can match p at all: it holds p's literal texts in order,
// head at its start and tail at its end. Most lines that begin and end
// alike are turned away here without the regular expression.
bool MayMatch(const Pattern& p, const QString& line) {
  if (line.size() < p.literalLength || !line.startsWith(p.head) || !line.endsWith(p.tail)) {
    return false;
  }
  qsizetype at = p.head.size();
  const qsizetype end = line.size() - p.tail.size();
  for (const QString& part : p.middle) {
    at = line.indexOf(part, at);
    if (at < 0 || at + part.size() > end) return false;
    at += part.size();
  }
  return true;
}

class Catalogue {
 public:
  Catalogue(const unsigned char* compiled, unsigned long compiledSize, const unsigned char* source,
            unsigned long sourceSize) {
    m_loaded = m_translator.load(compiled, static_cast<int>(compiledSize));
    ReadPatterns(source, sourceSize);
  }

  QString Shown(const QString& text) {
    if (!m_loaded || text.isEmpty() || IsPlainNumber(text)) return text;
    auto memo = m_memo.constFind(text);
    if (memo != m_memo.constEnd()) return *memo;
    QString shown = Lookup(text);
    if (shown.isEmpty()) {
      const QStringList lines = text.split(QLatin1Char('\n'));
      QStringList out;
      out.reserve(lines.size());
      for (QString line : lines) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (cr) line.chop(1);
        QString translated = line.isEmpty() ? line : ShownLine(line);
        if (cr) translated += QLatin1Char('\r');
        out.push_back(translated);
      }
      shown = out.join(QLatin1Char('\n'));
    }
    if (m_memo.size() >= kMemoLimit) m_memo.clear();
    m_memo.insert(text, shown);
    return shown;
  }

 private:
  QString Lookup(const QString& text) const {
    return m_translator.translate(kContext, text.toUtf8().constData());
  }

  // A number stays as it is when no entry is made of digits alone (its
  // placeholders aside): then no entry and no pattern can match it. A
  // counter shows a new number at every pass, which would otherwise be
  // looked up, tried against every pattern and remembered.
  bool IsPlainNumber(const QString& text) const {
    if (!m_numbersPlain) return false;
    for (QChar c : text) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
  }

  QString ShownLine(const QString& line) const {
    if (IsPlainNumber(line)) return line;
    const QString whole = Lookup(line);
    if (!whole.isEmpty()) return whole;
    for (const Pattern& p : m_patterns) {
      if (!MayMatch(p, line)) continue;
      const QRegularExpressionMatch match = p.line.match(line);
      if (!match.hasMatch()) continue;
      QString shown = Lookup(p.source);
      if (shown.isEmpty()) continue;
      // From the highest number down, so that %1 never eats the start of %12.
      // A part that is itself a text of the catalogue (a procedure's name,
      // where a stop happened) is shown too; anything else (a path, a
      // number) stays as it is.
      for (int n = p.placeholders; n >= 1; --n) {
        const QString part = match.captured(n);
        shown.replace(QStringLiteral("%") + QString::number(n),
                      part.isEmpty() ? part : ShownLine(part));
      }
      return shown;
    }
    return line;
  }

  void ReadPatterns(const unsigned char* data, unsigned long size) {
    QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("source")) {
        continue;
      }
      const QString source = xml.readElementText();
      if (IsDigitsAlone(source)) m_numbersPlain = false;
      QString expression = QStringLiteral("^");
      int placeholders = 0;
      int literalLength = 0;
      qsizetype at = 0;
      QString head;
      QStringList middle;
      for (const QRegularExpressionMatch& m : placeholder.globalMatch(source)) {
        const QString literal = source.mid(at, m.capturedStart() - at);
        if (at == 0) {
          head = literal;
        } else if (!literal.isEmpty()) {
          middle.push_back(literal);
        }
        expression += QRegularExpression::escape(literal) + QStringLiteral("(.*?)");
        literalLength += static_cast<int>(literal.size());
        placeholders = std::max(placeholders, m.captured(1).toInt());
        at = m.capturedEnd();
      }
      if (placeholders == 0) continue;
      const QString tail = source.mid(at);
      expression += QRegularExpression::escape(tail) + QStringLiteral("$");
      literalLength += static_cast<int>(tail.size());
      m_patterns.push_back(Pattern{source, QRegularExpression(expression), placeholders,
                                   literalLength, head, tail, middle});
    }
    std::stable_sort(m_patterns.begin(), m_patterns.end(), [](const Pattern& a, const Pattern& b) {
      return a.literalLength > b.literalLength;
    });
  }

  // True when the source is made of digits and placeholders alone: it could
  // match a number.
  static bool IsDigitsAlone(const QString& source) {
    static const QRegularExpression digits(QStringLiteral("^(%\\d+|[0-9])+$"));
    return digits.match(source).hasMatch();
  }

  QTranslator m_translator;
  bool m_loaded = false;
  // No entry is made of digits alone (IsPlainNumber).
  bool m_numbersPlain = true;
  std::vector<Pattern> m_patterns;
  QHash<QString, QString> m_memo;
};

Catalogue& English() {
  static Catalogue catalogue(kEnglishCatalogue, kEnglishCatalogueSize, kEnglishCatalogueSource,
                             kEnglishCatalogueSourceSize);
  return catalogue;
}

Catalogue& Chinese() {
  static Catalogue catalogue(kChineseCatalogue, kChineseCatalogueSize, kChineseCatalogueSource,
                             kChineseCatalogueSourceSize);
  return catalogue;
}

}  // namespace

namespace afxqt {

QString Shown(const QString& text) {
  return ProgramLanguage() == Language::kChinese ? Chinese().Shown(text) : English().Shown(text);
}

}  // namespace afxqt

std::string ShownText(const std::string& utf8) {
  return afxqt::Shown(QString::fromStdString(utf8)).toStdString();
}

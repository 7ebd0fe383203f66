// File-open and file-save dialogs over QFileDialog, or the hook's answer.
// Paths travel as GBK; the file system's names are UTF-8.
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/qt/application.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

AfxFileDialogHook g_hook;

// Columns of the file dialog's detail view.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
constexpr int kDetailColumns = 4;
// A size whose text is as wide as any ("1023.88 MiB" and the like), in bytes.
constexpr qint64 kWidestSizeBytes = 1023 * 1024 * 1024 + 900 * 1024 * 1024 / 1000;

// "name|pattern|name|pattern||" split at '|' (a GBK trail byte of that value
// belongs to its character) into pairs, up to the first empty name.
std::vector<std::pair<CString, CString>> ParseFilter(LPCSTR filter) {
  std::vector<std::pair<CString, CString>> pairs;
  if (filter == nullptr) return pairs;
  std::vector<CString> parts(1);
  for (const char* p = filter; *p; p += GbkCharLen(p)) {
    if (*p == '|') {
      parts.emplace_back();
    } else {
      parts.back() += CString(p, static_cast<int>(GbkCharLen(p)));
    }
  }
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].IsEmpty(); i += 2) {
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

// One entry of Qt's filter list. Patterns are separated by ';' and "*.*"
// means every file, which on this system is "*" (names need no dot).
QString QtFilter(const CString& name, const CString& pattern) {
  const QString original = FromGbk(pattern);
  QStringList patterns;
  for (QString p : original.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    p = p.trimmed();
    patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
  }
  QString shown = FromGbk(name);
  const QString group = QStringLiteral("(") + original + QStringLiteral(")");
  if (shown.endsWith(group)) shown.chop(group.size());
  return Shown(shown.trimmed()) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QStringLiteral(")");
}

QString InitialDirectory(LPCSTR dir) {
  if (dir == nullptr || *dir == '\0') return QString();
  return QDir::current().absoluteFilePath(QString::fromStdString(GbkToUtf8(dir)));
}

// Widest text a column of the detail view shows (its title or a sample
// value), plus the room its cell keeps around the text, in pixels.
int ColumnWidth(const QTreeView* view, int column, const QStringList& samples) {
  const QFontMetrics metrics(view->font());
  const int margin =
      2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
      metrics.averageCharWidth();
  int width = view->header()->sectionSizeHint(column);
  for (const QString& s : samples) width = std::max(width, metrics.horizontalAdvance(s) + margin);
  return width;
}

// Grows the dialog, once it is laid out for showing, until the detail
// view's columns fit beside the places list.
class WidenOnShow : public QObject {
 public:
  WidenOnShow(QFileDialog* dlg, QTreeView* view) : QObject(dlg), m_dlg(dlg), m_view(view) {
    dlg->installEventFilter(this);
  }
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (obj == m_dlg && e->type() == QEvent::Show) {
      const int missing = m_view->header()->length() - m_view->viewport()->width();
      if (missing > 0) m_dlg->resize(m_dlg->width() + missing, m_dlg->height());
    }
    return false;
  }

 private:
  QFileDialog* m_dlg;
  QTreeView* m_view;
};

// Qt's dialog sizes its columns for a narrower font than the dialogs' and
// cuts sizes and dates short ("64....KiB"): each column gets room for its
// widest value, and the dialog grows to show them all.
void FitDetailColumns(QFileDialog& dlg) {
  auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr || view->header()->count() < kDetailColumns) return;
  QStringList sizes, dates;
  const QDateTime date(QDate(2000, 12, 28), QTime(23, 58, 58));
  for (const QLocale& locale : {QLocale(), QLocale::system()}) {
    sizes << locale.formattedDataSize(kWidestSizeBytes);
    dates << locale.toString(date, QLocale::ShortFormat);
  }
  QHeaderView* header = view->header();
  header->resizeSection(kSizeColumn, ColumnWidth(view, kSizeColumn, sizes));
  header->resizeSection(kTypeColumn, ColumnWidth(view, kTypeColumn, {QStringLiteral("bin File")}));
  header->resizeSection(kDateColumn, ColumnWidth(view, kDateColumn, dates));
  new WidenOnShow(&dlg, view);
}

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    // The toolkit adds its own explorer-style and sizing flags, nothing that
    // makes the dialog insist on an existing file.
    : m_ofn{dwFlags | OFN_EXPLORER | OFN_ENABLESIZING, nullptr, nullptr, 1},
      m_bOpen(bOpenFileDialog),
      m_defExt(lpszDefExt ? lpszDefExt : ""),
      m_fileName(lpszFileName ? lpszFileName : ""),
      m_filters(ParseFilter(lpszFilter)),
      m_pParentWnd(pParentWnd) {}

INT_PTR CFileDialog::DoModal() {
  if (g_hook) {
    CString chosen;
    const int result = g_hook(*this, chosen);
    if (result == IDOK) m_pathName = chosen;
    return result;
  }
  InstallLayer();
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  QWidget* ownerWidget = owner ? WidgetOf(owner->m_hWnd) : nullptr;
  QFileDialog dlg(
      ownerWidget ? ownerWidget->window() : nullptr,
      m_ofn.lpstrTitle ? ShownGbk(m_ofn.lpstrTitle) : ShownGbk(m_bOpen ? "打开" : "另存为"));
  dlg.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg.setFileMode(m_bOpen && (m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
  if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  const QString dir = InitialDirectory(m_ofn.lpstrInitialDir);
  if (!dir.isEmpty()) dlg.setDirectory(dir);
  QStringList filters;
  for (const auto& f : m_filters) filters << QtFilter(f.first, f.second);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    const int index = m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= DWORD(filters.size())
                          ? static_cast<int>(m_ofn.nFilterIndex) - 1
                          : 0;
    dlg.selectNameFilter(filters[index]);
  }
  if (!m_defExt.IsEmpty()) dlg.setDefaultSuffix(FromGbk(m_defExt));
  if (!m_fileName.IsEmpty()) dlg.selectFile(FromGbk(m_fileName));

  FitDetailColumns(dlg);
  ModalLoopScope modal;
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
  m_pathName = ToGbk(QDir::toNativeSeparators(dlg.selectedFiles().first()));
  m_ofn.nFilterIndex = static_cast<DWORD>(filters.indexOf(dlg.selectedNameFilter()) + 1);
  return IDOK;
}

CString CFileDialog::GetPathName() const { return m_pathName; }

CString CFileDialog::GetFileName() const {
  // The name part: after the last separator of either kind.
  const int cut = std::max(m_pathName.ReverseFind('/'), m_pathName.ReverseFind('\\'));
  return m_pathName.Mid(cut + 1);
}

void AfxSetFileDialogHook(AfxFileDialogHook hook) { g_hook = std::move(hook); }

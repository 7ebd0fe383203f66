// The application object, the Qt application that carries it, and the
// system metrics the program asks for.
#include "platform/qt/application.h"

#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/qt/dialog_input.h"
#include "platform/qt/icons.h"
#include "platform/qt/pause_paint.h"

namespace {

// Sizes of a large and a small icon, in pixels.
constexpr int kIconPixels = 32;
constexpr int kSmallIconPixels = 16;

// Qt's own texts (file dialog, message box buttons) in Chinese come from the
// translations that Qt installs beside itself; in English they are Qt's own.
const char* const kQtTranslation = "qtbase_zh_CN";

CWinApp* g_app = nullptr;
QPointer<QTranslator> g_qtTranslator;
// Inside AfxRunUnseen.
bool g_unseen = false;

// Qt's texts, and the sizes and dates it formats, in the program's
// language. A missing translation leaves Qt's English texts.
void InstallQtTranslation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || g_qtTranslator) return;
  if (ProgramLanguage() == Language::kEnglish) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return;
  }
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(app);
  if (!translator->load(QString::fromLatin1(kQtTranslation),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  g_qtTranslator = translator;
}

}  // namespace

namespace afxqt {

void InstallLayer() {
  InstallInputFilter();
  // Windows that nobody sees need no painting during pauses.
  if (!g_unseen) InstallPausePainter();
  InstallQtTranslation();
}

bool WindowsUnseen() { return g_unseen; }

}  // namespace afxqt

bool AfxWindowsUnseen() { return g_unseen; }

CWinApp::CWinApp(LPCSTR) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return afxqt::IconHandleFor(AfxFindIcon(nIDResource));
}

BOOL CWinApp::Enable3dControlsStatic() { return TRUE; }  // controls always look 3-D here

void CWinApp::OnHelp() {}  // the program has no help file

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

BOOL AfxEnableControlContainer() { return TRUE; }

namespace {

QtMessageHandler g_qtMessages = nullptr;
bool g_filtering = false;

// Qt warns on every start without a desktop session (a headless run, a
// script) that XDG_RUNTIME_DIR is not set, and then uses a folder of its
// own, which is all the program needs: the warning only alarms. Every other
// message goes where Qt would send it.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_qtMessages != nullptr) {
    g_qtMessages(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

int AfxRunWithApplication(int argc, char** argv, const std::function<int()>& body) {
  if (QCoreApplication::instance() != nullptr) return body();
  if (!g_filtering) {
    g_qtMessages = qInstallMessageHandler(FilterQtMessages);
    g_filtering = true;
  }
  int qtArgc = argc;  // QApplication keeps a reference for its lifetime
  QApplication app(qtArgc, argv);
  // Dialogs end by hiding; that must not end the application's loop.
  QApplication::setQuitOnLastWindowClosed(false);
  afxqt::InstallLayer();
  return body();
}

int AfxRunUnseen(int argc, char** argv, const std::function<int()>& body) {
  const bool saved = g_unseen;
  g_unseen = true;
  const int result = AfxRunWithApplication(argc, argv, body);
  g_unseen = saved;
  return result;
}

void AfxWatchInterrupts() {
  QCoreApplication* app = QCoreApplication::instance();
  const int fd = InterruptWakeFd();
  if (app == nullptr || fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [fd]() {
    char drained[16];
    while (::read(fd, drained, sizeof drained) > 0) {
    }
    InterruptCheck();
  });
}

int AfxWinMain(int argc, char** argv) {
  return AfxRunWithApplication(argc, argv, []() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !app->InitInstance()) return 0;
    return QApplication::exec();
  });
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      return kIconPixels;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return kSmallIconPixels;
    default:
      return 0;
  }
}

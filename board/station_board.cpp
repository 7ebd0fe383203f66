#include "board/station_board.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <cstdio>

#include "app/image_choice.h"
#include "app/mappath.h"
#include "board/station_process.h"
#include "exchange/exit_status.h"
#include "exchange/progress.h"
#include "exchange/result.h"
#include "exchange/run_record.h"
#include "platform/afxwin.h"
#include "platform/codepage.h"
#include "platform/cradle_watch.h"
#include "platform/cradles.h"
#include "platform/digest.h"
#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/module.h"
#include "platform/port_names.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/icons.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "records/run_records.h"

using afxqt::Shown;
namespace {

// Columns of the station grid.
enum Column {
  kPort,
  kState,
  kBar,
  kOutcome,
  kDone,
  kFailed,
  kShare,
  kDetails,
  kStart,
  kStop,
  kRemove,
  kColumns
};
// The rows' text is this much larger than the window's, the state's more
// still: read from a metre away.
constexpr double kRowFontScale = 1.3;
constexpr double kStateFontScale = 1.5;
// Widths in the rows' font: the port and device, in average characters;
// a count; the progress bar and the least width of the outcome, pixels. A
// board of five rows fits a screen 1280 pixels wide.
constexpr int kPortChars = 24;
constexpr char kWidestCount[] = "00000";
constexpr char kWidestShare[] = "100%";
constexpr int kBarWidth = 140;
constexpr int kOutcomeWidth = 260;
// Padding inside a state's coloured box and beside a button's text, pixels.
constexpr int kStatePadding = 10;
constexpr int kButtonPadding = 16;
// Space between the columns, pixels.
constexpr int kColumnSpacing = 10;
// A station that failed to stop is told on standard error with the bound in
// seconds.
constexpr double kMsPerSecond = 1000.0;
// A serving station writes its exchange's record just after the exchange's
// end event: the board reads the counts again this long after one, ms.
constexpr int kRecountAfterEndMs = 300;

// How each state is shown: its words, and the colours of its box (none for
// idle). Done green, failed red, unplugged or lost grey, working blue,
// waiting pale.
struct StateLook {
  StationProcess::State state;
  const char* tone;  // for tests and style: "idle", "waiting", "working", "done", "failed", "lost"
  const char* background;
  const char* foreground;
};
const StateLook kLooks[] = {
    {StationProcess::State::kIdle, "idle", nullptr, nullptr},
    {StationProcess::State::kWaiting, "waiting", "#fff2b3", "#3d3000"},
    {StationProcess::State::kErasing, "working", "#1565c0", "#ffffff"},
    {StationProcess::State::kSending, "working", "#1565c0", "#ffffff"},
    {StationProcess::State::kReceiving, "working", "#1565c0", "#ffffff"},
    {StationProcess::State::kDone, "done", "#2e7d32", "#ffffff"},
    {StationProcess::State::kFailed, "failed", "#c62828", "#ffffff"},
    {StationProcess::State::kLost, "lost", "#757575", "#ffffff"},
};
// The outcome line's colour by the last exchange's outcome.
const char kDoneText[] = "#1b5e20";
const char kFailedText[] = "#b71c1c";
// A row whose cradle is unplugged, whatever its station's state: grey.
const StateLook kUnpluggedLook = {StationProcess::State::kLost, "unplugged", "#757575", "#ffffff"};

const StateLook& LookOf(StationProcess::State state) {
  for (const StateLook& look : kLooks) {
    if (look.state == state) return look;
  }
  return kLooks[0];
}

QString StateText(StationProcess::State state) {
  switch (state) {
    case StationProcess::State::kIdle:
      return Shown(QStringLiteral("空闲"));
    case StationProcess::State::kWaiting:
      return Shown(QStringLiteral("等待手持机"));
    case StationProcess::State::kErasing:
      return Shown(QStringLiteral("擦除中"));
    case StationProcess::State::kSending:
      return Shown(QStringLiteral("发送中"));
    case StationProcess::State::kReceiving:
      return Shown(QStringLiteral("接收中"));
    case StationProcess::State::kDone:
      return Shown(QStringLiteral("完成"));
    case StationProcess::State::kFailed:
      return Shown(QStringLiteral("失败"));
    case StationProcess::State::kLost:
      return Shown(QStringLiteral("断开"));
  }
  return QString();
}

QString UnpluggedText() { return Shown(QStringLiteral("已拔出")); }

// GBK for the program's path rules, and back.
CString ToGbk(const QString& text) { return CString(Utf8ToGbk(text.toStdString())); }
QString FromGbk(const CString& text) { return QString::fromStdString(GbkToUtf8(text.str())); }

QLabel* HeaderLabel(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QFont Scaled(QFont font, double scale) {
  font.setPointSizeF(font.pointSizeF() * scale);
  return font;
}

// The device a port stands for as the operator knows it: the device itself
// (its links followed) or the URL; the path tried when nothing is there.
std::string DeviceShown(const std::string& port) {
  const std::string url = PortUrl(port.c_str());
  if (!url.empty()) return url;
  const std::string path = ResolvePortName(port.c_str());
  const std::string device = DeviceBehind(path);
  return device.empty() ? path : device;
}

// "95%", or "-" before any exchange.
QString ShareText(const ExchangeCounts& counts) {
  const int percent = SucceededPercent(counts);
  return percent < 0 ? QStringLiteral("-") : QString::number(percent) + QLatin1Char('%');
}

// Every exchange that did not succeed counts on the board as failed: a
// failed step, no answer, the port, a lost device, or one cut short.
int FailedOnBoard(const ExchangeCounts& counts) { return counts.failed + counts.interrupted; }

// A label that shows as much of its text as its width takes, the rest
// elided, and never asks for more room: a long outcome moves no column.
class ElidingLabel : public QLabel {
 public:
  ElidingLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

}  // namespace

struct StationBoard::Row {
  std::unique_ptr<StationProcess> station;
  QString device;          // the device the port stands for, as shown
  bool followed = false;   // made by following the cradles: not kept in the settings
  bool unplugged = false;  // following, and its cradle is not there
  // Started to serve and not stopped by the operator: a cradle's station
  // that ends by itself is started again.
  bool keepServing = false;
  bool wasRunning = false;     // as last seen
  int exchangesSeen = 0;       // the station's exchanges as last seen
  std::int64_t startedMs = 0;  // when its station was started last (ProgressNowMs)
  int restartPauseMs = 0;      // the pause before its last start again; 0: none yet
  QTimer restart;              // single shot: its next start again
  QLabel* port = nullptr;
  QLabel* state = nullptr;
  QProgressBar* bar = nullptr;
  QWidget* outcomeCell = nullptr;
  QLabel* outcome = nullptr;
  QLabel* hint = nullptr;
  QLabel* done = nullptr;
  QLabel* failed = nullptr;
  QLabel* share = nullptr;
  QPushButton* details = nullptr;
  QPushButton* start = nullptr;
  QPushButton* stop = nullptr;
  QPushButton* remove = nullptr;
  QPointer<QDialog> detail;  // the detail view while it is open
  QPlainTextEdit* detailText = nullptr;

  std::vector<QWidget*> Widgets() const {
    return {port, state, bar, outcomeCell, done, failed, share, details, start, stop, remove};
  }
};

StationBoard::StationBoard(const QString& program, QWidget* parent)
    : QWidget(parent), m_program(program), m_settings(LoadStationSettings()) {
  setWindowTitle(Shown(QStringLiteral("手持机通讯站点")));
  auto* layout = new QVBoxLayout(this);

  // The image of '$' exchanges, its identity beside it, and its symbol map.
  auto* imageLine = new QHBoxLayout;
  imageLine->addWidget(new QLabel(Shown(QStringLiteral("目标代码文件"))));
  m_image = new QLineEdit(QString::fromStdString(m_settings.image));
  m_image->setObjectName("image");
  imageLine->addWidget(m_image, 1);
  m_imageHash = new QLabel;
  m_imageHash->setObjectName("imageHash");
  m_imageHash->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  imageLine->addWidget(m_imageHash);
  auto* browse = new QPushButton(Shown(QStringLiteral("浏览...")));
  browse->setObjectName("browse");
  imageLine->addWidget(browse);
  layout->addLayout(imageLine);
  m_map = new QLabel;
  m_map->setObjectName("map");
  layout->addWidget(m_map);
  m_mapPath = FromGbk(EditingMapPath(ToGbk(m_image->text()), CString()));
  connect(browse, &QPushButton::clicked, this, &StationBoard::Browse);
  connect(m_image, &QLineEdit::editingFinished, this, &StationBoard::ImageEdited);
  // Enter in the box chooses the image anew, also when its path is the same.
  connect(m_image, &QLineEdit::returnPressed, this, [this]() {
    if (m_image->text().toStdString() == m_settings.image) {
      ImageChosen();
    } else {
      ImageEdited();
    }
  });

  // Serving, Start all, a new station, and Quit.
  auto* controls = new QHBoxLayout;
  m_serve = new QCheckBox(Shown(QStringLiteral("连续服务")));
  m_serve->setObjectName("serve");
  m_serve->setChecked(m_settings.serve);
  m_serve->setToolTip(
      Shown(QStringLiteral("每个站点传输结束后继续等待下一台手持机, 每隔一段时间发送一个回车探测; "
                           "不在传输界面的手持机可能把它当作按键")));
  connect(m_serve, &QCheckBox::toggled, this, [this](bool on) {
    m_settings.serve = on;
    if (!on) m_serving = false;
    Save();
  });
  controls->addWidget(m_serve);
  m_follow = new QCheckBox(Shown(QStringLiteral("跟随底座")));
  m_follow->setObjectName("followCradles");
  m_follow->setToolTip(
      Shown(QStringLiteral("为 %1 中的每个底座显示一行, 包括以后插入的; 底座拔出时该行变灰, "
                           "插回时继续服务")
                .arg(QString::fromStdString(CradleDir()))));
  connect(m_follow, &QCheckBox::toggled, this, &StationBoard::FollowToggled);
  auto* startAll = new QPushButton(Shown(QStringLiteral("全部启动")));
  startAll->setObjectName("startAll");
  connect(startAll, &QPushButton::clicked, this, &StationBoard::StartAll);
  controls->addWidget(startAll);
  controls->addStretch(1);
  // Beside the ports, as it makes rows too.
  controls->addWidget(m_follow);
  controls->addWidget(new QLabel(Shown(QStringLiteral("串口"))));
  m_newPort = new QComboBox;
  m_newPort->setObjectName("newPort");
  m_newPort->setEditable(true);
  // A typed name adds a station; it never becomes an item of the list.
  m_newPort->setInsertPolicy(QComboBox::NoInsert);
  m_newPort->setMinimumContentsLength(kPortChars / 2);
  for (int n = kFirstComPort; n <= kLastComPort; ++n) {
    m_newPort->addItem(QString::fromStdString(ComPortName(n)));
  }
  for (const std::string& device : PresentSerialDevices()) {
    m_newPort->addItem(QString::fromStdString(device));
  }
  controls->addWidget(m_newPort);
  auto* add = new QPushButton(Shown(QStringLiteral("添加")));
  add->setObjectName("add");
  connect(add, &QPushButton::clicked, this, &StationBoard::AddTypedPort);
  connect(m_newPort->lineEdit(), &QLineEdit::returnPressed, this, &StationBoard::AddTypedPort);
  controls->addWidget(add);
  auto* quit = new QPushButton(Shown(QStringLiteral("退出")));
  quit->setObjectName("quit");
  connect(quit, &QPushButton::clicked, this, &QWidget::close);
  controls->addWidget(quit);
  auto* quitKey = new QShortcut(QKeySequence::Quit, this);
  connect(quitKey, &QShortcut::activated, this, &QWidget::close);
  layout->addLayout(controls);
  m_addComplaint = new QLabel;
  m_addComplaint->setObjectName("addComplaint");
  m_addComplaint->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(kFailedText)));
  m_addComplaint->hide();
  layout->addWidget(m_addComplaint);

  // The stations, and the counts of all of them.
  m_grid = new QGridLayout;
  const QString headers[] = {Shown(QStringLiteral("串口")),  Shown(QStringLiteral("状态")),
                             Shown(QStringLiteral("进度")),  Shown(QStringLiteral("最近结果")),
                             Shown(QStringLiteral("完成")),  Shown(QStringLiteral("失败")),
                             Shown(QStringLiteral("成功率"))};
  for (int c = 0; c < static_cast<int>(std::size(headers)); ++c) {
    // Over the counts, as they are: to the right.
    const bool count = c == kDone || c == kFailed || c == kShare;
    m_grid->addWidget(HeaderLabel(headers[c]), 0, c, count ? Qt::AlignRight : Qt::Alignment());
  }
  m_grid->setColumnStretch(kOutcome, 1);
  m_grid->setColumnMinimumWidth(kOutcome, kOutcomeWidth);
  m_grid->setHorizontalSpacing(kColumnSpacing);
  layout->addLayout(m_grid);
  m_totals = new QLabel;
  m_totals->setObjectName("totals");
  m_totals->setFont(Scaled(font(), kRowFontScale));
  layout->addWidget(m_totals);
  layout->addStretch(1);

  // Today's counts, read again after exchanges and on a timer that also
  // sends the records that wait for the line's server.
  m_recountSoon.setSingleShot(true);
  m_recountSoon.setInterval(kRecountAfterEndMs);
  connect(&m_recountSoon, &QTimer::timeout, this, &StationBoard::RecountFromRecords);
  connect(&m_recordsTimer, &QTimer::timeout, this, [this]() {
    SendWaitingRecords();
    RecountFromRecords();
  });
  m_push.setStandardOutputFile(QProcess::nullDevice());
  connect(&m_push, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && exitCode == kExitSuccess) {
      m_pushFailedMs = 0;
      return;
    }
    m_pushFailedMs = WallClockMs();
    const QByteArray said = m_push.readAllStandardError();
    if (m_pushReported || said.isEmpty()) return;
    m_pushReported = true;
    std::fwrite(said.constData(), 1, static_cast<size_t>(said.size()), stderr);
    std::fflush(stderr);
  });
  m_recordsTimer.start(kRecordsTimerMs);
  RecountFromRecords();

  for (const std::string& port : m_settings.ports) AddStation(QString::fromStdString(port));
  ShowMap();
  ImageChosen();
  if (m_settings.followCradles) m_follow->setChecked(true);
  RefreshTotals();
}

StationBoard::~StationBoard() {
  // The widgets outlive the members: nothing they signal from now on may
  // reach the board. Each station stops cleanly as it goes.
  disconnect(m_image, nullptr, this, nullptr);
  disconnect(m_follow, nullptr, this, nullptr);
  m_recordsTimer.stop();
  m_recountSoon.stop();
  disconnect(&m_push, nullptr, this, nullptr);
  if (Pushing()) {
    // What it sent is marked sent; the rest waits for the next one.
    m_push.kill();
    m_push.waitForFinished();
  }
  m_watchNotifier.reset();
  for (auto& row : m_rows) {
    row->station->disconnect(this);
    row->restart.stop();
  }
  m_rows.clear();
}

bool StationBoard::AddStation(const QString& name) {
  const QString port = QString::fromStdString(CanonicalPortName(name.trimmed().toStdString()));
  if (port.isEmpty() || ResolvePortName(port.toStdString().c_str()).empty() ||
      Station(port) != nullptr) {
    return false;
  }
  auto row = std::make_unique<Row>();
  row->station = std::make_unique<StationProcess>(m_program, port);
  row->device = QString::fromStdString(DeviceShown(port.toStdString()));
  BuildRow(*row);
  Row* raw = row.get();
  connect(row->station.get(), &StationProcess::changed, this,
          [this, raw]() { StationChanged(*raw); });
  row->restart.setSingleShot(true);
  connect(&row->restart, &QTimer::timeout, this, [this, raw]() {
    if (!raw->station->Running() && raw->keepServing && !raw->unplugged) StartRow(*raw);
  });
  m_rows.push_back(std::move(row));
  Refresh(*raw);
  RefreshTotals();
  return true;
}

StationBoard::Row* StationBoard::RowOf(const QString& port) const {
  for (const auto& row : m_rows) {
    if (row->station->port() == port) return row.get();
  }
  return nullptr;
}

void StationBoard::StationChanged(Row& row) {
  const StationProcess& s = *row.station;
  const bool running = s.Running();
  const int exchanges = s.counts().Total();
  const bool ended = row.wasRunning && !running;
  if (ended) {
    // Its child has ended: every record it wrote is in.
    RecountFromRecords();
  } else if (exchanges != row.exchangesSeen) {
    // An exchange's end: its record follows the event.
    m_recountSoon.start();
  }
  row.wasRunning = running;
  row.exchangesSeen = exchanges;
  // A followed cradle's serving station that ended by itself while the
  // cradle is there (its port not yet ready, held by another program) is
  // started again after a pause that grows.
  if (ended && row.keepServing && m_watch && !row.unplugged &&
      IsCradleLabelForm(row.station->port().toStdString())) {
    row.restartPauseMs = NextRestartPauseMs(row.restartPauseMs, ProgressNowMs() - row.startedMs);
    row.restart.start(row.restartPauseMs);
  }
  Refresh(row);
  RefreshTotals();
}

void StationBoard::AddTypedPort() {
  const QString name = m_newPort->currentText().trimmed();
  const bool exists =
      !name.isEmpty() && Station(QString::fromStdString(CanonicalPortName(name.toStdString())));
  if (AddStation(name)) {
    m_addComplaint->hide();
    Save();
  } else if (!exists) {
    m_addComplaint->setText(Shown(QStringLiteral("无此串口: %1").arg(name)));
    m_addComplaint->show();
  }
}

void StationBoard::BuildRow(Row& row) {
  const QString port = row.station->port();
  const int r = m_nextGridRow++;
  const QFont rowFont = Scaled(font(), kRowFontScale);
  const QFontMetrics metrics(rowFont);
  row.port = new QLabel;
  row.port->setFixedWidth(metrics.averageCharWidth() * kPortChars);
  row.state = new QLabel;
  QFont stateFont = Scaled(font(), kStateFontScale);
  stateFont.setBold(true);
  row.state->setFont(stateFont);
  row.state->setAlignment(Qt::AlignCenter);
  // As wide as the widest state, so that no change of state moves a column.
  int stateWidth = QFontMetrics(stateFont).horizontalAdvance(UnpluggedText());
  for (const StateLook& look : kLooks) {
    stateWidth =
        std::max(stateWidth, QFontMetrics(stateFont).horizontalAdvance(StateText(look.state)));
  }
  row.state->setFixedWidth(stateWidth + 2 * kStatePadding);
  row.bar = new QProgressBar;
  row.bar->setRange(0, StationProcess::kPermille);
  row.bar->setFixedWidth(kBarWidth);
  row.outcomeCell = new QWidget;
  auto* outcomeLines = new QVBoxLayout(row.outcomeCell);
  outcomeLines->setContentsMargins(0, 0, 0, 0);
  outcomeLines->setSpacing(0);
  row.outcome = new ElidingLabel;
  QFont outcomeFont = rowFont;
  outcomeFont.setBold(true);
  row.outcome->setFont(outcomeFont);
  row.hint = new ElidingLabel;
  outcomeLines->addWidget(row.outcome);
  outcomeLines->addWidget(row.hint);
  row.done = new QLabel;
  row.failed = new QLabel;
  row.share = new QLabel;
  for (QLabel* count : {row.done, row.failed, row.share}) {
    count->setFont(rowFont);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  row.done->setFixedWidth(metrics.horizontalAdvance(QLatin1String(kWidestCount)));
  row.failed->setFixedWidth(metrics.horizontalAdvance(QLatin1String(kWidestCount)));
  row.share->setFixedWidth(metrics.horizontalAdvance(QLatin1String(kWidestShare)));
  row.port->setFont(rowFont);
  row.details = new QPushButton(Shown(QStringLiteral("详情...")));
  row.start = new QPushButton(Shown(QStringLiteral("启动")));
  row.stop = new QPushButton(Shown(QStringLiteral("停止")));
  row.remove = new QPushButton(Shown(QStringLiteral("移除")));
  // As wide as their words: four buttons a row leave the outcome its room.
  for (QPushButton* button : {row.details, row.start, row.stop, row.remove}) {
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                          2 * kButtonPadding);
  }
  const std::pair<QWidget*, const char*> named[] = {
      {row.port, "port:"},        {row.state, "state:"},     {row.bar, "bar:"},
      {row.outcomeCell, "cell:"}, {row.done, "done:"},       {row.failed, "failed:"},
      {row.share, "share:"},      {row.details, "details:"}, {row.start, "start:"},
      {row.stop, "stop:"},        {row.remove, "remove:"}};
  for (int c = 0; c < kColumns; ++c) {
    named[c].first->setObjectName(named[c].second + port);
    m_grid->addWidget(named[c].first, r, c);
  }
  row.outcome->setObjectName("outcome:" + port);
  row.hint->setObjectName("hint:" + port);
  connect(row.start, &QPushButton::clicked, this, [this, &row]() { StartRow(row); });
  connect(row.stop, &QPushButton::clicked, this, [this, &row]() { StopRow(row); });
  connect(row.details, &QPushButton::clicked, this, [this, &row]() { ShowDetails(row); });
  connect(row.remove, &QPushButton::clicked, this, [this, port]() {
    RemoveStation(port);
    Save();
  });
}

void StationBoard::RemoveStation(const QString& port) {
  for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
    Row& row = **it;
    if (row.station->port() != port || row.station->Running()) continue;
    if (row.detail) delete row.detail;
    for (QWidget* w : row.Widgets()) {
      m_grid->removeWidget(w);
      delete w;
    }
    m_rows.erase(it);
    RefreshTotals();
    return;
  }
}

StationProcess* StationBoard::Station(const QString& port) const {
  const Row* row = RowOf(port);
  return row ? row->station.get() : nullptr;
}

StationOptions StationBoard::ChosenOptions() const {
  // Exactly the image the box shows, as it was chosen; none for an empty
  // box (the station then refuses firmware at once).
  StationOptions options;
  if (!m_image->text().isEmpty()) {
    options.file = m_image->text().toStdString();
    options.map = m_mapPath.toStdString();
    if (!m_imageSha256.empty()) options.imageSha256 = m_imageSha256;
  }
  options.serve = m_serve->isChecked();
  return options;
}

void StationBoard::StartRow(Row& row) {
  // An unplugged cradle's device is the one it had.
  if (!row.unplugged) {
    row.device = QString::fromStdString(DeviceShown(row.station->port().toStdString()));
  }
  const StationOptions options = ChosenOptions();
  row.keepServing = options.serve;
  row.restart.stop();
  row.startedMs = ProgressNowMs();
  row.station->Start(options);
}

void StationBoard::StopRow(Row& row) {
  row.keepServing = false;
  row.restart.stop();
  row.station->Stop();
}

void StationBoard::StartAll() {
  m_serving = m_serve->isChecked();
  for (auto& row : m_rows) {
    if (!row->station->Running() && !row->unplugged) StartRow(*row);
  }
}

void StationBoard::Refresh(Row& row) {
  const StationProcess& s = *row.station;
  const QString port =
      QString::fromStdString(PortAndDeviceText(s.port().toStdString(), row.device.toStdString()));
  // A long device path is shortened in its middle; the whole of it is the
  // tip.
  row.port->setText(row.port->fontMetrics().elidedText(port, Qt::ElideMiddle, row.port->width()));
  row.port->setToolTip(port);
  const StationProcess::State state = s.state();
  const StateLook& look = row.unplugged ? kUnpluggedLook : LookOf(state);
  if (row.state->property("tone").toString() != QLatin1String(look.tone)) {
    row.state->setProperty("tone", QLatin1String(look.tone));
    row.state->setStyleSheet(
        look.background == nullptr
            ? QString()
            : QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; }")
                  .arg(QLatin1String(look.background), QLatin1String(look.foreground)));
  }
  row.state->setText(row.unplugged ? UnpluggedText() : StateText(state));
  row.bar->setValue(s.permille());
  const QString outcome = s.outcomeLine();
  const QString hint = s.outcomeHint();
  row.outcome->setText(outcome);
  row.hint->setText(hint);
  const ExchangeOutcome last = s.track().lastOutcome();
  // An unplugged cradle's row takes the grey of the disabled.
  const char* colour = row.unplugged                         ? nullptr
                       : last == ExchangeOutcome::kSucceeded ? kDoneText
                       : last == ExchangeOutcome::kNone && state != StationProcess::State::kFailed
                           ? nullptr
                           : kFailedText;
  row.outcome->setStyleSheet(colour ? QStringLiteral("color: %1").arg(QLatin1String(colour))
                                    : QString());
  row.outcomeCell->setToolTip(hint.isEmpty() ? outcome : outcome + QLatin1Char('\n') + hint);
  const ExchangeCounts counts = CountsOf(row);
  row.done->setText(QString::number(counts.done));
  row.failed->setText(QString::number(FailedOnBoard(counts)));
  row.share->setText(ShareText(counts));
  // An unplugged cradle's row in grey; its station can still be stopped or
  // the row removed.
  for (QWidget* w : {static_cast<QWidget*>(row.port), static_cast<QWidget*>(row.bar),
                     row.outcomeCell, static_cast<QWidget*>(row.done),
                     static_cast<QWidget*>(row.failed), static_cast<QWidget*>(row.share)}) {
    w->setEnabled(!row.unplugged);
  }
  const bool running = s.Running();
  row.start->setEnabled(!running && !row.unplugged);
  row.stop->setEnabled(running);
  row.remove->setEnabled(!running);
  if (row.detail) row.detailText->setPlainText(DetailText(row));
}

ExchangeCounts StationBoard::CountsOf(const Row& row) const {
  const StationProcess& s = *row.station;
  if (!m_fromRecords) return s.counts();
  ExchangeCounts counts;
  const auto it = m_recorded.find(s.port().toStdString());
  if (it != m_recorded.end()) counts = it->second;
  // A run that ended without telling an end left no record: a failure all
  // the same.
  counts.failed += s.unrecordedFailures();
  return counts;
}

void StationBoard::RefreshTotals() {
  ExchangeCounts all;
  for (const auto& row : m_rows) all += CountsOf(*row);
  // Today's from the records; else the events' since the board opened,
  // and the totals say so.
  m_totals->setText(Shown((m_fromRecords ? QStringLiteral("今日全部: 完成 %1, 失败 %2, 成功率 %3")
                                         : QStringLiteral("看板打开以来全部 (运行记录不可用): "
                                                          "完成 %1, 失败 %2, 成功率 %3"))
                              .arg(all.done)
                              .arg(FailedOnBoard(all))
                              .arg(ShareText(all))));
  m_totals->setToolTip(m_recordsProblem);
}

void StationBoard::SendWaitingRecords() {
  RunRecords* records = RunRecords::Installed();
  if (records == nullptr) return;
  const RecordsConfig& config = records->config();
  if (config.serverUri.empty() || !config.serverProblem.empty()) {
    // No server to wait on: the recorder only says, once, why none is used.
    SendPendingRecords();
    return;
  }
  if (Pushing()) return;
  if (m_pushFailedMs != 0 && WallClockMs() - m_pushFailedMs < kSendRetryPauseMs) return;
  std::string error;
  RunDatabase* db = records->Database(&error);
  long long waiting = 0;
  if (db == nullptr || !db->CountWaiting(&waiting, &error) || waiting == 0) return;
  m_push.start(m_program, {QStringLiteral("--history"), QStringLiteral("--push"), QStringLiteral("--record-to"),
                           QString::fromStdString(config.serverUri), QStringLiteral("--lang"),
                           QString::fromLatin1(LanguageName(ProgramLanguage()))});
}

void StationBoard::RecountFromRecords() {
  RunRecords* records = RunRecords::Installed();
  std::vector<PortCounts> counts;
  std::string error;
  m_fromRecords =
      records != nullptr && records->CountsSince(LocalMidnightMs(WallClockMs()), &counts, &error);
  m_recorded.clear();
  if (m_fromRecords) {
    m_recordsProblem.clear();
    for (const PortCounts& c : counts) {
      ExchangeCounts& e = m_recorded[c.port];
      e.done = static_cast<int>(c.succeeded);
      e.failed = static_cast<int>(c.failed);
      e.interrupted = static_cast<int>(c.interrupted);
    }
  } else {
    m_recordsProblem = records == nullptr ? Shown(QStringLiteral("没有运行数据库"))
                                          : QString::fromStdString(error);
  }
  for (auto& row : m_rows) Refresh(*row);
  RefreshTotals();
}

QString StationBoard::DetailText(const Row& row) const {
  const StationProcess& s = *row.station;
  QStringList lines;
  lines << Shown(QStringLiteral("串口: %1").arg(s.port()));
  lines << Shown(QStringLiteral("设备: %1").arg(row.device));
  lines << Shown(QStringLiteral("状态: %1").arg(StateText(s.state())));
  const QString outcome = s.outcomeLine();
  if (!outcome.isEmpty()) {
    lines << Shown(QStringLiteral("最近结果: %1").arg(outcome));
    // The whole of its text, a box's every line.
    const StationTrack::Json& last = s.track().lastExchange();
    const QString text = QString::fromStdString(EventText(last, "text"));
    if (text.contains(QLatin1Char('\n'))) lines << text;
    if (!s.outcomeHint().isEmpty()) lines << s.outcomeHint();
  }
  const std::string sha256 = s.track().imageSha256();
  if (!sha256.empty()) {
    lines << Shown(QStringLiteral("最近映像: SHA-256 %1, %2 字节")
                       .arg(QString::fromStdString(sha256))
                       .arg(s.track().imageBytes()));
  }
  const ExchangeCounts counts = CountsOf(row);
  lines << Shown((m_fromRecords ? QStringLiteral("今日: 完成 %1, 失败 %2, 中断 %3")
                                : QStringLiteral("看板打开以来: 完成 %1, 失败 %2, 中断 %3"))
                     .arg(counts.done)
                     .arg(counts.failed)
                     .arg(counts.interrupted));
  if (row.unplugged) lines << Shown(QStringLiteral("底座已拔出, 插回后继续"));
  if (!s.errorOutput().isEmpty()) {
    lines << Shown(QStringLiteral("站点输出:")) << s.errorOutput();
  }
  return lines.join(QLatin1Char('\n'));
}

void StationBoard::ShowDetails(Row& row) {
  if (!row.detail) {
    row.detail = new QDialog(this);
    row.detail->setObjectName("detail:" + row.station->port());
    row.detail->setWindowTitle(row.station->port());
    row.detail->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(row.detail);
    row.detailText = new QPlainTextEdit;
    row.detailText->setObjectName("detailText");
    row.detailText->setReadOnly(true);
    row.detailText->setFont(Scaled(font(), kRowFontScale));
    layout->addWidget(row.detailText);
    row.detail->resize(kOutcomeWidth * 2, kOutcomeWidth);
  }
  row.detailText->setPlainText(DetailText(row));
  row.detail->show();
  row.detail->raise();
}

void StationBoard::Browse() {
  CString path;
  CString map;
  if (!BrowseForImage(nullptr, &path, &map)) return;
  m_image->setText(FromGbk(path));
  m_mapPath = FromGbk(map);
  m_settings.image = m_image->text().toStdString();
  ShowMap();
  Save();
  ImageChosen();
}

void StationBoard::ImageEdited() {
  if (m_image->text().toStdString() == m_settings.image) return;
  m_mapPath = FromGbk(EditingMapPath(ToGbk(m_image->text()), ToGbk(m_mapPath)));
  m_settings.image = m_image->text().toStdString();
  ShowMap();
  Save();
  ImageChosen();
}

void StationBoard::ImageChosen() {
  m_imageSha256.clear();
  m_imageBytes = -1;
  m_imageError.clear();
  if (m_image->text().isEmpty()) {
    m_imageHash->clear();
    m_imageHash->setToolTip(QString());
  } else {
    std::string error;
    if (Sha256File(ToGbk(m_image->text()), &m_imageSha256, &m_imageBytes, &error)) {
      m_imageHash->setText(QStringLiteral("SHA-256 ") +
                           QString::fromStdString(ShortSha256(m_imageSha256)));
      m_imageHash->setStyleSheet(QString());
      m_imageHash->setToolTip(Shown(QStringLiteral("SHA-256 %1, %2 字节")
                                        .arg(QString::fromStdString(m_imageSha256))
                                        .arg(m_imageBytes)));
    } else {
      m_imageSha256.clear();
      m_imageError = QString::fromStdString(error);
      m_imageHash->setText(Shown(QStringLiteral("无法读取")));
      m_imageHash->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(kFailedText)));
      m_imageHash->setToolTip(m_imageError);
    }
  }
  // Stations serving now take the image as chosen at their next wait.
  const StationOptions options = ChosenOptions();
  for (auto& row : m_rows) row->station->Renew(options);
}

void StationBoard::ShowMap() {
  if (m_image->text().isEmpty()) {
    m_map->clear();
    return;
  }
  QString text = QStringLiteral("符号文件: ") + m_mapPath;
  // Existence is checked at this call and not followed afterwards; StationOptions passes the path
  // either way.
  if (!QFileInfo::exists(m_mapPath)) text += QStringLiteral(" (不存在)");
  m_map->setText(Shown(text));
}

void StationBoard::FollowToggled(bool on) {
  if (on && !StartFollowing()) {
    const QSignalBlocker quiet(m_follow);
    m_follow->setChecked(false);
    on = false;
  }
  if (!on) StopFollowing();
  m_settings.followCradles = on;
  Save();
}

bool StationBoard::StartFollowing() {
  if (m_watch) return true;
  auto watch = std::make_unique<CradleWatch>();
  std::string error;
  if (!watch->Start(&error)) {
    m_addComplaint->setText(
        Shown(QStringLiteral("无法跟随 %1 中的底座: %2")
                  .arg(QString::fromStdString(watch->folder()), QString::fromStdString(error))));
    m_addComplaint->show();
    return false;
  }
  m_addComplaint->hide();
  m_watch = std::move(watch);
  m_watchNotifier = std::make_unique<QSocketNotifier>(m_watch->Fd(), QSocketNotifier::Read);
  connect(m_watchNotifier.get(), &QSocketNotifier::activated, this, &StationBoard::CradlesChanged);
  for (const Cradle& c : m_watch->Present()) CradleCame(c);
  // A row of a cradle's label that is not there (kept from before, or
  // typed) is unplugged until it comes.
  for (auto& row : m_rows) {
    const std::string port = row->station->port().toStdString();
    if (!IsCradleLabelForm(port)) continue;
    bool present = false;
    for (const Cradle& c : m_watch->Present()) present = present || c.label == port;
    if (!present) {
      row->unplugged = true;
      Refresh(*row);
    }
  }
  return true;
}

void StationBoard::StopFollowing() {
  m_watchNotifier.reset();
  m_watch.reset();
  // The rows following made go with it, but for those whose stations run
  // (stopped and removed by hand); none is unplugged any longer.
  std::vector<QString> idle;
  for (auto& row : m_rows) {
    row->unplugged = false;
    if (row->followed && !row->station->Running()) idle.push_back(row->station->port());
  }
  for (const QString& port : idle) RemoveStation(port);
  for (auto& row : m_rows) Refresh(*row);
  RefreshTotals();
}

void StationBoard::CradlesChanged() {
  if (!m_watch) return;
  for (const CradleChange& change : m_watch->TakeChanges()) {
    if (change.present) {
      CradleCame(change.cradle);
    } else {
      CradleWent(change.cradle);
    }
  }
  RefreshTotals();
}

void StationBoard::CradleCame(const Cradle& cradle) {
  const QString label = QString::fromStdString(cradle.label);
  Row* row = RowOf(label);
  if (row == nullptr) {
    if (!AddStation(label)) return;
    row = RowOf(label);
    row->followed = true;
    if (m_serving) StartRow(*row);
  } else if (row->unplugged) {
    row->unplugged = false;
    row->device = QString::fromStdString(DeviceShown(cradle.label));
    // A serving station still running serves the cradle by itself; one
    // that ended meanwhile starts at once.
    if (row->keepServing && !row->station->Running() && m_serve->isChecked()) {
      row->restartPauseMs = 0;
      StartRow(*row);
    }
  }
  Refresh(*row);
}

void StationBoard::CradleWent(const Cradle& cradle) {
  Row* row = RowOf(QString::fromStdString(cradle.label));
  if (row == nullptr) return;
  // A serving station waits for the cradle (its probes find no device); a
  // single exchange ends as its device went.
  row->unplugged = true;
  row->restart.stop();
  Refresh(*row);
}

void StationBoard::Save() {
  m_settings.ports.clear();
  for (const auto& row : m_rows) {
    if (!row->followed) m_settings.ports.push_back(row->station->port().toStdString());
  }
  SaveStationSettings(m_settings);
}

QStringList StationBoard::StopEveryStation() {
  m_serving = false;
  for (auto& row : m_rows) StopRow(*row);
  const QDeadlineTimer deadline(m_stopBoundMs);
  QStringList killed;
  for (auto& row : m_rows) {
    StationProcess& s = *row->station;
    if (s.WaitEnded(static_cast<int>(deadline.remainingTime()))) continue;
    s.Kill();
    s.WaitEnded(m_stopBoundMs);
    killed << s.port();
    const QString line = Shown(QStringLiteral("zorvan: the station on %1 did not stop within %2 s: ended hard")
                                   .arg(s.port())
                                   .arg(m_stopBoundMs / kMsPerSecond));
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
  }
  return killed;
}

void StationBoard::closeEvent(QCloseEvent* event) {
  // Every station stops cleanly before the board goes, and the program ends
  // with it.
  if (!m_closed) {
    m_closed = true;
    StopEveryStation();
    emit closed();
  }
  event->accept();
}

int RunStationBoard(int argc, char** argv, UINT iconId, std::string program) {
  RegistrySetReadOnly(false);
  if (program.empty()) program = ExecutablePath();
  if (program.empty()) program = "/proc/self/exe";
  return AfxRunWithApplication(argc, argv, [&]() {
    StationBoard board(QString::fromStdString(program));
    const QIcon icon = afxqt::ToQIcon(afxqt::IconHandleFor(AfxFindIcon(iconId)));
    QApplication::setWindowIcon(icon);
    board.setWindowIcon(icon);
    QObject::connect(&board, &StationBoard::closed, qApp, &QCoreApplication::quit);
    // A signal (a logout, a kill, Ctrl-C) closes the board as its close box
    // does; the program then ends with 128 + the signal's number.
    InterruptInstall([&board](int) { board.StopEveryStation(); });
    AfxWatchInterrupts();
    board.show();
    const int status = QApplication::exec();
    // The hook must not outlive the board.
    InterruptInstall(nullptr);
    return status;
  });
}

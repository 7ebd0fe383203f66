#include "board/station_board.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/image_choice.h"
#include "app/mappath.h"
#include "board/station_process.h"
#include "exchange/result.h"
#include "platform/afxwin.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/port_names.h"
#include "platform/registry.h"
#include "platform/qt/gbk_text.h"


using afxqt::Shown;
namespace {

// Columns of the station grid.
enum Column { kPort, kState, kBar, kOutcome, kDone, kFailed, kStart, kStop, kRemove, kColumns };
// Width of the progress bars and of the outcome lines, pixels.
constexpr int kBarWidth = 160;
constexpr int kOutcomeWidth = 220;
constexpr int kPortWidth = 240;
// Space between the columns, pixels.
constexpr int kColumnSpacing = 12;
// How long closing the board waits for each station to stop, ms.
constexpr int kStopWaitMs = 5000;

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

}  // namespace

struct StationBoard::Row {
  std::unique_ptr<StationProcess> station;
  QLabel* port = nullptr;
  QLabel* state = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* outcome = nullptr;
  QLabel* done = nullptr;
  QLabel* failed = nullptr;
  QPushButton* start = nullptr;
  QPushButton* stop = nullptr;
  QPushButton* remove = nullptr;
};

StationBoard::StationBoard(const QString& program, QWidget* parent)
    : QWidget(parent), m_program(program), m_settings(LoadStationSettings()) {
  setWindowTitle(Shown(QStringLiteral("手持机通讯站点")));
  auto* layout = new QVBoxLayout(this);

  // The image of '$' exchanges, and its symbol map.
  auto* imageLine = new QHBoxLayout;
  imageLine->addWidget(new QLabel(Shown(QStringLiteral("目标代码文件"))));
  m_image = new QLineEdit(QString::fromStdString(m_settings.image));
  m_image->setObjectName("image");
  imageLine->addWidget(m_image, 1);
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

  // Serving, Start all, and a new station.
  auto* controls = new QHBoxLayout;
  m_serve = new QCheckBox(Shown(QStringLiteral("连续服务")));
  m_serve->setObjectName("serve");
  m_serve->setChecked(m_settings.serve);
  m_serve->setToolTip(
      Shown(QStringLiteral("每个站点传输结束后继续等待下一台手持机, 每隔一段时间发送一个回车探测; "
                           "不在传输界面的手持机可能把它当作按键")));
  connect(m_serve, &QCheckBox::toggled, this, [this](bool on) {
    m_settings.serve = on;
    Save();
  });
  controls->addWidget(m_serve);
  auto* startAll = new QPushButton(Shown(QStringLiteral("全部启动")));
  startAll->setObjectName("startAll");
  connect(startAll, &QPushButton::clicked, this, &StationBoard::StartAll);
  controls->addWidget(startAll);
  controls->addStretch(1);
  controls->addWidget(new QLabel(Shown(QStringLiteral("串口"))));
  m_newPort = new QComboBox;
  m_newPort->setObjectName("newPort");
  m_newPort->setEditable(true);
  for (int n = kFirstComPort; n <= kLastComPort; ++n) {
    m_newPort->addItem(QString::fromStdString(ComPortName(n)));
  }
  controls->addWidget(m_newPort);
  auto* add = new QPushButton(Shown(QStringLiteral("添加")));
  add->setObjectName("add");
  connect(add, &QPushButton::clicked, this, [this]() {
    if (AddStation(m_newPort->currentText().trimmed())) Save();
  });
  controls->addWidget(add);
  layout->addLayout(controls);

  // The stations.
  m_grid = new QGridLayout;
  const QString headers[] = {Shown(QStringLiteral("串口")), Shown(QStringLiteral("状态")),
                             Shown(QStringLiteral("进度")), Shown(QStringLiteral("最近结果")),
                             Shown(QStringLiteral("完成")), Shown(QStringLiteral("失败"))};
  for (int c = 0; c < static_cast<int>(std::size(headers)); ++c) {
    m_grid->addWidget(HeaderLabel(headers[c]), 0, c);
  }
  m_grid->setColumnStretch(kOutcome, 1);
  m_grid->setHorizontalSpacing(kColumnSpacing);
  layout->addLayout(m_grid);
  layout->addStretch(1);

  for (const std::string& port : m_settings.ports) AddStation(QString::fromStdString(port));
  ShowMap();
}

StationBoard::~StationBoard() {
  // The widgets outlive the members: nothing they signal from now on may
  // reach the board. Each station stops cleanly as it goes.
  disconnect(m_image, nullptr, this, nullptr);
  for (auto& row : m_rows) row->station->disconnect(this);
  m_rows.clear();
}

bool StationBoard::AddStation(const QString& name) {
  const QString port = QString::fromStdString(CanonicalPortName(name.toStdString()));
  if (port.isEmpty() || Station(port) != nullptr) return false;
  auto row = std::make_unique<Row>();
  row->station = std::make_unique<StationProcess>(m_program, port);
  BuildRow(*row);
  Row* raw = row.get();
  connect(row->station.get(), &StationProcess::changed, this, [this, raw]() { Refresh(*raw); });
  m_rows.push_back(std::move(row));
  Refresh(*raw);
  return true;
}

void StationBoard::BuildRow(Row& row) {
  const QString port = row.station->port();
  const int r = m_nextGridRow++;
  row.port = new QLabel;
  row.state = new QLabel;
  row.bar = new QProgressBar;
  row.bar->setRange(0, StationProcess::kPermille);
  row.bar->setMinimumWidth(kBarWidth);
  row.outcome = new QLabel;
  row.outcome->setMinimumWidth(kOutcomeWidth);
  row.done = new QLabel;
  row.failed = new QLabel;
  row.start = new QPushButton(Shown(QStringLiteral("启动")));
  row.stop = new QPushButton(Shown(QStringLiteral("停止")));
  row.remove = new QPushButton(Shown(QStringLiteral("移除")));
  const std::pair<QWidget*, const char*> named[] = {
      {row.port, "port:"},       {row.state, "state:"}, {row.bar, "bar:"},
      {row.outcome, "outcome:"}, {row.done, "done:"},   {row.failed, "failed:"},
      {row.start, "start:"},     {row.stop, "stop:"},   {row.remove, "remove:"}};
  for (int c = 0; c < kColumns; ++c) {
    named[c].first->setObjectName(named[c].second + port);
    m_grid->addWidget(named[c].first, r, c);
  }
  connect(row.start, &QPushButton::clicked, this, [this, &row]() { StartRow(row); });
  connect(row.stop, &QPushButton::clicked, row.station.get(), &StationProcess::Stop);
  connect(row.remove, &QPushButton::clicked, this, [this, port]() {
    RemoveStation(port);
    Save();
  });
}

void StationBoard::RemoveStation(const QString& port) {
  for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
    Row& row = **it;
    if (row.station->port() != port || row.station->Running()) continue;
    for (QWidget* w : {static_cast<QWidget*>(row.port), static_cast<QWidget*>(row.state),
                       static_cast<QWidget*>(row.bar), static_cast<QWidget*>(row.outcome),
                       static_cast<QWidget*>(row.done), static_cast<QWidget*>(row.failed),
                       static_cast<QWidget*>(row.start), static_cast<QWidget*>(row.stop),
                       static_cast<QWidget*>(row.remove)}) {
      m_grid->removeWidget(w);
      delete w;
    }
    m_rows.erase(it);
    return;
  }
}

StationProcess* StationBoard::Station(const QString& port) const {
  for (const auto& row : m_rows) {
    if (row->station->port() == port) return row->station.get();
  }
  return nullptr;
}

StationOptions StationBoard::ChosenOptions() const {
  StationOptions options;
  if (!m_image->text().isEmpty()) {
    options.file = m_image->text().toStdString();
    options.map = m_mapPath.toStdString();
  }
  options.serve = m_serve->isChecked();
  return options;
}

void StationBoard::StartRow(Row& row) { row.station->Start(ChosenOptions()); }

void StationBoard::StartAll() {
  for (auto& row : m_rows) {
    if (!row->station->Running()) StartRow(*row);
  }
}

void StationBoard::Refresh(Row& row) {
  const StationProcess& s = *row.station;
  const QString device =
      s.device().isEmpty() ? QString::fromStdString(ResolvePortName(s.port().toStdString().c_str()))
                           : s.device();
  const QString port =
      QString::fromStdString(PortAndDeviceText(s.port().toStdString(), device.toStdString()));
  // A long device path is shortened in its middle; the whole of it is the
  // tip.
  row.port->setText(row.port->fontMetrics().elidedText(port, Qt::ElideMiddle, kPortWidth));
  row.port->setToolTip(port);
  row.state->setText(StateText(s.state()));
  row.bar->setValue(s.permille());
  row.outcome->setText(s.lastOutcome());
  row.done->setText(QString::number(s.done()));
  row.failed->setText(QString::number(s.failed()));
  const bool running = s.Running();
  row.start->setEnabled(!running);
  row.stop->setEnabled(running);
  row.remove->setEnabled(!running);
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
}

void StationBoard::ImageEdited() {
  if (m_image->text().toStdString() == m_settings.image) return;
  m_mapPath = FromGbk(EditingMapPath(ToGbk(m_image->text()), ToGbk(m_mapPath)));
  m_settings.image = m_image->text().toStdString();
  ShowMap();
  Save();
}

void StationBoard::ShowMap() {
  if (m_image->text().isEmpty()) {
    m_map->clear();
    return;
  }
  QString text = QStringLiteral("符号文件: ") + m_mapPath;
  if (!QFileInfo::exists(m_mapPath)) text += QStringLiteral(" (不存在)");
  m_map->setText(Shown(text));
}

void StationBoard::Save() {
  m_settings.ports.clear();
  for (const auto& row : m_rows) m_settings.ports.push_back(row->station->port().toStdString());
  SaveStationSettings(m_settings);
}

void StationBoard::closeEvent(QCloseEvent* event) {
  // Every station stops cleanly before the board goes.
  for (auto& row : m_rows) row->station->Stop();
  for (auto& row : m_rows) row->station->WaitEnded(kStopWaitMs);
  event->accept();
}

int RunStationBoard(int argc, char** argv) {
  RegistrySetReadOnly(false);
  return AfxRunWithApplication(argc, argv, [&]() {
    std::string program = ExecutablePath();
    if (program.empty()) program = "/proc/self/exe";
    StationBoard board(QString::fromStdString(program));
    board.show();
    return QApplication::exec();
  });
}

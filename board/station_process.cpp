#include "board/station_process.h"

#include <signal.h>

#include <algorithm>

#include "exchange/progress.h"

StationProcess::StationProcess(const QString& program, const QString& port, QObject* parent)
    : QObject(parent), m_program(program), m_port(port) {
  m_process.setProcessChannelMode(QProcess::SeparateChannels);
  connect(&m_process, &QProcess::readyReadStandardOutput, this, &StationProcess::OnOutput);
  connect(&m_process, &QProcess::finished, this, &StationProcess::OnFinished);
}

StationProcess::~StationProcess() {
  if (!Running()) return;
  Stop();
  if (!m_process.waitForFinished(5000)) m_process.kill();
  m_process.waitForFinished(1000);
}

bool StationProcess::Start(const StationOptions& options) {
  if (Running()) return false;
  m_doneBefore += m_track.done();
  m_failedBefore += m_track.failed();
  m_track.Reset();
  m_crash.clear();
  m_stopped = false;
  QStringList args;
  for (const std::string& a : StationArguments(m_port.toStdString(), options)) {
    args << QString::fromStdString(a);
  }
  m_process.start(m_program, args);
  if (!m_process.waitForStarted()) {
    m_crash = m_process.errorString();
    emit changed();
    return false;
  }
  m_everStarted = true;
  emit changed();
  return true;
}

void StationProcess::Stop() {
  if (!Running()) return;
  m_stopped = true;
  ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
}

bool StationProcess::Running() const { return m_process.state() != QProcess::NotRunning; }

bool StationProcess::WaitEnded(int ms) { return !Running() || m_process.waitForFinished(ms); }

void StationProcess::OnOutput() {
  while (m_process.canReadLine()) {
    const QByteArray line = m_process.readLine().trimmed();
    m_track.Take(line.toStdString(), ProgressNowMs());
  }
  emit changed();
}

void StationProcess::OnFinished(int, QProcess::ExitStatus) {
  OnOutput();
  if (!m_track.ended()) {
    const QByteArray err = m_process.readAllStandardError().trimmed();
    const qsizetype last = err.lastIndexOf('\n');
    m_crash = QString::fromUtf8(last >= 0 ? err.mid(last + 1) : err);
    if (m_crash.isEmpty()) m_crash = QStringLiteral("?");
  }
  emit changed();
}

StationProcess::State StationProcess::state() const {
  if (!m_everStarted && m_crash.isEmpty()) return State::kIdle;
  if (m_track.ended() || !Running()) {
    if (!m_track.ended()) return m_stopped ? State::kIdle : State::kFailed;
    switch (m_track.outcome()) {
      case ExchangeOutcome::kSucceeded:
        return State::kDone;
      case ExchangeOutcome::kDeviceLost:
        return State::kLost;
      case ExchangeOutcome::kInterrupted:
        // Stopped from the board: back to idle.
        return State::kIdle;
      default:
        return State::kFailed;
    }
  }
  if (m_track.waiting()) return State::kWaiting;
  const ProgressState& st = m_track.state();
  switch (st.phase) {
    case ProgressPhase::kErasing:
      return State::kErasing;
    case ProgressPhase::kSending:
      return State::kSending;
    case ProgressPhase::kReceiving:
    case ProgressPhase::kStoring:
      return State::kReceiving;
    case ProgressPhase::kPreparing:
      // Before the count, the direction is the procedure's.
      return st.mode == '%' ? State::kReceiving : State::kSending;
    default:
      return State::kWaiting;
  }
}

QString StationProcess::device() const {
  return QString::fromStdString(m_track.state().result.device);
}

int StationProcess::permille() const {
  if (m_track.ended()) return m_track.outcome() == ExchangeOutcome::kSucceeded ? kPermille : 0;
  // The share the exchange's own reports give: sectors erased, bytes moved.
  return static_cast<int>(std::max(ProgressParts(m_track.state(), long{kPermille}), 0L));
}

QString StationProcess::lastOutcome() const {
  if (!m_crash.isEmpty()) return m_crash;
  const StationTrack::Json& end =
      m_track.lastExchange().is_null() ? m_track.end() : m_track.lastExchange();
  return QString::fromStdString(EventText(end, "text"));
}

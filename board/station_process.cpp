#include "board/station_process.h"

#include <signal.h>

#include "exchange/progress.h"

namespace {

constexpr int kPermille = 1000;

}  // namespace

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

bool StationProcess::Start(const QStringList& options) {
  if (Running()) return false;
  m_doneBefore += m_track.done();
  m_failedBefore += m_track.failed();
  m_track.Reset();
  m_crash.clear();
  m_stopped = false;
  QStringList args;
  for (const std::string& a : StationArguments(m_port.toStdString())) {
    args << QString::fromStdString(a);
  }
  args += options;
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
    const std::string outcome = EventText(m_track.end(), "outcome");
    if (outcome == "succeeded") return State::kDone;
    if (outcome == "device-lost") return State::kLost;
    // Stopped from the board: back to idle.
    if (outcome == "interrupted") return State::kIdle;
    return State::kFailed;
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
  const ProgressState& st = m_track.state();
  if (m_track.ended()) return EventText(m_track.end(), "outcome") == "succeeded" ? kPermille : 0;
  if (st.phase == ProgressPhase::kErasing && st.sectors > 0) {
    return static_cast<int>((st.sector + 1) * kPermille / st.sectors);
  }
  if ((st.phase == ProgressPhase::kSending || st.phase == ProgressPhase::kReceiving ||
       st.phase == ProgressPhase::kStoring) &&
      st.totalBytes > 0) {
    return static_cast<int>(static_cast<long long>(st.doneBytes) * kPermille / st.totalBytes);
  }
  return 0;
}

QString StationProcess::lastOutcome() const {
  if (!m_crash.isEmpty()) return m_crash;
  const StationTrack::Json& end =
      m_track.lastExchange().is_null() ? m_track.end() : m_track.lastExchange();
  return QString::fromStdString(EventText(end, "text"));
}

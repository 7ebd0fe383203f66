#include "board/station_process.h"

#include <signal.h>

#include <algorithm>

#include "exchange/exit_status.h"
#include "exchange/progress.h"
#include "exchange/progress_text.h"
#include "platform/qt/gbk_text.h"

using afxqt::Shown;

namespace {

// How long the destructor waits for a station told to stop, then for one
// ended hard, ms.
constexpr int kStopWaitMs = 5000;
constexpr int kKilledWaitMs = 1000;

// The last line a station wrote on standard error.
QString LastLine(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('\n')) + 1);
}

}  // namespace

StationProcess::StationProcess(const QString& program, const QString& port, QObject* parent)
    : QObject(parent), m_program(program), m_port(port) {
  // Stdout goes to the event parser in OnOutput; stderr stays apart so that OnFinished can quote
  // it.
  m_process.setProcessChannelMode(QProcess::SeparateChannels);
  connect(&m_process, &QProcess::readyReadStandardOutput, this, &StationProcess::OnOutput);
  connect(&m_process, &QProcess::finished, this, &StationProcess::OnFinished);
}

StationProcess::~StationProcess() {
  if (!Running()) return;
  m_renew.reset();
  Stop();
  if (!m_process.waitForFinished(kStopWaitMs)) m_process.kill();
  m_process.waitForFinished(kKilledWaitMs);
}

bool StationProcess::Start(const StationOptions& options) {
  if (Running()) return false;
  m_countsBefore = counts();
  m_crashesBefore = unrecordedFailures();
  m_track.Reset();
  m_crashed = false;
  m_errorOutput.clear();
  m_stopped = false;
  m_serving = options.serve;
  m_renew.reset();
  m_renewing = false;
  QStringList args;
  for (const std::string& a : StationArguments(m_port.toStdString(), options)) {
    args << QString::fromStdString(a);
  }
  m_everStarted = true;
  m_process.start(m_program, args);
  if (!m_process.waitForStarted()) {
    m_crashed = true;
    m_exitStatus = -1;
    m_errorOutput = m_process.errorString();
    emit changed();
    return false;
  }
  emit changed();
  return true;
}

void StationProcess::Stop() {
  if (!Running()) return;
  m_renew.reset();
  m_renewing = false;
  m_stopped = true;
  ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
}

void StationProcess::Renew(const StationOptions& options) {
  if (!Running() || !m_serving || m_stopped) return;
  m_renew = options;
  OnOutput();
}

void StationProcess::Kill() {
  if (Running()) m_process.kill();
}

bool StationProcess::Running() const { return m_process.state() != QProcess::NotRunning; }

bool StationProcess::WaitEnded(int ms) { return !Running() || m_process.waitForFinished(ms); }

void StationProcess::OnOutput() {
  while (m_process.canReadLine()) {
    const QByteArray line = m_process.readLine().trimmed();
    m_track.Take(line.toStdString(), ProgressNowMs());
  }
  // A new image reaches a serving station between two handhelds.
  if (m_renew && !m_renewing && Running() && m_track.waiting() && !m_track.ended()) {
    m_renewing = true;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
  }
  emit changed();
}

void StationProcess::OnFinished(int exitCode, QProcess::ExitStatus status) {
  OnOutput();
  m_exitStatus = status == QProcess::CrashExit ? -1 : exitCode;
  if (!m_track.ended()) {
    m_errorOutput = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
    // A station the operator stopped before it told anything failed at
    // nothing.
    m_crashed = !m_stopped;
  }
  if (m_renewing && m_renew) {
    const StationOptions options = *m_renew;
    if (Start(options)) return;
  }
  m_renew.reset();
  m_renewing = false;
  emit changed();
}

StationProcess::State StationProcess::state() const {
  if (m_crashed) return State::kFailed;
  if (!m_everStarted) return State::kIdle;
  if (m_track.ended() || !Running()) {
    if (!m_track.ended()) return State::kIdle;
    switch (m_track.outcome()) {
      case ExchangeOutcome::kSucceeded:
        return State::kDone;
      case ExchangeOutcome::kDeviceLost:
        return State::kLost;
      case ExchangeOutcome::kInterrupted:
        // Stopped: back to idle.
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

int StationProcess::permille() const {
  if (m_track.ended()) return m_track.outcome() == ExchangeOutcome::kSucceeded ? kPermille : 0;
  // The share the exchange's own reports give: sectors erased, bytes moved.
  return static_cast<int>(std::max(ProgressParts(m_track.state(), long{kPermille}), 0L));
}

QString StationProcess::outcomeLine() const {
  if (m_crashed) {
    // Before any exchange: the image or its map failed the check, or the
    // station could not run at all.
    return m_exitStatus == kExitUnreadable ? Shown(QStringLiteral("无法读取映像文件或其符号表"))
                                           : Shown(QStringLiteral("站点意外结束"));
  }
  const StationTrack::Json& last = m_track.lastExchange();
  if (last.is_null()) return QString();
  if (m_track.lastOutcome() == ExchangeOutcome::kInterrupted) {
    // Where it stood, in words; a stop by the operator says so.
    const QString place = afxqt::FromGbk(StoppedPlace(m_track.stateAtEnd()).c_str());
    return Shown(m_stopped ? QStringLiteral("操作员已停止: %1").arg(place)
                           : QStringLiteral("传送被中断: %1").arg(place));
  }
  const QString text = QString::fromStdString(EventText(last, "text"));
  return text.section(QLatin1Char('\n'), 0, 0);
}

QString StationProcess::outcomeHint() const {
  if (m_crashed) return LastLine(m_errorOutput);
  const StationTrack::Json& last = m_track.lastExchange();
  // Stopped while it waited for the next handheld.
  if (m_stopped && m_track.ended() && !m_track.end().is_null() && m_track.end() != last) {
    return Shown(QStringLiteral("操作员已停止"));
  }
  if (last.is_null()) return QString();
  // A box's text carries its second line in itself; a line has its hint.
  QStringList lines =
      QString::fromStdString(EventText(last, "text")).split(QLatin1Char('\n')).mid(1);
  if (m_track.lastOutcome() == ExchangeOutcome::kInterrupted) lines.clear();
  const QString hint = QString::fromStdString(EventText(last, "hint"));
  if (!hint.isEmpty()) lines << hint;
  return lines.join(QLatin1Char(' '));
}

ExchangeCounts StationProcess::counts() const {
  ExchangeCounts counts = m_countsBefore;
  counts += m_track.counts();
  if (m_crashed) ++counts.failed;
  return counts;
}

// One station of the board: a child process of the program, run with the
// station's command line (exchange/station_command.h: --start --events
// --quiet, the board's --lang and --port P, then the image or --no-file and
// --serve as the board says), followed through its events alone. Stop
// sends SIGINT: the station ends as one interrupted run does (nothing more
// sent, the port closed, no file left changed, the exchange recorded as
// interrupted). What the row shows is made here from the events' values,
// in the board's language.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <optional>

#include "exchange/counts.h"
#include "exchange/station_command.h"
#include "exchange/station_track.h"

class StationProcess : public QObject {
  Q_OBJECT

 public:
  // What the row shows.
  enum class State { kIdle, kWaiting, kErasing, kSending, kReceiving, kDone, kFailed, kLost };

  StationProcess(const QString& program, const QString& port, QObject* parent = nullptr);
  ~StationProcess() override;

  const QString& port() const { return m_port; }
  // Starts the station with what the board passes on (the image, --serve);
  // false when it runs already or could not be started.
  bool Start(const StationOptions& options);
  // Asks a running station to stop cleanly (SIGINT), as the operator does.
  void Stop();
  // The image was chosen again: a station serving it takes options at its
  // next wait for a handheld (stopped there, between two handhelds, and
  // started again); one in an exchange finishes it first. A station that
  // does not serve keeps its one exchange.
  void Renew(const StationOptions& options);
  // Ends a station that did not stop, at once (SIGKILL).
  void Kill();
  bool Running() const;
  // Waits up to ms for the process to end.
  bool WaitEnded(int ms);

  State state() const;
  // Progress of the current exchange, 0 to kPermille.
  static constexpr int kPermille = 1000;
  int permille() const;
  // The outcome of the last exchange (or of the station itself, when it
  // ended without one) as the operator reads it, and the line under it:
  // what was tried and what to do. Empty before there is one.
  QString outcomeLine() const;
  QString outcomeHint() const;
  // What the station wrote on standard error when it ended without an end
  // event (the reason it gave), else "".
  const QString& errorOutput() const { return m_errorOutput; }
  // Exchanges since the board opened, each once by its outcome; a run that
  // ended without telling one counts as failed.
  ExchangeCounts counts() const;
  // The runs since the board opened that ended without telling an end (the
  // image or its map unreadable, a station that could not run or died):
  // failures no exchange's record holds.
  int unrecordedFailures() const { return m_crashesBefore + (m_crashed ? 1 : 0); }
  // What the events told of the current (or last) run.
  const StationTrack& track() const { return m_track; }

 signals:
  void changed();

 private:
  void OnOutput();
  void OnFinished(int exitCode, QProcess::ExitStatus status);

  QString m_program;
  QString m_port;
  QProcess m_process;
  StationTrack m_track;
  bool m_everStarted = false;
  ExchangeCounts m_countsBefore;          // counts of the runs before the current one
  bool m_stopped = false;                 // Stop was asked since the last start
  bool m_serving = false;                 // the current run serves
  std::optional<StationOptions> m_renew;  // options to start again with, at the next wait
  bool m_renewing = false;                // stopped at a wait to start again
  bool m_crashed = false;                 // the last run ended without an end event
  int m_crashesBefore = 0;                // runs before the current one that did
  int m_exitStatus = 0;  // how it ended: the exit status, 128 + a signal when killed
  QString m_errorOutput;
};

// One station of the board: a child process of the program, run with the
// station's command line (exchange/station_command.h: --start --events
// --quiet, the board's --lang and --port P, then the image and --serve as
// the board says), followed through its events alone. Stop sends SIGINT:
// the station ends as one interrupted run does (nothing more sent, the port
// closed, no file left changed).
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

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
  // Asks a running station to stop cleanly (SIGINT).
  void Stop();
  bool Running() const;
  // Waits up to ms for the process to end.
  bool WaitEnded(int ms);

  State state() const;
  // The device the port stood for at the last start, else "".
  QString device() const;
  // Progress of the current exchange, 0 to kPermille.
  static constexpr int kPermille = 1000;
  int permille() const;
  // The outcome line of the last exchange the operator would have read.
  QString lastOutcome() const;
  // Exchanges done and failed since the board opened.
  int done() const { return m_doneBefore + m_track.done(); }
  int failed() const { return m_failedBefore + m_track.failed(); }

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
  int m_doneBefore = 0;  // counts of the runs before the current one
  int m_failedBefore = 0;
  bool m_stopped = false;  // Stop was asked since the last start
  QString m_crash;         // what the process said when it ended without an end event
};

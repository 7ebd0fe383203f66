// The station board (zorvan --stations): one window with a row per station
// (port and the device it stands for, the state in words and colour, a
// progress bar, the last outcome and the line under it, the exchanges done
// and failed and the share that succeeded, a detail view) and its Start and
// Stop buttons; the same counts for the whole board; Start all, serving on
// or off, and the firmware image for '$' exchanges, chosen as the window
// chooses it and proved by its SHA-256. Each station is a child process of
// the program (station_process.h), given exactly the image the board shows
// (none when the box is empty) with the SHA-256 taken when it was chosen.
// "Follow cradles" gives a row to every cradle (platform/cradles.h) there
// and to each one plugged in later, named by its label; a row whose cradle
// goes is greyed as unplugged (a serving station waits for it) and is live
// again when the same label comes back: a serving row serves again, and a
// cradle that comes while the board serves (Start all with serving on) is
// started at once. Such a row whose station ends by itself while its
// cradle is there is started again after a pause that grows
// (exchange/station_command.h). The counts are today's, from the run
// database (records/run_records.h), read again after each exchange and on
// a timer that also sends the records waiting for the line's server;
// without a database they are the events' since the board opened, and the
// totals say so. The ports, the image, serve and following are kept in the
// settings under their own key (app/station_settings.h) whenever they
// change; rows made by following are not kept: the folder makes them
// again. Closing the board (its
// close box, Alt-F4, Quit) stops every station as Stop does, waits for them
// within a bound and ends those that did not stop hard. Widgets carry object
// names for tests: "port:PORT", "state:PORT", "bar:PORT", "outcome:PORT",
// "hint:PORT", "done:PORT", "failed:PORT", "share:PORT", "details:PORT",
// "start:PORT", "stop:PORT", "remove:PORT", "totals", "startAll", "serve",
// "followCradles",
// "image", "imageHash", "browse", "map", "newPort", "add", "addComplaint",
// "quit"; a detail view is the dialog "detail:PORT" with its text in
// "detailText".
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/station_settings.h"
#include "exchange/counts.h"
#include "exchange/station_command.h"
#include "platform/wintypes.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSocketNotifier;
class CradleWatch;
struct Cradle;
class StationProcess;

class StationBoard : public QWidget {
  Q_OBJECT

 public:
  // program: the zorvan executable that each station runs.
  explicit StationBoard(const QString& program, QWidget* parent = nullptr);
  ~StationBoard() override;

  // Adds a station for port (UTF-8 name: a COMn, a device path or a URL);
  // false when it is there already or names no port.
  bool AddStation(const QString& port);
  void StartAll();
  // The station of port, or null.
  StationProcess* Station(const QString& port) const;

  // Stops every running station as Stop does and waits for them, up to the
  // stop bound in all; a station still running then is ended hard, and
  // standard error says so. Returns the ports of the stations ended hard.
  QStringList StopEveryStation();
  // How long StopEveryStation waits in all, ms.
  static constexpr int kStopBoundMs = 5000;
  void SetStopBoundMs(int ms) { m_stopBoundMs = ms; }

  // How often the board reads the counts again and sends the records that
  // wait for the line's server, ms.
  static constexpr int kRecordsTimerMs = 5000;
  void SetRecordsTimerMs(int ms) { m_recordsTimer.start(ms); }
  // Reads today's counts from the run database again and shows them.
  void RecountFromRecords();
  // Sends the records that wait for the line's server, without waiting on
  // it: a child process of the program (--history --push) sends them, one
  // at a time, and after one that failed not again for the recorder's retry
  // pause. Nothing starts when nothing waits or no server is named.
  void SendWaitingRecords();
  // True while such a child is sending.
  bool Pushing() const { return m_push.state() != QProcess::NotRunning; }

 signals:
  // The board was closed and its stations have ended.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Row;
  void BuildRow(Row& row);
  void RemoveStation(const QString& port);
  void StartRow(Row& row);
  void StopRow(Row& row);
  // A station changed: shows it, reads the counts again after an exchange,
  // and starts a followed cradle's station that ended by itself again.
  void StationChanged(Row& row);
  Row* RowOf(const QString& port) const;
  // Following the cradle folder: on (false with the reason shown when it
  // cannot be followed) and off; what came and went.
  void FollowToggled(bool on);
  bool StartFollowing();
  void StopFollowing();
  void CradlesChanged();
  void CradleCame(const Cradle& cradle);
  void CradleWent(const Cradle& cradle);
  // The counts a row shows: today's from the database, else the events'.
  ExchangeCounts CountsOf(const Row& row) const;
  void Refresh(Row& row);
  void RefreshTotals();
  void ShowDetails(Row& row);
  QString DetailText(const Row& row) const;
  void AddTypedPort();
  void Browse();
  void ImageEdited();
  // The image in the box was chosen: takes its SHA-256 and size, shows
  // them, and hands the choice to the stations serving now.
  void ImageChosen();
  void ShowMap();
  void Save();
  StationOptions ChosenOptions() const;

  QString m_program;
  StationSettings m_settings;
  QString m_mapPath;  // the symbol map of the image (browsing or editing rule)
  // The image as it was chosen: its SHA-256 ("" when it could not be read
  // or none is chosen), size, and why it could not be read.
  std::string m_imageSha256;
  long long m_imageBytes = -1;
  QString m_imageError;
  QLineEdit* m_image = nullptr;
  QLabel* m_imageHash = nullptr;
  QLabel* m_map = nullptr;
  QCheckBox* m_serve = nullptr;
  QCheckBox* m_follow = nullptr;
  QComboBox* m_newPort = nullptr;
  QLabel* m_addComplaint = nullptr;
  QGridLayout* m_grid = nullptr;
  QLabel* m_totals = nullptr;
  std::vector<std::unique_ptr<Row>> m_rows;
  int m_nextGridRow = 1;  // below the headers; removed rows leave theirs empty
  int m_stopBoundMs = kStopBoundMs;
  // Start all was pressed with serving on: cradles that come are served.
  bool m_serving = false;
  // The cradle folder while the board follows it, and its notifications.
  std::unique_ptr<CradleWatch> m_watch;
  std::unique_ptr<QSocketNotifier> m_watchNotifier;
  // Today's counts per port from the run database, when it could be read
  // (m_fromRecords); else why not.
  std::map<std::string, ExchangeCounts> m_recorded;
  bool m_fromRecords = false;
  QString m_recordsProblem;
  QTimer m_recordsTimer;  // every kRecordsTimerMs
  QTimer m_recountSoon;   // shortly after an exchange's end event
  QProcess m_push;        // the child sending the waiting records
  std::int64_t m_pushFailedMs = 0;  // WallClockMs of the last send that failed; 0: none
  bool m_pushReported = false;      // its failure was said once on standard error
  bool m_closed = false;
};

// Runs the board as the program's window, with the program's icon (the
// icon resource iconId), its stations running program (this executable
// when empty); returns the exit status: 0 once it was closed. SIGINT,
// SIGTERM and SIGHUP close it the same way and end the program with 128 +
// the signal's number.
int RunStationBoard(int argc, char** argv, UINT iconId, std::string program = std::string());

// The station board (zorvan --stations): one window with a row per station
// (port and device, state, a progress bar, the last outcome line, exchanges
// done and failed) and its Start and Stop buttons; Start all, serving on or
// off, and the firmware image for '$' exchanges, chosen as the window
// chooses it. Each station is a child process of the program
// (station_process.h). The ports, the image and serve are kept in the
// settings under their own key (app/station_settings.h) whenever they
// change. Widgets carry object names for tests: "start:PORT", "stop:PORT",
// "remove:PORT", "state:PORT", "bar:PORT", "outcome:PORT", "counts:PORT",
// "startAll", "serve", "image", "browse", "map", "newPort", "add".
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/station_settings.h"
#include "exchange/station_command.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class StationProcess;

class StationBoard : public QWidget {
  Q_OBJECT

 public:
  // program: the zorvan executable that each station runs.
  explicit StationBoard(const QString& program, QWidget* parent = nullptr);
  ~StationBoard() override;

  // Adds a station for port (UTF-8 name, a COMn or a device path or URL);
  // false when it is there already or empty.
  bool AddStation(const QString& port);
  void StartAll();
  // The station of port, or null.
  StationProcess* Station(const QString& port) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Row;
  void BuildRow(Row& row);
  void RemoveStation(const QString& port);
  void StartRow(Row& row);
  void Refresh(Row& row);
  void Browse();
  void ImageEdited();
  void ShowMap();
  void Save();
  StationOptions ChosenOptions() const;

  QString m_program;
  StationSettings m_settings;
  QString m_mapPath;  // the symbol map of the image (browsing or editing rule)
  QLineEdit* m_image = nullptr;
  QLabel* m_map = nullptr;
  QCheckBox* m_serve = nullptr;
  QComboBox* m_newPort = nullptr;
  QGridLayout* m_grid = nullptr;
  std::vector<std::unique_ptr<Row>> m_rows;
  int m_nextGridRow = 1;  // below the headers; removed rows leave theirs empty
};

// Runs the board as the program's window; returns the exit status.
int RunStationBoard(int argc, char** argv);

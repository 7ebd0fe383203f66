// The station board as a program of its own, for tests that signal it: the
// board of zorvan --stations (RunStationBoard) over the stations kept in the
// settings, Start all pressed as soon as it shows, its stations running
// ZORVAN_BINARY. The environment (settings folder, offscreen platform) is
// the test's.
#include <QApplication>
#include <QTimer>

#include "board/station_board.h"
#include "platform/afxwin.h"
#include "platform/language.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  SetProgramLanguage(Language::kChinese);
  return AfxRunWithApplication(argc, argv, [&]() {
    QTimer::singleShot(0, []() {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* board = qobject_cast<StationBoard*>(window)) board->StartAll();
      }
    });
    return RunStationBoard(argc, argv, IDR_MAINFRAME, ZORVAN_BINARY);
  });
}

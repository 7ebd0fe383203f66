#include <cstring>

#include "app/zorvanDlg.h"
#include "board/station_board.h"
#include "cli/headless.h"
#include "platform/afxwin.h"
#include "res/resource.h"

namespace {

// zorvan --stations, with a --lang at most: the station board.
bool AsksForBoard(int argc, char** argv) {
  bool board = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stations") == 0) {
      board = true;
    } else if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc) {
      ++i;
    } else {
      return false;
    }
  }
  return board;
}

}  // namespace

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  // Before any text is made: the windows and Qt's own texts follow it.
  SetProgramLanguage(ChooseLanguage(argc, argv));
  if (AsksForBoard(argc, argv)) return RunStationBoard(argc, argv);
  int exitCode = 0;
  if (HandleCommandLine(argc, argv, &exitCode)) return exitCode;
  return AfxWinMain(argc, argv);
}

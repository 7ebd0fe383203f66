#include <cstring>

#include "app/headless.h"
#include "board/station_board.h"
#include "platform/afxwin.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  if (argc == 2 && std::strcmp(argv[1], "--stations") == 0) return RunStationBoard(argc, argv);
  int exitCode = 0;
  if (HandleCommandLine(argc, argv, &exitCode)) return exitCode;
  return AfxWinMain(argc, argv);
}

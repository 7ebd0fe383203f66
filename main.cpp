// The program: one parse of the command line decides the language and the
// front end, then the window, the station board or a command without a
// window runs, each recording its exchanges through one recorder. The only
// file that sees every front end.
#include "board/station_board.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/records_setup.h"
#include "platform/afxwin.h"
#include "platform/language.h"
#include "records/run_records.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  const CommandLine line = ParseCommandLine(argc, argv);
  // Before any text is made: the windows and Qt's own texts follow it.
  SetProgramLanguage(ChooseLanguage(line));
  // Every exchange of every front end becomes a record (the window's, a
  // station child's, one run's); the database opens with the first.
  RunRecords records(RecordsConfigFor(line));
  records.Install();
  switch (line.frontEnd) {
    case FrontEnd::kWindow:
      return AfxWinMain(argc, argv);
    case FrontEnd::kBoard:
      return RunStationBoard(argc, argv, IDR_MAINFRAME);
    case FrontEnd::kCommand:
      break;
  }
  return RunCommand(argc, argv, line);
}

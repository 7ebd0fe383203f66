#include "app/headless.h"
#include "app/zorvanDlg.h"
#include "platform/afxwin.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  // Before any text is made: the windows and Qt's own texts follow it.
  SetProgramLanguage(ChooseLanguage(argc, argv));
  int exitCode = 0;
  if (HandleCommandLine(argc, argv, &exitCode)) return exitCode;
  return AfxWinMain(argc, argv);
}

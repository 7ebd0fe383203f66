#include "app/headless.h"
#include "platform/afxwin.h"

int main(int argc, char** argv) {
  int exitCode = 0;
  if (HandleCommandLine(argc, argv, &exitCode)) return exitCode;
  return AfxWinMain(argc, argv);
}

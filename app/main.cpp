#include "app/headless.h"
#include "platform/afxwin.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  AfxSetResources(&ZorvanResources());
  int exitCode = 0;
  if (HandleCommandLine(argc, argv, &exitCode)) return exitCode;
  return AfxWinMain(argc, argv);
}

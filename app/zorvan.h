// The application object: runs the main dialog as the whole program.
#pragma once

#include "platform/afxwin.h"

class CTransferApp : public CWinApp {
 public:
  CTransferApp();
  BOOL InitInstance() override;
};

extern CTransferApp theApp;

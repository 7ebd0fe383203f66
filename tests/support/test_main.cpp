// main of every test program: the test environment around GoogleTest and a
// QApplication.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/records_check.h"
#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  testenv::SetUpTestRoot();
  // In-process exchanges record as the program's do.
  testenv::InstallTestRecorder();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  testenv::RemoveTestRoot();
  return result;
}

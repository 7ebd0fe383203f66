// main of every test program: the test environment around GoogleTest and a
// QApplication.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  testenv::SetUpTestRoot();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  testenv::RemoveTestRoot();
  return result;
}

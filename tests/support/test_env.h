// Test environment shared by every test program: a private settings folder
// (XDG_CONFIG_HOME) and runtime folder per test program, Qt's offscreen
// platform unless another is chosen, a QApplication and the program's
// resources registered.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

// Makes the temporary root and points the settings, runtime and state
// folders into it (test_main.cpp calls it before the tests; a benchmark
// that uses these helpers calls it itself). RemoveTestRoot removes it.
void SetUpTestRoot();
void RemoveTestRoot();

// The temporary root made for this test program; removed at exit.
const std::string& Root();

// A fresh, empty folder below Root() for one test.
std::string MakeTempDir(const std::string& stem);

// XDG_CONFIG_HOME of this test program, and its zorvan folder.
std::string ConfigHome();
std::string ZorvanConfigDir();

// Reads or writes a whole file.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Sleeps ms milliseconds.
void SleepMs(int ms);

// n bytes of a repeatable pseudo-random pattern.
std::string Pattern(size_t n, unsigned seed);

// The lines of text, each without its line end (a last line without one is
// left out, as a line still being written).
std::vector<std::string> Lines(const std::string& text);

// What write writes to the stream it is given (a memory stream).
std::string Captured(const std::function<void(std::FILE* out)>& write);

// The id of a process that has ended and been reaped: no process runs
// under it (until the system hands it out again).
int GoneProcessId();

}  // namespace testenv

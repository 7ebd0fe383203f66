/*
 * Gives each test program a private directory tree under /tmp and the small file, text, time and
 * process helpers the tests share. SetUpTestRoot has to run first, since the other paths are built
 * from the root it stores. It also sets environment variables, which child processes started with
 * this environment inherit.
 */
#include "tests/support/test_env.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "res/resource.h"

namespace fs = std::filesystem;

namespace testenv {

namespace {
std::string g_root;
// Shared by all stems, so a name never repeats within a run: sim-1, then log-2.
int g_counter = 0;
}  // namespace

const std::string& Root() { return g_root; }

std::string MakeTempDir(const std::string& stem) {
  std::string dir = g_root + "/" + stem + "-" + std::to_string(++g_counter);
  fs::create_directories(dir);
  return dir;
}

std::string ConfigHome() { return g_root + "/config"; }
std::string ZorvanConfigDir() { return ConfigHome() + "/zorvan"; }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link counts even when its target is missing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\nb\nc" yields a and b; c has no line end yet.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string Captured(const std::function<void(std::FILE* out)>& write) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  write(out);
  // Closing flushes the stream and settles text and size, so both are read only afterwards; the
  // buffer is then ours to free.
  std::fclose(out);
  std::string captured(text, size);
  std::free(text);
  return captured;
}

void SleepMs(int ms) {
  // Split because the nanosecond part must stay below one second: 1500 ms becomes 1 s and
  // 500000000 ns.
  timespec ts = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  ::nanosleep(&ts, nullptr);
}

std::string Pattern(size_t n, unsigned seed) {
  std::string out(n, '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 16);
  }
  return out;
}

void SetUpTestRoot() {
  char tmpl[] = "/tmp/zorvan-test-XXXXXX";
  // mkdtemp writes the chosen name into its argument, hence the writable array.
  g_root = ::mkdtemp(tmpl);
  fs::create_directories(ConfigHome());
  const std::string runtime = g_root + "/runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Exchanges write their records: keep them in the temporary root too.
  ::setenv("XDG_STATE_HOME", (g_root + "/state").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The program's texts in the language the tests compare them in, whatever
  // this machine's locale: Chinese, for the programs the tests start too.
  // Tests of the English texts ask for them with --lang en.
  ::setenv("LANGUAGE", "zh_CN", 1);
  AfxSetResources(&ZorvanResources());
}

void RemoveTestRoot() {
  std::error_code ec;
  // With an error code passed, a failed removal is ignored instead of throwing.
  fs::remove_all(g_root, ec);
}

int GoneProcessId() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio buffers copied from the parent.
  if (pid == 0) ::_exit(0);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace testenv

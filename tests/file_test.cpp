// CFile over POSIX files. Narrow literals in this file are GBK (the
// program's execution character set); u8 literals are UTF-8 file names.
#include "platform/file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/module.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/test_env.h"

namespace {

constexpr UINT kCreate = CFile::modeCreate | CFile::modeWrite;
constexpr UINT kAppend = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite;

BOOL WriteText(CFile& f, const std::string& s) {
  return f.Write(s.data(), static_cast<UINT>(s.size()));
}

std::string ReadAll(CFile& f, UINT max = 1000) {
  std::string buf(max, '\0');
  buf.resize(f.Read(&buf[0], max));
  return buf;
}

}  // namespace

TEST(CFile, WrittenBytesReadBackUnchanged) {
  const std::string path = testenv::MakeTempDir("file") + "/data.bin";
  const std::string bytes("line\r\nnext\n\x1A\0\xFF", 14);
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kCreate | CFile::typeBinary)) << f.LastError();
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(WriteText(f, bytes));
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Close());  // closing twice is harmless
  }
  EXPECT_EQ(testenv::ReadFile(path), bytes);

  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
  EXPECT_EQ(f.GetLength(), 14);
  // A read asks for more than there is: it returns what there was.
  EXPECT_EQ(ReadAll(f), bytes);
  EXPECT_EQ(ReadAll(f), "");
  EXPECT_FALSE(WriteText(f, "x"));  // opened for reading only
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.Read(nullptr, 0), 0u);
  EXPECT_FALSE(WriteText(f, "x"));
  EXPECT_EQ(f.GetLength(), -1);
}

TEST(CFile, CreateEmptiesAndNoTruncateAppends) {
  const std::string dir = testenv::MakeTempDir("file");
  const std::string path = dir + "/log.txt";
  testenv::WriteFile(path, "old contents");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kCreate));
    EXPECT_EQ(f.GetLength(), 0);
    EXPECT_TRUE(WriteText(f, "new"));
  }
  EXPECT_EQ(testenv::ReadFile(path), "new");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), kAppend));
    EXPECT_EQ(f.SeekToEnd(), 3);
    EXPECT_TRUE(WriteText(f, "+more"));
  }
  EXPECT_EQ(testenv::ReadFile(path), "new+more");

  // Appending to a file that does not exist creates it.
  const std::string fresh = dir + "/fresh.txt";
  {
    CFile f;
    ASSERT_TRUE(f.Open(fresh.c_str(), kAppend));
    EXPECT_EQ(f.SeekToEnd(), 0);
    EXPECT_TRUE(WriteText(f, "first"));
  }
  EXPECT_EQ(testenv::ReadFile(fresh), "first");
}

TEST(CFile, OpensThatFail) {
  const std::string dir = testenv::MakeTempDir("file");
  const std::string regular = dir + "/regular";
  testenv::WriteFile(regular, "x");
  struct Case {
    std::string path;
    UINT flags;
    int err;
  };
  const Case cases[] = {
      {dir + "/missing", CFile::modeRead, ENOENT},
      {dir + "/missing", CFile::modeWrite, ENOENT},  // no modeCreate
      {dir + "/no-dir/file", kCreate, ENOENT},
      {regular + "/file", kCreate, ENOTDIR},
      {dir, CFile::modeRead, EISDIR},
      {"", CFile::modeRead, ENOENT},
  };
  for (const Case& c : cases) {
    CFile f;
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags)) << c.path;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.LastErrno(), c.err) << c.path;
    EXPECT_FALSE(f.LastError().empty());
  }
  // A directory that takes no new files, for every user (root included).
  CFile f;
  EXPECT_FALSE(f.Open("/proc/self/zorvan-new-file", kCreate));
  EXPECT_NE(f.LastErrno(), 0);
  EXPECT_FALSE(testenv::FileExists("/proc/self/zorvan-new-file"));
}

// Only regular files are read, and no open waits for a peer: a FIFO or a
// device in a file's place fails at once instead of holding the program.
TEST(CFile, OpensNothingButRegularFilesForReadingAndNeverWaits) {
  const std::string dir = testenv::MakeTempDir("file");
  const std::string fifo = dir + "/pipe";
  const testenv::FifoGuard guard(fifo);
  ASSERT_TRUE(guard.made());
  struct Case {
    std::string path;
    UINT flags;
    int err;
    std::string why;  // LastError: what the path is, not "No such device"
  };
  const std::string kFifo = "a FIFO (named pipe), not a regular file";
  const std::string kDevice = "a character device, not a regular file";
  const Case cases[] = {
      {fifo, CFile::modeRead, ENXIO, kFifo},
      {fifo, CFile::modeRead | CFile::typeBinary, ENXIO, kFifo},
      {fifo, CFile::modeWrite, ENXIO, kFifo},  // nobody reads it
      {fifo, kAppend, ENXIO, kFifo},
      {"/dev/null", CFile::modeRead, ENXIO, kDevice},
      {"/dev/zero", CFile::modeRead, ENXIO, kDevice},
      {dir, CFile::modeRead, EISDIR, std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    CFile f;
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags)) << c.path << " " << c.flags;
    EXPECT_EQ(f.LastErrno(), c.err) << c.path << " " << c.flags;
    EXPECT_EQ(f.LastError(), c.why) << c.path << " " << c.flags;
  }
  EXPECT_FALSE(guard.fired()) << "an open blocked on the FIFO";

  // A regular file opens for blocking reads and writes, and says so.
  const std::string regular = dir + "/regular";
  testenv::WriteFile(regular, "abc");
  CFile f;
  ASSERT_TRUE(f.Open(regular.c_str(), kAppend));
  EXPECT_TRUE(f.IsRegular());
  ASSERT_TRUE(f.Open(regular.c_str(), CFile::modeRead));
  EXPECT_TRUE(f.IsRegular());
  EXPECT_EQ(ReadAll(f), "abc");
  f.Close();
  EXPECT_FALSE(f.IsRegular());
}

// Bytes that are not GBK would become '?' on the way to the file system:
// "a\xD5" and "a\xD6" would both name "a?". Such a path names no file.
TEST(CFile, APathThatIsNotGbkNamesNoFile) {
  const std::string dir = testenv::MakeTempDir("file");
  testenv::WriteFile(dir + "/a?", "question mark");
  const std::string invalid[] = {dir + "/a\xD5", dir + "/a\xD6", dir + "/\x81 b", dir + "/\xFF",
                                 dir + "/\xD5/x"};
  for (const std::string& path : invalid) {
    for (UINT flags : {static_cast<UINT>(CFile::modeRead), kCreate, kAppend}) {
      CFile f;
      EXPECT_FALSE(f.Open(path.c_str(), flags)) << path;
      EXPECT_EQ(f.LastErrno(), EILSEQ) << path;
    }
  }
  EXPECT_EQ(testenv::ReadFile(dir + "/a?"), "question mark");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  // A literal '?' is GBK as it stands.
  CFile f;
  EXPECT_TRUE(f.Open((dir + "/a?").c_str(), CFile::modeRead)) << f.LastError();
}

TEST(CFile, WriteReportsADeviceThatTakesNothing) {
  CFile f;
  ASSERT_TRUE(f.Open("/dev/full", CFile::modeWrite)) << f.LastError();
  EXPECT_FALSE(WriteText(f, "data that has nowhere to go"));
  EXPECT_EQ(f.LastErrno(), ENOSPC);
}

TEST(CFile, GbkNamesAreUtf8OnDisk) {
  const std::string dir = testenv::MakeTempDir("file");
  // "運" and "錦" end in the byte 0x5C; only the real separators split.
  const std::string gbkPath = dir + "\\運行錦.txt";
  {
    CFile f;
    ASSERT_TRUE(f.Open(gbkPath.c_str(), kCreate)) << f.LastError();
    EXPECT_TRUE(WriteText(f, "data"));
  }
  EXPECT_EQ(testenv::ReadFile(dir + u8"/運行錦.txt"), "data");

  struct Case {
    const char* gbk;
    std::string system;
  };
  const Case cases[] = {
      {"a\\運\\b", u8"a/運/b"},    {"C:\\fw\\main.bin", "C:/fw/main.bin"},
      {"/abs/錦\\", u8"/abs/錦/"}, {"\\\\", "//"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFile::SystemPath(c.gbk), c.system) << c.system;
}

TEST(CFile, FileHeldForWritingIsNotShared) {
  const std::string path = testenv::MakeTempDir("file") + "/shared.dat";
  CFile writer;
  ASSERT_TRUE(writer.Open(path.c_str(), kCreate));
  ASSERT_TRUE(WriteText(writer, "first writer's data"));

  for (UINT flags : {kCreate, kAppend, static_cast<UINT>(CFile::modeRead)}) {
    CFile other;
    EXPECT_FALSE(other.Open(path.c_str(), flags)) << flags;
    EXPECT_EQ(other.LastErrno(), EBUSY);
  }
  // The refused create did not empty the file under the first writer.
  EXPECT_EQ(testenv::ReadFile(path), "first writer's data");
  ASSERT_TRUE(writer.Close());

  // Readers share with each other; a writer waits until they are gone.
  {
    CFile reader1;
    CFile reader2;
    ASSERT_TRUE(reader1.Open(path.c_str(), CFile::modeRead));
    ASSERT_TRUE(reader2.Open(path.c_str(), CFile::modeRead));
    CFile blocked;
    EXPECT_FALSE(blocked.Open(path.c_str(), kAppend));
  }
  // The readers' destructors closed them.
  CFile next;
  EXPECT_TRUE(next.Open(path.c_str(), kAppend));
}

// A new file takes its name only while none is there.
TEST(CFile, PlaceNewNeverReplaces) {
  const std::string dir = testenv::MakeTempDir("placenew");
  const CString target = CString(dir.c_str()) + "/new.dat";
  const CString temp = CFile::TemporaryPathFor(target);
  testenv::WriteFile(CFile::SystemPath(temp), "first");
  ASSERT_TRUE(CFile::PlaceNew(temp, target));
  EXPECT_FALSE(CFile::Exists(temp));
  EXPECT_EQ(testenv::ReadFile(CFile::SystemPath(target)), "first");
  testenv::WriteFile(CFile::SystemPath(temp), "second");
  EXPECT_FALSE(CFile::PlaceNew(temp, target));
  EXPECT_EQ(testenv::ReadFile(CFile::SystemPath(target)), "first");
  EXPECT_TRUE(CFile::Exists(temp));
}

// Temporary files that a killed run left beside a target go when the next
// run stores that name, but only those whose process is gone.
TEST(CFile, AbandonedTemporaryFilesOfGoneProcessesAreRemoved) {
  const std::string dir = testenv::MakeTempDir("abandoned");
  const pid_t gone = testenv::GoneProcessId();
  ASSERT_GT(gone, 0);
  const std::string stale = dir + "/.up.dat." + std::to_string(gone) + ".tmp";
  const std::string alive = dir + "/.up.dat." + std::to_string(::getppid()) + ".tmp";
  const std::string other = dir + "/.other.dat." + std::to_string(gone) + ".tmp";
  for (const std::string& path : {stale, alive, other}) testenv::WriteFile(path, "partial");

  CFile::TemporaryPathFor(CString(dir.c_str()) + "/up.dat");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(alive)) << "its process still runs";
  EXPECT_TRUE(std::filesystem::exists(other)) << "another name's";
}

// A folder's sweep takes every upload's temporary file whose process is
// gone, and nothing else: not a live process's, not a name of another
// form, not a folder or a link of that form.
TEST(CFile, AFolderSweepRemovesOnlyTheTemporaryFilesOfGoneProcesses) {
  const std::string dir = testenv::MakeTempDir("sweep");
  const pid_t gone = testenv::GoneProcessId();
  ASSERT_GT(gone, 0);
  const std::string g = std::to_string(gone);
  const std::vector<std::string> removed = {"/.up.dat." + g + ".tmp", "/.other." + g + ".tmp",
                                            "/.a.b.c." + g + ".tmp"};
  const std::vector<std::string> kept = {
      "/.up.dat." + std::to_string(::getppid()) + ".tmp",  // its process runs
      "/up.dat." + g + ".tmp",                             // not hidden
      "/.." + g + ".tmp",                                  // no name
      "/.up.dat.tmp",                                      // no process
      "/.up.dat.12a.tmp",
      "/.up.dat.1234567890.tmp",  // more digits than a process id has
      "/.up.dat." + g + ".tmp~",
      "/.up.dat." + g + ".TMP",
      "/up.dat",
  };
  for (const std::string& name : removed) testenv::WriteFile(dir + name, "partial");
  for (const std::string& name : kept) testenv::WriteFile(dir + name, "keep");
  const std::string folder = dir + "/.dir." + g + ".tmp";
  const std::string link = dir + "/.link." + g + ".tmp";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir + "/up.dat").c_str(), link.c_str()), 0);

  EXPECT_EQ(CFile::RemoveAbandonedTemporaryFiles(dir.c_str()), 3);
  for (const std::string& name : removed) EXPECT_FALSE(testenv::FileExists(dir + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(testenv::FileExists(dir + name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(CFile::RemoveAbandonedTemporaryFiles(dir.c_str()), 0);
}

// Storing a file in the place of another: the temporary file sits beside
// the target, the replacement takes the old file's permissions, and a cut
// never lengthens a file.
TEST(CFile, ReplaceTruncateAndRemoveByPath) {
  const std::string dir = testenv::MakeTempDir("paths");
  const CString target = CString(dir.c_str()) + "/\xD5\x5C.dat";  // trail byte 0x5C
  const CString temp = CFile::TemporaryPathFor(target);
  EXPECT_EQ(temp.Left(dir.size() + 2), CString(dir.c_str()) + "/.");
  EXPECT_NE(temp.Find("\xD5\x5C.dat"), -1) << "the name is kept whole";

  testenv::WriteFile(CFile::SystemPath(target), "old");
  ASSERT_EQ(::chmod(CFile::SystemPath(target).c_str(), 0640), 0);
  testenv::WriteFile(CFile::SystemPath(temp), "new contents");
  EXPECT_TRUE(CFile::Exists(temp));
  ASSERT_TRUE(CFile::Replace(temp, target));
  EXPECT_FALSE(CFile::Exists(temp));
  EXPECT_EQ(testenv::ReadFile(CFile::SystemPath(target)), "new contents");
  struct stat st;
  ASSERT_EQ(::stat(CFile::SystemPath(target).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  EXPECT_TRUE(CFile::Truncate(target, 3));
  EXPECT_EQ(testenv::ReadFile(CFile::SystemPath(target)), "new");
  EXPECT_FALSE(CFile::Truncate(target, -1));
  EXPECT_FALSE(CFile::RefusesWrite(target));
  EXPECT_TRUE(CFile::RefusesWrite(CString(dir.c_str())));
  EXPECT_TRUE(CFile::Remove(target));
  EXPECT_FALSE(CFile::Exists(target));
  EXPECT_FALSE(CFile::Remove(target));
  EXPECT_FALSE(CFile::Replace(temp, target)) << "no source";
}

// A stored file is data: it never keeps a permission to run, whether it
// replaces a program's file or extends one.
TEST(CFile, StoredFilesLoseThePermissionToRun) {
  const std::string dir = testenv::MakeTempDir("modes");
  const std::string target = dir + "/run";
  const std::string temp = dir + "/.run.tmp";
  for (const mode_t old : {mode_t{0755}, mode_t{06751}, mode_t{0644}}) {
    SCOPED_TRACE(old);
    testenv::WriteFile(target, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(target.c_str(), old), 0);
    testenv::WriteFile(temp, "data");
    ASSERT_TRUE(CFile::Replace(temp.c_str(), target.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, old & 0666u);

    ASSERT_EQ(::chmod(target.c_str(), old), 0);
    CFile f;
    ASSERT_TRUE(f.Open(target.c_str(), kAppend));
    EXPECT_TRUE(f.DropExecute());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, old & 0666u);
  }
  CFile closed;
  EXPECT_FALSE(closed.DropExecute());
}

TEST(CFile, KnowsTheRunningProgramAndItsFolder) {
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string program = exe;
  const std::string folder = program.substr(0, program.rfind('/'));
  const std::string name = program.substr(program.rfind('/') + 1);
  const std::string dir = testenv::MakeTempDir("program");
  std::filesystem::create_symlink(program, dir + "/link");
  std::filesystem::create_symlink(folder, dir + "/folder");
  std::filesystem::copy_file(program, dir + "/copy");

  struct Case {
    std::string path;
    bool program;
  };
  const Case cases[] = {
      {program, true},
      {folder + "\\" + name, true},     // either separator
      {folder + "/./" + name, true},    // the same file under another spelling
      {dir + "/link", true},            // a link to it
      {dir + "/folder/" + name, true},  // through a link to its folder
      {dir + "/copy", false},           // another file with the same bytes
      {folder + "/" + name + ".missing", false},
      {folder, false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFile::IsProgramFile(c.path.c_str()) != FALSE, c.program) << c.path;
  }
  EXPECT_TRUE(CFile::IsProgramFolder(folder.c_str()));
  EXPECT_TRUE(CFile::IsProgramFolder((dir + "/folder").c_str()));
  EXPECT_FALSE(CFile::IsProgramFolder(dir.c_str()));
  EXPECT_FALSE(CFile::IsProgramFolder(program.c_str()));
}

TEST(ModulePath, IsTheRunningProgramAndFitsTheBuffer) {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);

  char buf[MAX_PATH * 4];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), static_cast<DWORD>(n));
  EXPECT_STREQ(buf, exe);

  // A short buffer gets the start of the path and a terminating zero.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 6), 5u);
  EXPECT_EQ(std::string(buf, 6), std::string(exe, 5) + '\0');
  EXPECT_EQ(buf[6], 'x');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 1), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 0), 0u);
}

// The SHA-256 of a buffer and of a file: the standard's test vectors, a
// file longer than one read that gives the buffer's digest, files that
// cannot be read, and the short and checked forms.
TEST(Sha256, OfBuffersAndFiles) {
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const std::string dir = testenv::MakeTempDir("sha256");
  const std::string bytes = testenv::Pattern(200000, 17);  // three reads and a part
  testenv::WriteFile(dir + "/fw.bin", bytes);
  std::string hex;
  long long size = -1;
  std::string error;
  ASSERT_TRUE(Sha256File((dir + "/fw.bin").c_str(), &hex, &size, &error)) << error;
  EXPECT_EQ(hex, Sha256Hex(bytes.data(), bytes.size()));
  EXPECT_EQ(size, 200000);
  testenv::WriteFile(dir + "/empty.bin", "");
  ASSERT_TRUE(Sha256File((dir + "/empty.bin").c_str(), &hex, &size, &error)) << error;
  EXPECT_EQ(hex, Sha256Hex("", 0));
  EXPECT_EQ(size, 0);

  for (const std::string& path : {dir + "/none.bin", dir}) {
    error.clear();
    EXPECT_FALSE(Sha256File(path.c_str(), &hex, &size, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }

  EXPECT_EQ(ShortSha256(hex), hex.substr(0, kShortSha256Digits));
  EXPECT_TRUE(IsSha256Hex(hex));
  EXPECT_TRUE(IsSha256Hex(std::string(64, 'F')));
  for (const std::string& bad :
       {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    EXPECT_FALSE(IsSha256Hex(bad)) << bad;
  }
}

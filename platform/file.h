// CFile: the program's file work (open for reading, create or append for
// writing, length, read, write, seek to end, flush, close). Paths are GBK
// bytes and are converted to the file system's encoding (UTF-8) before use;
// a path that is not valid GBK names no file (EILSEQ). No line-end
// translation happens. Open never waits: only a regular file opens for
// reading (a FIFO or a device fails with ENXIO, a directory with EISDIR),
// and an open for writing that would wait for a peer fails. Open returns
// FALSE on failure and keeps errno for LastError(); Read returns the count
// read; Write, Flush and Close report failure by their result instead of
// throwing, so that callers can leave the previous file intact.
#pragma once

#include <string>

#include "cstring.h"
#include "wintypes.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeNoTruncate = 0x10000,
    modeCreate = 0x1000,
    typeBinary = 0x8000,
  };

  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags);
  BOOL IsOpen() const { return m_fd >= 0; }
  BOOL IsRegular() const;  // open on a regular file (not a device or FIFO)
  // Takes the permission to run (and set-id bits) from the open file.
  BOOL DropExecute();
  UINT Read(void* lpBuf, UINT nCount);
  BOOL Write(const void* lpBuf, UINT nCount);  // FALSE unless every byte was written
  LONG GetLength() const;                      // -1 when it cannot be taken
  LONG SeekToEnd();                            // new position, -1 on failure
  BOOL Flush();                                // data reaches the disk (fsync)
  BOOL Close();                                // FALSE when the close failed
  void Abort();                                // close, ignoring failures

  int LastErrno() const { return m_errno; }
  // The reason of the last failure: for a path that is no regular file
  // (ENXIO), what it is ("a FIFO (named pipe), not a regular file", "a
  // character device, ..."); otherwise the system's text for LastErrno().
  std::string LastError() const;

  // The file system path (UTF-8) for a GBK path.
  static std::string SystemPath(LPCSTR lpszFileName);

  // Operations on paths (GBK), for storing a file without losing the one it
  // replaces. Each returns FALSE on failure and leaves the file system as it
  // was.
  static BOOL Exists(LPCSTR lpszFileName);
  // TRUE for a directory, or a file this process may not write.
  static BOOL RefusesWrite(LPCSTR lpszFileName);
  static BOOL Remove(LPCSTR lpszFileName);
  // Cuts a file to nLength bytes (no more than it has).
  static BOOL Truncate(LPCSTR lpszFileName, LONG nLength);
  // A path beside lpszTarget, in the same folder, for a file that is to
  // replace it: the name is hidden and unique to this process.
  static CString TemporaryPathFor(LPCSTR lpszTarget);
  // Puts a complete source file in the place of target in one step: the
  // target keeps its permissions, except those to run it, and the directory
  // entry reaches the disk.
  static BOOL Replace(LPCSTR lpszSource, LPCSTR lpszTarget);
  // The same for a target that does not exist: FALSE, with nothing moved,
  // when a file of that name exists by now.
  static BOOL PlaceNew(LPCSTR lpszSource, LPCSTR lpszTarget);

  // TRUE when the path leads to the running program's file: the same file
  // (links included), or the name it was started under.
  static BOOL IsProgramFile(LPCSTR lpszFileName);
  // TRUE when the path is the folder that holds the running program.
  static BOOL IsProgramFolder(LPCSTR lpszFolder);
  // TRUE when a file stored under lpszName (relative, GBK) in a data folder
  // could change the window toolkit the program runs on: the name of the
  // settings file it reads beside the program, or, when bInProgramFolder,
  // anything below a folder in which it looks for plugins there (any letter
  // case of the ASCII letters, in both).
  static BOOL IsToolkitFile(LPCSTR lpszName, BOOL bInProgramFolder);
  // Temporary files: a file that Open creates at a path from
  // TemporaryPathFor is registered until Replace or PlaceNew moves it or
  // Remove deletes it. RemoveTemporaryFiles deletes every registered one (an
  // interrupted run leaves none behind) and returns how many it deleted.
  // TemporaryPathFor also deletes the temporary files for the same target
  // that a run killed outright left behind, once the process that made each
  // is gone.
  static int RemoveTemporaryFiles();
  // Deletes, in one folder, every temporary file ".NAME.PID.tmp" whose
  // process is gone (a run killed outright left it), as TemporaryPathFor
  // does for one target: only regular files of that form, never one whose
  // process still runs. Returns how many it deleted.
  static int RemoveAbandonedTemporaryFiles(LPCSTR lpszFolder);

 private:
  int m_fd = -1;
  int m_errno = 0;
  unsigned m_refusedMode = 0;  // st_mode of a path refused as no regular file
  bool m_regular = false;
};

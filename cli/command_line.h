// The program's command line, parsed once for every front end: it decides
// which one runs (the window, the station board, or a command without a
// window), in which language, and with what. One table of options (in
// command_line.cpp) makes both this parse and the list of --start's
// options in --help (help.h). Nothing here reads the settings or prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/wintypes.h"

enum class FrontEnd {
  kWindow,   // no options, or --lang alone
  kBoard,    // --stations, with --lang at most
  kCommand,  // anything else: a run without a window, a command that prints, bad usage
};

// What the command line says. Paths, ports and the data folder are as
// given (UTF-8); a value not given is empty.
struct CommandLine {
  FrontEnd frontEnd = FrontEnd::kWindow;
  std::string usageError;            // bad usage: what is wrong (frontEnd is kCommand)
  std::optional<Language> language;  // --lang, the last one (read before bad usage)

  // The commands; when several are given, RunCommand (command.h) does the
  // first of help, version, list ports and data folder (these two only
  // without --start), history, start.
  bool help = false;         // --help, -h
  bool version = false;      // --version
  bool listPorts = false;    // --list-ports
  bool dataDirPath = false;  // --data-dir-path
  bool history = false;      // --history
  bool start = false;        // --start: one exchange (or one per port)

  std::optional<std::string> dataDir;  // --data-dir: the data folder for this run

  // --start's options.
  std::vector<std::string> ports;        // every --port, in order
  std::optional<std::string> file;       // --file: the firmware image
  std::optional<std::string> map;        // --map: its symbol map
  std::optional<std::string> imageSha256;  // --image-sha256: the image's pin, lowercase hex
  bool noFile = false;                     // --no-file: no firmware image at all
  std::optional<std::string> lineLog;    // --line-log: the file of the line's bytes
  std::optional<DWORD> graceMs;          // --grace
  std::optional<DWORD> probeIntervalMs;  // --probe-interval (with --serve)
  bool quiet = false;                    // --quiet: no progress
  bool events = false;                   // --events: JSON Lines instead of the transcript
  bool serve = false;                    // --serve: keep serving until a signal
};

// Parses argv (argv[0] is the program). Usage errors are found here, in the
// order of the help's rules: an unknown or incomplete option (the first),
// --start's options without --start, --probe-interval, --line-log with
// --serve, --lang, --grace, each --port's name, several ports (each once,
// no --line-log).
CommandLine ParseCommandLine(int argc, const char* const* argv);

// True when the run takes the firmware image stored for the window: one
// exchange (not serving, one port at most) given neither --file nor
// --no-file. A station, serving or one of several, is only ever given the
// image its command line names.
bool UsesStoredImage(const CommandLine& line);

// The language of this run: --lang, else the LANGUAGE setting ("zh" or
// "en"), else the user's locale.
Language ChooseLanguage(const CommandLine& line);

// One option of the table, as the help and the tests see it: its
// spellings, the name of its value ("PORT"; nullptr when it takes none),
// whether it only goes with --start, and its entry in the help's list of
// --start's options (the lines after its name, '\n' between them; nullptr
// for an option that the help tells of elsewhere).
struct OptionInfo {
  const char* name;
  const char* shortName;  // nullptr when none
  const char* value;
  bool needsStart;
  const char* entry;
};
// Every option, the listed ones in the order of the list.
std::vector<OptionInfo> OptionTable();

// The program's command line, parsed once for every front end: it decides
// which one runs (the window, the station board, or a command without a
// window), in which language, and with what. One table of options (in
// command_line.cpp) makes both this parse and the list of --start's
// options in --help (help.h), and says which command each option goes
// with. Nothing here reads the settings or prints.
#pragma once

#include <cstdint>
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
  // first of help, version, list ports, data folder and doctor (these three
  // only without --start), history, start.
  bool help = false;         // --help, -h
  bool version = false;      // --version
  bool listPorts = false;    // --list-ports
  bool dataDirPath = false;  // --data-dir-path
  bool history = false;      // --history
  bool doctor = false;       // --doctor: checks this PC and its ports (--port, else every one)
  bool start = false;        // --start: one exchange (or one per port)

  std::optional<std::string> dataDir;  // --data-dir: the data folder for this run

  // --start's options.
  std::vector<std::string> ports;        // every --port, in order (--history: the filter)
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
  bool cradles = false;                  // --cradles: a station per cradle, as they come
  std::optional<std::string> recordTo;   // --record-to: the line's server (also --history --push)

  // --history's options.
  std::optional<std::int64_t> sinceMs;  // --since, ms since 1970 UTC (inclusive)
  std::optional<std::int64_t> untilMs;  // --until, the same (exclusive)
  std::vector<std::string> outcomes;    // every --outcome (OutcomeName)
  std::vector<std::string> procedures;  // every --procedure (ProcedureName)
  bool summary = false;                 // --summary
  bool csv = false;                     // --csv
  bool json = false;                    // --json
  bool push = false;                    // --push
};

// Parses argv (argv[0] is the program). Usage errors are found here, in the
// order of the help's rules: an unknown or incomplete option (the first),
// an option without a command it goes with (the first), --probe-interval,
// --line-log with --serve, --cradles (with --serve, no --port), --lang,
// --grace, each --port's name (with --start), several ports (each once, no
// --line-log), --record-to, then --history's options.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// True when the run takes the firmware image stored for the window: one
// exchange (not serving, one port at most) given neither --file nor
// --no-file. A station, serving or one of several, is only ever given the
// image its command line names.
bool UsesStoredImage(const CommandLine& line);

// The language of this run: --lang, else the LANGUAGE setting ("zh" or
// "en"), else the user's locale.
Language ChooseLanguage(const CommandLine& line);

// The commands an option may go with, a bit each.
constexpr unsigned kWithStart = 1u;    // --start
constexpr unsigned kWithHistory = 2u;  // --history
constexpr unsigned kWithDoctor = 4u;   // --doctor

// One option of the table, as the help and the tests see it: its
// spellings, the name of its value ("PORT"; nullptr when it takes none),
// the commands it goes with (0: it needs none), and its entries in the
// help's lists of --start's and of --history's options (the lines after its
// name, '\n' between them; nullptr where it is not listed).
struct OptionInfo {
  const char* name;
  const char* shortName;  // nullptr when none
  const char* value;
  unsigned goesWith;
  const char* entry;
  const char* historyEntry = nullptr;
};
// Every option, the listed ones in the order of the lists.
std::vector<OptionInfo> OptionTable();

// "--start", "--start or --history": the commands of goesWith.
std::string CommandsText(unsigned goesWith);

/*
 * Turns the command line into an Options record, or into a message saying why the program cannot
 * run. ParseOptions walks the results of getopt_long, whose codes come from the option table,
 * checks values with small helpers or the fault plan, and stores them as it goes. Tests that need
 * the final name or the leftover arguments wait until the loop is over. The result tells main
 * whether to run, print the text of Usage() or report the message. The parser works through
 * getopt's process-wide variables, so two parses must not run at the same time.
 */
#include "sim/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "zorvan_version.h"

namespace sim {

namespace {

// Longest file name the name exchange can announce in two decimal digits.
constexpr std::size_t kMaxNameBytes = 99;
// Largest length that fits the 8 decimal digits of the length fields.
constexpr std::int64_t kMaxEightDigits = 99999999;
// Must stay within the range of int: the parsed 64-bit count is cast to int once it has passed
// this limit.
constexpr int kMaxProbeDelayMs = 60000;
// Longest latency timer an adapter takes, ms.
constexpr std::int64_t kMaxAdapterLatencyMs = 255;
// Longest time away from the cradle, ms.
constexpr std::int64_t kMaxAwayMs = 3600000;

// The codes start at 1000, above every character code, so that none can be mistaken for the '?'
// that getopt_long returns for an unknown option or a missing value.
enum LongOnly {
  kOptLink = 1000,
  kOptDeviceLeftAs,
  kOptHangup,
  kOptMode,
  kOptSilent,
  kOptProbeDelay,
  kOptProbeAnswer,
  kOptOnce,
  kOptAway,
  kOptFolder,
  kOptName,
  kOptNameHex,
  kOptSource,
  kOptMaxLength,
  kOptUploadMode,
  kOptFlash,
  kOptFlashInit,
  kOptLog,
  kOptLineRate,
  kOptAdapterLatency,
  kOptFail,
  kOptSilentAfter,
  kOptDropAfter,
  kOptExpect,
  kOptHelp,
  kOptVersion,
};

// The null third column makes getopt_long return the code in the fourth. The all-zero entry marks
// the end and must stay last. getopt_long also takes unambiguous abbreviations, so a new entry can
// break a short form that worked before: --lo means --log until another name starts with "lo". An
// exact name wins over longer ones, which keeps --flash and --name usable beside --flash-init and
// --name-hex.
const option kLongOptions[] = {
    {"link", required_argument, nullptr, kOptLink},
    {"device-left-as", required_argument, nullptr, kOptDeviceLeftAs},
    {"hangup", required_argument, nullptr, kOptHangup},
    {"mode", required_argument, nullptr, kOptMode},
    {"silent", no_argument, nullptr, kOptSilent},
    {"probe-delay-ms", required_argument, nullptr, kOptProbeDelay},
    {"probe-answer", required_argument, nullptr, kOptProbeAnswer},
    {"once", no_argument, nullptr, kOptOnce},
    {"away", required_argument, nullptr, kOptAway},
    {"folder", required_argument, nullptr, kOptFolder},
    {"name", required_argument, nullptr, kOptName},
    {"name-hex", required_argument, nullptr, kOptNameHex},
    {"source", required_argument, nullptr, kOptSource},
    {"max-length", required_argument, nullptr, kOptMaxLength},
    {"upload-mode", required_argument, nullptr, kOptUploadMode},
    {"flash", required_argument, nullptr, kOptFlash},
    {"flash-init", required_argument, nullptr, kOptFlashInit},
    {"log", required_argument, nullptr, kOptLog},
    {"line-rate", no_argument, nullptr, kOptLineRate},
    {"adapter-latency", required_argument, nullptr, kOptAdapterLatency},
    {"fail", required_argument, nullptr, kOptFail},
    {"silent-after", required_argument, nullptr, kOptSilentAfter},
    {"drop-after", required_argument, nullptr, kOptDropAfter},
    {"expect", required_argument, nullptr, kOptExpect},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

// Reads a decimal count from 0 to max, both included. On failure *out keeps its old value, so
// callers can pass a field of the options directly.
bool ParseCount(const char* text, std::int64_t max, std::int64_t* out) {
  // strtoll turns an empty text into 0 and leaves end at the terminating zero, so without this
  // test an empty value would pass as a count of 0.
  if (!*text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // Each test catches something different: errno a number too large for long long, *end trailing
  // text as in "20ms", and the last two a number outside the range. With max 255, "255" passes and
  // "256" fails.
  if (errno != 0 || *end || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// Builds a set of outcomes from a comma-separated list. For "completed,stopped" the first pass
// finds the comma at 9, takes "completed" and moves start to 10; the second finds no comma, takes
// the rest and leaves the loop. One unknown item rejects the whole list and leaves *out as it was.
bool ParseExpect(const std::string& text, OutcomeSet* out) {
  OutcomeSet set = 0;
  std::size_t start = 0;
  // The comparison includes the end of the text, so the empty item after a trailing comma still
  // goes to ParseOutcome: in "completed," start becomes 10, the size, where substr is still valid
  // and gives "".
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Outcome o;
    if (!ParseOutcome(item, &o)) return false;
    // Sets are joined bit by bit, so naming an outcome twice changes nothing.
    set |= Only(o);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *out = set;
  return set != 0;
}

}  // namespace

// *error is meaningful when kError is returned. Values are stored while parsing, so after kError
// *o may hold part of the command line and should not be used. Setting optind to 1 starts the scan
// at the first argument; setting opterr to 0 stops getopt from printing its own messages, since
// the caller prints *error.
ParseResult ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  ::optind = 1;
  ::opterr = 0;
  int c;
  std::int64_t n;
  // The empty string means there are no short options, so "-x" ends in the default case. By
  // default the GNU getopt_long moves plain arguments behind the options as it goes, which is why
  // they are looked for after the loop.
  while ((c = ::getopt_long(argc, argv, "", kLongOptions, nullptr)) != -1) {
    // optarg is null for options without a value, and a std::string must not be built from a null
    // pointer.
    const std::string arg = ::optarg ? ::optarg : "";
    switch (c) {
      case kOptLink:
        o->link = arg;
        break;
      case kOptDeviceLeftAs:
        if (arg == "new") {
          o->device = DeviceState::kNew;
        } else if (arg == "dirty") {
          o->device = DeviceState::kDirty;
        } else {
          *error = "--device-left-as takes new or dirty";
          return ParseResult::kError;
        }
        break;
      case kOptHangup:
        // The fault plan puts its reason in *error. The right-hand side below is built in full
        // before the assignment, so the reason can be read and wrapped with the option's name in
        // one statement.
        if (!o->faults.SetHangup(arg, error)) {
          *error = "--hangup " + arg + ": " + *error;
          return ParseResult::kError;
        }
        break;
      case kOptMode:
        // Comparing whole strings also rejects an empty value and longer ones such as "$#", so
        // arg[0] further down exists and is the entire value.
        if (arg != "$" && arg != "#" && arg != "%") {
          *error = "--mode takes $, # or %";
          return ParseResult::kError;
        }
        o->mode = arg[0];
        break;
      case kOptSilent:
        o->silent = true;
        break;
      case kOptProbeDelay:
        // Goes through n because ParseCount writes 64 bits while the result is stored as an int.
        if (!ParseCount(arg.c_str(), kMaxProbeDelayMs, &n)) {
          *error = "--probe-delay-ms takes 0 to " + std::to_string(kMaxProbeDelayMs);
          return ParseResult::kError;
        }
        o->probe_delay_ms = static_cast<int>(n);
        break;
      case kOptProbeAnswer:
        // The emptiness test comes second because it looks at the bytes ParseHex has just stored.
        // "4124" gives the two bytes 0x41 0x24.
        if (!ParseHex(arg, &o->probe_answer) || o->probe_answer.empty()) {
          *error = "--probe-answer takes hex bytes, e.g. 4124";
          return ParseResult::kError;
        }
        // Records that an answer was given; the mode is left alone, since --mode still picks the
        // procedure that runs.
        o->has_probe_answer = true;
        break;
      case kOptOnce:
        o->once = true;
        break;
      case kOptAway:
        if (!ParseCount(arg.c_str(), kMaxAwayMs, &o->away_ms)) {
          *error = "--away takes 0 to " + std::to_string(kMaxAwayMs) + " ms";
          return ParseResult::kError;
        }
        break;
      case kOptFolder:
        o->folder = arg;
        break;
      case kOptName:
        // Takes the argument's bytes unchanged. Length is not checked here, because a later --name
        // or --name-hex may still replace the name.
        o->name = ToBytes(arg);
        break;
      case kOptNameHex:
        // Writes the same field as --name, so whichever of the two comes last on the command line
        // wins.
        if (!ParseHex(arg, &o->name)) {
          *error = "--name-hex takes hex bytes";
          return ParseResult::kError;
        }
        break;
      case kOptSource:
        o->source = arg;
        break;
      case kOptMaxLength:
        // The limit is the largest eight-digit number: 99999999 passes, 100000000 would need a
        // ninth digit.
        if (!ParseCount(arg.c_str(), kMaxEightDigits, &o->max_length)) {
          *error = "--max-length takes 0 to " + std::to_string(kMaxEightDigits);
          return ParseResult::kError;
        }
        break;
      case kOptUploadMode:
        if (arg == "overwrite") {
          o->upload_mode = UploadMode::kOverwrite;
        } else if (arg == "append") {
          o->upload_mode = UploadMode::kAppend;
        } else {
          *error = "--upload-mode takes overwrite or append";
          return ParseResult::kError;
        }
        break;
      case kOptFlash:
        o->flash = arg;
        break;
      case kOptFlashInit:
        o->flash_init = arg;
        break;
      case kOptLog:
        o->log = arg;
        break;
      case kOptLineRate:
        o->line_rate = true;
        break;
      case kOptAdapterLatency:
        // 0 is a real setting, an adapter that still delivers on frame boundaries, so it cannot
        // double as the sign that no adapter was asked for.
        if (!ParseCount(arg.c_str(), kMaxAdapterLatencyMs, &o->adapter_latency_ms)) {
          *error = "--adapter-latency takes 0 to " + std::to_string(kMaxAdapterLatencyMs) + " ms";
          return ParseResult::kError;
        }
        break;
      case kOptFail:
        // Adds to the plan where most options replace a value, so --fail can be given several
        // times.
        if (!o->faults.AddFailure(arg, error)) {
          *error = "--fail " + arg + ": " + *error;
          return ParseResult::kError;
        }
        break;
      case kOptSilentAfter:
        if (!o->faults.SetSilentAfter(arg, error)) {
          *error = "--silent-after " + arg + ": " + *error;
          return ParseResult::kError;
        }
        break;
      case kOptDropAfter:
        // INT64_MAX leaves the type as the sole upper bound; larger numbers are already refused
        // through errno in ParseCount.
        if (!ParseCount(arg.c_str(), INT64_MAX, &o->drop_after)) {
          *error = "--drop-after takes a byte count";
          return ParseResult::kError;
        }
        break;
      case kOptExpect:
        // Replaces the whole set: with two --expect options the second list counts and the first
        // is forgotten.
        if (!ParseExpect(arg, &o->expect)) {
          *error = "--expect takes outcomes separated by commas (see --help)";
          return ParseResult::kError;
        }
        break;
      case kOptHelp:
        // Returns at once, so the order of arguments matters: "--help --mode x" shows the help,
        // while "--mode x --help" reports the bad mode first.
        return ParseResult::kHelp;
      case kOptVersion:
        // Nothing to run: the version, and the program ends as for --help.
        std::puts("handheld-sim " ZORVAN_VERSION);
        std::fflush(stdout);
        // Ends the process here because ParseResult, as main handles it, has no value for this
        // case. A caller of ParseOptions must therefore expect that it may not return.
        std::exit(EXIT_SUCCESS);
      // getopt_long has already stepped past the argument it rejected, so the text to show is one
      // before optind: for "--bogus" as argv[1], optind is 2. The range test keeps the index
      // inside argv.
      default:
        *error = std::string("unknown option or missing value: ") +
                 (::optind > 0 && ::optind <= argc ? argv[::optind - 1] : "?");
        return ParseResult::kError;
    }
  }
  // What remains from optind on are plain arguments, of which the program takes none; the first is
  // named in the message.
  if (::optind < argc) {
    *error = std::string("unexpected argument: ") + argv[::optind];
    return ParseResult::kError;
  }
  // Checked after the loop so that it covers the name that finally holds, whether it came from
  // --name, --name-hex or the default. The limit matters because DecimalText pads to a width but
  // does not cut: 99 bytes are announced as "99", while 100 would give three characters where the
  // PC expects two.
  if (o->name.size() > kMaxNameBytes) {
    *error = "the name has more than " + std::to_string(kMaxNameBytes) + " bytes";
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}

// The ranges and defaults in this text are written by hand, whereas the error messages above take
// their limits from the constants. When a limit such as kMaxAdapterLatencyMs changes, change the
// text here as well.
std::string Usage() {
  // The first literal is wrapped in a std::string so that the fault plan's table of steps can be
  // joined on with +. The table comes from FaultPlan, which also parses the step names, so steps
  // are not listed here.
  return std::string(
             "Usage: handheld-sim [OPTION]...\n"
             "Plays the handheld terminal on a pseudo-terminal: answers the PC's probe with\n"
             "its mode character and runs that procedure, one exchange per probe.\n"
             "\n"
             "Line:\n"
             "  --link PATH          link the pty's slave at PATH (a stale link is replaced;\n"
             "                       removed at exit); the slave's path is printed either way\n"
             "  --device-left-as S   how the PC's side of each new pty is left before the PC\n"
             "                       opens it: new (default) as a device comes, with the\n"
             "                       kernel's defaults for a new terminal (XON/XOFF, CR to NL\n"
             "                       on input, NL to CR NL on output, echo, canonical input);\n"
             "                       dirty as an earlier program may have left it: RTS/CTS\n"
             "                       and XON/XOFF flow control both ways (ixon ixoff ixany),\n"
             "                       9600 bit/s, 7 data bits, odd parity, 2 stop bits, input\n"
             "                       stripped to 7 bits and checked with parity marks, NL to\n"
             "                       CR and CR dropped on input, output processing (onlcr\n"
             "                       ocrnl), echo, canonical input, signals, reads that wait\n"
             "                       5 s. A pty always carries 8 data bits without parity:\n"
             "                       those two parts do not hold and the log says so. The\n"
             "                       handheld never sets the line itself (both ends of a\n"
             "                       pty share the slave's settings): the PC must make it\n"
             "                       raw. The log records the settings at each probe.\n"
             "  --line-rate          send at 115200 bit/s 8N1 (87 us a byte) instead of at once\n"
             "  --adapter-latency L  play a USB serial adapter with a latency timer of L ms\n"
             "                       (0 to 255): what the handheld sends is held in packets\n"
             "                       of up to 62 bytes; a packet is written to the PC on the\n"
             "                       first 1 ms frame boundary after L ms from its first\n"
             "                       byte, or after it filled if sooner. What the PC writes\n"
             "                       reaches the handheld on the first frame boundary after\n"
             "                       the write. Frames are whole ms of the log's clock.\n"
             "                       L = 0 still delivers on frames; without the option\n"
             "                       bytes pass at once. Combines with --line-rate (the line\n"
             "                       comes first). The log shows reads before the hold and\n"
             "                       writes after it.\n"
             "  --log FILE           log every byte: '<us> < hex' received per read, '<us> > hex'\n"
             "                       sent per write, '<us> # text' events; us = monotonic\n"
             "                       microseconds since start\n"
             "  --once               exit after one exchange: status 0 when it ended as the\n"
             "                       handheld expects, 1 otherwise\n"
             "  --away MS            after each exchange the handheld is taken out of its\n"
             "                       cradle for MS ms and then put back (or the next one\n"
             "                       comes): while away nothing the PC sends reaches it,\n"
             "                       so probes go unanswered; back, it answers as before.\n"
             "                       The log notes each leave and return\n"
             "  --help               show this text\n"
             "  --version            show the version\n"
             "\n"
             "Probe (a read of the single byte CR while idle):\n"
             "  --mode C             mode character and procedure: $ code download, # data\n"
             "                       download, % data upload (default #)\n"
             "  --silent             do not answer the probe\n"
             "  --probe-delay-ms N   answer N ms late (the PC waits 20 ms)\n"
             "  --probe-answer HEX   answer with these bytes (e.g. 41 or 4124); the procedure\n"
             "                       of --mode runs all the same\n"
             "\n"
             "Data files (# and %):\n"
             "  --folder DIR         folder of the handheld's files (default .)\n"
             "  --name NAME          file name the handheld sends (default data.txt)\n"
             "  --name-hex HEX       the same, as bytes (e.g. GBK names)\n"
             "  --source FILE        file to upload instead of DIR/NAME\n"
             "  --max-length N       longest download accepted; longer ones are answered\n"
             "                       \"Overlong\\r%\" (default 16777216)\n"
             "  --upload-mode M      overwrite (\"Overlay\\r%\") or append "
             "(\"Superaddition\\r%\")\n"
             "  A downloaded file is stored as DIR/NAME when NAME is a plain file name.\n"
             "\n"
             "Flash (for $): 17 sectors of 64 KiB from 0x50000, erased (0xFF) at start\n"
             "  --flash-init FILE    initial contents (at most 1114112 bytes)\n"
             "  --flash FILE         write the flash here after each exchange and at exit\n"
             "\n"
             "Failures:\n"
             "  --fail STEP[@K][=HOW]  answer STEP wrongly (repeatable); K is the 0-based\n"
             "                       occurrence in the exchange (default 0) or last\n"
             "  --silent-after STEP[@K]  answer nothing from STEP on, for the rest of the\n"
             "                       exchange\n"
             "  --drop-after N       close the line after N bytes of an exchange (the probe\n"
             "                       not counted); a new pty is linked unless --once\n"
             "  --hangup STEP[@K]    close the line (the handheld's side of the pty) at that\n"
             "                       step of each exchange, as a pulled cable or a handheld\n"
             "                       switched off would: the PC sees a hang-up. STEP is a\n"
             "                       step of the table below (when the PC's request of it\n"
             "                       arrives, nothing is answered; upload-block@K first\n"
             "                       sends the first half of block K and closes 20 ms after\n"
             "                       it is written), probe (the probe arrives: no mode\n"
             "                       character) or pieces@K (halfway through the 16-byte\n"
             "                       pieces of code block K, in its 8193rd byte). The\n"
             "                       exchange ends dropped, as expected; a new pty is\n"
             "                       linked unless --once\n"
             "  --expect LIST        outcomes that count as expected, comma-separated, instead\n"
             "                       of those the failures imply\n"
             "Steps (procedures) and ways:\n") +
         FaultPlan::Help() +
         "\n"
         "Outcomes: completed, refused (PC sent \"Err\\r\"), stopped (PC closed the port or\n"
         "fell silent), dropped, protocol-error, sim-fault, interrupted. Without failures\n"
         "the handheld expects completed; a silent, late or foreign probe answer expects\n"
         "stopped. Each exchange's outcome is printed on standard error.\n"
         "\n"
         "Exit status: 0 when every exchange ended as expected, 1 otherwise, 2 on a bad\n"
         "command line, 3 when the line cannot be set up. SIGTERM and SIGINT end the\n"
         "program cleanly. Where allowed, the program raises its scheduling priority, so\n"
         "that its answers stay within the PC's 20 ms on a busy machine.\n";
}

}  // namespace sim

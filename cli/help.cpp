/*
 * Builds the text that --help shows and answers a bad command line with a short complaint.
 * HelpText joins three kinds of material in a fixed order: the synopsis, prose paragraphs held as
 * constants, and two lists made from the option table, so an option's description is written in
 * that table and not here. Prose and entries pass through ShownHelp, which puts them into the
 * run's language one line at a time, while the synopsis and the shell commands go in as they
 * stand. HelpText prints nothing itself and returns one string; Usage writes straight to standard
 * error and returns the exit status for its caller to pass on.
 */
#include "cli/help.h"

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/shown_line.h"
#include "exchange/exit_status.h"
#include "exchange/text_columns.h"
#include "platform/language.h"

namespace {

// Under a usage error, in place of the whole help.
const char kTryHelp[] = "Try 'zorvan --help' for more.";

// The synopsis, after its label and a blank; each line after the first is
// indented as far as the label and the blank reach.
const char kUsageLabel[] = "Usage:";
// Every line here has to end in a newline, the last one too, because Synopsis copies up to each
// newline it finds and drops whatever follows the last. The eight blanks that open some lines put
// the text under the "--start" inside the bracket of "zorvan [--start"; the indentation for the
// label comes on top of them.
const char kSynopsis[] =
    "zorvan [--start [--port PORT] [--file PATH [--map PATH] [--image-sha256 HEX] |\n"
    "        --no-file] [--data-dir DIR] [--grace MS] [--quiet] [--events]\n"
    "        [--line-log FILE] [--serve [--probe-interval MS]] [--record-to URI]]\n"
    "zorvan --start --serve --cradles [--file PATH] [...]\n"
    "zorvan --history [--since TIME] [--until TIME] [--port PORT]... [--outcome NAME]...\n"
    "        [--procedure NAME]... [--summary] [--csv | --json]\n"
    "zorvan --history --push [--record-to URI]\n"
    "zorvan --doctor [--port PORT ...]\n"
    "zorvan [--data-dir DIR] --data-dir-path | --list-ports | --version | --help | -h\n"
    "zorvan [--lang zh|en] [--stations]\n";

// Before the list of --start's options.
const char kHelpHead[] =
    "\n"
    "Moves files between this computer and a handheld terminal over a serial\n"
    "line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld\n"
    "chooses what happens: firmware into its flash ('$'), a data file to it\n"
    "('#') or a data file from it ('%').\n"
    "\n"
    "Without options the window opens. With --start one exchange runs without a\n"
    "window, exactly as pressing Start would:\n";

// Between the two lists.
const char kHelpMiddle[] =
    "\n"
    "History: every exchange, in the window or not, is one record of the run\n"
    "database $XDG_STATE_HOME/zorvan/runs.sqlite (~/.local/state/zorvan/\n"
    "runs.sqlite): its run id, start and end, this PC (the STATION setting, else\n"
    "the host name), the user, the port, device and cradle, the procedure, the\n"
    "image with its SHA-256 and size or the data file, the outcome by name, the\n"
    "step that failed, the bytes, the seconds and the texts shown. Nothing is\n"
    "dropped for size; a DWORD setting RECORDDAYS keeps that many days only.\n"
    "The lines of an older history.log are taken in once, as they were worded.\n"
    "A record that cannot be written is reported once; the transfer goes on.\n"
    "--history prints the records, newest last; its options:\n";

// After them.
const char kHelpTail[] =
    "\n"
    "The line's record: with --record-to URI or a text setting RECORDTO (a libpq\n"
    "URI such as postgresql://zorvan@records.line/line?sslmode=require) every\n"
    "record also goes to that PostgreSQL server's table exchanges (made when\n"
    "missing), as soon as its exchange has ended; the run database keeps it\n"
    "until the server has committed it. A server that does not answer within\n"
    "2 s is left for later, and what waits goes after the next exchange or\n"
    "with --history --push, in order, each record once. The password comes only\n"
    "from libpq's password file (PGPASSFILE, else ~/.pgpass); a URI that holds\n"
    "one is refused.\n"
    "\n"
    "--data-dir-path prints the folder of the data files and creates it when\n"
    "it is the per-user folder; when the folder cannot be used it says why\n"
    "and exits 1.\n"
    "Stored settings are read but never written.\n"
    "\n"
    "Output: each transcript line goes to standard output as soon as it is\n"
    "written (UTF-8); the line that the window shows while data moves is not\n"
    "printed: its outcome is. Message\n"
    "boxes go to standard error as 'caption: text'. Progress goes to standard\n"
    "error: on a terminal one line updated in place (phase: erasing sector N\n"
    "of M, sending or receiving; a bar, percent, bytes done of the total,\n"
    "rate, time left), otherwise a plain line at most once a second; at the\n"
    "end one summary line (bytes, time, average rate). The total is the\n"
    "count the window starts from: a firmware image goes in whole blocks of\n"
    "16 KiB, so 65536 bytes of image count as 81920.\n"
    "\n"
    "Signals: SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run at the next pause:\n"
    "nothing more is sent, the port is closed, no file on this computer is\n"
    "left changed, and the transcript so far is printed with a line saying\n"
    "where the exchange was interrupted and one saying what the handheld\n"
    "needs now. An exchange that had ended before the signal keeps its outcome,\n"
    "and the run ends with its status.\n"
    "\n"
    "Several handhelds at once: --port repeated (zorvan --start --port COM1\n"
    "--port COM2 ...) runs one station per port, each a zorvan process of its\n"
    "own with --file, --map, --data-dir, --grace, --serve and --probe-interval\n"
    "passed on (not --line-log). On a terminal standard error shows one\n"
    "progress line per station, redrawn in place; the stations' transcript\n"
    "lines go to standard output, each after its port ('COM2: order.dat'),\n"
    "and on a pipe only those are written. With\n"
    "--events the stations' events go to standard output, each with a \"port\"\n"
    "field. A station is given only the image of the command line, with its\n"
    "SHA-256 as it was when the command began; without --file it refuses\n"
    "firmware (--no-file), never taking the window's stored path. A signal is\n"
    "passed on to every station, and each stops as one run does. At the end a\n"
    "table on standard error gives each station's port, device, procedure,\n"
    "file, bytes, seconds, the image's short SHA-256 and size, and outcome.\n"
    "The exit status is\n"
    "0 when every station succeeded; the stations' own status when they all\n"
    "ended with the same one (3: no port opened, 4: no handheld answered);\n"
    "otherwise 1, and the table says which failed; 128 + the signal's number\n"
    "when interrupted.\n"
    "\n"
    "Serving: with --serve a station does not end after its exchange. It waits\n"
    "for the next handheld by probing the port as Start does, once every\n"
    "--probe-interval, and runs the exchange the handheld chooses when one\n"
    "answers; a probe that finds no handheld (or a port that no longer opens)\n"
    "is neither shown nor recorded. CAUTION: a probe is a lone carriage return.\n"
    "A handheld that sits on the line but is not in its transfer screen may\n"
    "take it as a press of its Enter key, once every interval. Serve only\n"
    "where handhelds are put on the line ready to transfer. A port that cannot\n"
    "be opened at the first probe ends the station as one run does. Serving\n"
    "ends with a signal; the summary then counts each exchange once by its\n"
    "outcome (done, failed, interrupted when the signal cut it short), and the\n"
    "exit status is 128 + the signal's number. One port on a terminal shows\n"
    "'waiting for a handheld (n done, m failed)' between exchanges. With\n"
    "--events a station writes a \"wait\" event when it starts and after each\n"
    "exchange's end, then start to end for each exchange. Once its image has\n"
    "changed a serving station refuses each firmware request (exit status 5 in\n"
    "that exchange's end event) and serves data exchanges, until started again.\n"
    "\n"
    "The station board (zorvan --stations) shows several stations in one\n"
    "window: a row each, with Start, Stop, Start all, serving on or off and the\n"
    "firmware image; it keeps its stations under their own key in the settings.\n"
    "A station is given only the image in the board's box (none when it is\n"
    "empty: firmware is then refused at once), with the SHA-256 taken when it\n"
    "was chosen, shown short beside it; an image changed since is refused.\n"
    "Closing the board, or SIGINT, SIGTERM or SIGHUP to it, stops every station\n"
    "as Stop does, waits up to 5 s, ends those still running hard and ends\n"
    "the program; running exchanges are recorded as interrupted.\n"
    "Follow cradles gives a row to every cradle and to each one plugged in\n"
    "later; an unplugged cradle's row greys and serves again when it is back.\n"
    "The counts are today's, from the run database.\n"
    "\n"
    "Exit status:\n"
    "  0    the transfer succeeded\n"
    "  1    the transfer failed (the transcript's last line says why)\n"
    "  2    bad usage (a port name such as COM10 that no machine has included)\n"
    "  3    the port could not be opened or set up, or its device went away\n"
    "       during the exchange (unplugged, or the far end hung up)\n"
    "  4    the handheld did not answer\n"
    "  5    the --file image or its symbol map (.nm) does not exist or cannot\n"
    "       be read, or the --line-log file cannot be written (all checked\n"
    "       before the port is opened); or the image is no longer the one\n"
    "       chosen (its SHA-256 differs; nothing sent after the probe's answer)\n"
    "  130, 143, 129  interrupted by SIGINT, SIGTERM, SIGHUP\n"
    "\n"
    "Ports: COMn is the device that ~/.config/zorvan/dosdevices/comn links to\n"
    "($XDG_CONFIG_HOME/zorvan/... when that variable is set), otherwise\n"
    "/dev/ttyS<n-1>. For example, to put a USB adapter on COM1:\n";

// Commands to type, the same in every language.
const char kMapExample[] =
    "  mkdir -p ~/.config/zorvan/dosdevices\n"
    "  ln -s /dev/ttyUSB0 ~/.config/zorvan/dosdevices/com1\n";
// Kept apart from the command below it because this sentence goes through ShownHelp and the
// command must not.
const char kNetworkLead[] = "A COMn may stand for a network port: the link's target is the URL\n";
// ln -s stores its target as plain text without checking that it exists, which is why a URL can
// stand there. -f replaces a com3 link that is already present, and -n keeps ln from following
// that link when it leads to a directory.
const char kNetworkExample[] =
    "  ln -sfn rfc2217://cradle-3:4001 ~/.config/zorvan/dosdevices/com3\n";

// After the examples.
const char kHelpPorts[] =
    "rfc2217:// sets the server's line to 115200 8N1 and checks its replies;\n"
    "socket:// carries bytes only (the server's own line settings apply).\n"
    "--list-ports shows what COM1 to COM9 stand for and whether they open, and\n"
    "the serial devices that no COM port stands for, with the command that maps\n"
    "each.\n"
    "Settings live in ~/.config/zorvan/registry.reg.\n"
    "\n"
    "Language: the window, the transcript and the messages are in Chinese when\n"
    "the locale is Chinese (the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG\n"
    "that is set starts with zh), otherwise in English. A text value\n"
    "\"LANGUAGE\" in the settings (zh or en) overrides the locale, and --lang\n"
    "zh|en overrides both. --lang alone opens the window. Nothing that goes\n"
    "over the line depends on the language; the events' outcome values and\n"
    "the exit status do not either.\n"
    "\n"
    "Data files ('#' and '%') live in the folder that holds the zorvan program\n"
    "when that is a folder of your own. An installed program (in a folder you\n"
    "cannot write, or under /usr, /opt, /bin or /sbin) uses ~/.local/share/zorvan\n"
    "($XDG_DATA_HOME/zorvan when that variable is set), made at start. A text\n"
    "value \"DATADIR\" in the settings names another folder; --data-dir overrides\n"
    "both for one run. --data-dir-path prints the folder in use and exits.\n";

// The list's columns: an option's entry starts in this column, and so do
// the entry's further lines; at least this many spaces follow the name.
constexpr size_t kEntryColumn = 15;
// Keeps a long option apart from its entry when the name and value already reach the entry column.
constexpr size_t kLeastGap = 2;
// Counts toward the entry column: of the 15 columns, 2 go to this indent and at least 2 to the
// gap, so 11 are left for names and value. "--port PORT" fills them exactly.
const char kListIndent[] = "  ";

// The help's text in the run's language, line by line, each line's
// indentation kept: an entry is the line without it.
std::string ShownHelp(const std::string& text) {
  // Each line is handed to ShownText by itself, without its leading blanks. Rewording a line, or
  // moving a word from one line to the next, therefore changes the string that is looked up, and
  // the entries for the other language have to follow. Changing only the indentation does not.
  std::string shown;
  // An empty text skips the loop and gives an empty result. A text that ends in a newline stops
  // here as well, since start then equals the size, so no extra blank line appears at the end.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack a newline, as an option's entry can; it then runs to the end of the
    // text.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t indent = line.find_first_not_of(' ');
    // A line that is empty or all blanks has no first character to look for and is copied
    // unchanged. The test is also needed for safety, since substr with npos as its position throws
    // std::out_of_range.
    shown += indent == std::string::npos ? line
                                         : line.substr(0, indent) + ShownText(line.substr(indent));
    // The newline is put back only where the text had one, so the result has as many line ends as
    // the input. OptionList relies on this when it adds its own newline after an entry.
    if (end < text.size()) shown += '\n';
    // Steps over the newline. After a last line without one, start becomes size + 1, which still
    // ends the loop.
    start = end + 1;
  }
  return shown;
}

// The synopsis under its label, as shown.
std::string Synopsis() {
  // The label is the one part of the synopsis put into the run's language, so its width is known
  // only here. The blank is added first so that the indent covers it too.
  const std::string label = ShownText(kUsageLabel) + " ";
  // Measured in columns, not bytes: a Chinese character takes three bytes in UTF-8 but two columns
  // on a terminal, so label.size() would push the later lines too far right. With the label left
  // as "Usage:" the indent is 7.
  const std::string indent(TextColumns(label), ' ');
  const std::string synopsis = kSynopsis;
  std::string text = label;
  // end gets its value in the loop's condition before anything reads it. When no newline is left
  // the loop stops.
  for (size_t start = 0, end; (end = synopsis.find('\n', start)) != std::string::npos;
       start = end + 1) {
    // The first line already stands behind the label; each later line needs blanks in its place.
    if (start > 0) text += indent;
    // The + 1 takes the newline along, so each line arrives complete.
    text += synopsis.substr(start, end + 1 - start);
  }
  return text;
}

// A list of options from the option table: those with an entry there.
std::string OptionList(const char* OptionInfo::*entryOf) {
  // entryOf is a pointer to a member of OptionInfo and picks which description is read, so one
  // function makes both the --start list and the --history list. An option that has both
  // descriptions shows up in both lists, in the table's order.
  std::string list;
  for (const OptionInfo& option : OptionTable()) {
    // A null description means the option does not belong in this list.
    if (option.*entryOf == nullptr) continue;
    std::string head = kListIndent + std::string(option.name);
    // shortName and value may be null, and building a std::string from a null pointer is
    // undefined, hence the tests.
    if (option.shortName != nullptr) head += ", " + std::string(option.shortName);
    if (option.value != nullptr) head += " " + std::string(option.value);
    // Pads the head to the entry column. "  --port PORT" has 13 characters and gets 2 blanks, so
    // its entry starts after 15. "  --data-dir DIR" has 16, so it gets the least gap and its entry
    // starts after 18. The comparison must come before the subtraction: both are unsigned, and 15
    // - 16 would wrap to a huge count. The length is taken in bytes, which equals columns as long
    // as names and values are plain ASCII.
    head += std::string(
        head.size() + kLeastGap > kEntryColumn ? kLeastGap : kEntryColumn - head.size(), ' ');
    std::string entry = ShownHelp(option.*entryOf);
    // Moves an entry's further lines to the entry column, even when a long head has pushed the
    // first line beyond it. The search goes on from behind the newline just handled, through the
    // inserted blanks, so no newline is met twice. An entry should not end in a newline itself, or
    // a line of 15 blanks would follow it.
    for (size_t nl = entry.find('\n'); nl != std::string::npos; nl = entry.find('\n', nl + 1)) {
      entry.insert(nl + 1, kEntryColumn, ' ');
    }
    // The entry brings no newline for its last line, so it is added here.
    list += head + entry + "\n";
  }
  return list;
}

// Cradles, the line PC's check, and the ports they name.
const char kHelpCradles[] =
    "\n"
    "Cradles: a cradle is the USB socket a serial adapter is plugged into, an\n"
    "entry of /dev/serial/by-path ($ZORVAN_CRADLE_DIR names another folder).\n"
    "Its label names it everywhere a port is named: usb-1.2.3 is root port 1,\n"
    "hub port 2, hub port 3; -if2 and -port1 follow for a second interface or\n"
    "port of one adapter; a socket on another USB controller than the PC's\n"
    "first carries that controller (usb-03:00.0-1.2.3). --port usb-1.2.3 opens\n"
    "the adapter in that socket, whichever tty it became. --list-ports lists\n"
    "the cradles with their label, device, by-id name, driver and the COM port\n"
    "that maps to them.\n"
    "--start --serve --cradles serves every cradle there and each one plugged\n"
    "in later, until a signal; an unplugged cradle's station says so and\n"
    "serves again when the same label comes back. With --events the command\n"
    "adds a \"cradle\" event each time one is plugged in or unplugged; the\n"
    "events, the history and the tables name the cradle of each exchange.\n"
    "\n"
    "--doctor checks this PC and each cradle or port (those of --port, else\n"
    "every cradle and every mapped COM port): the device is there, this user\n"
    "may open it, no other program holds it (and which one does), ModemManager\n"
    "and brltty leave it alone, its latency timer and low latency. It prints\n"
    "one line per finding with the command that fixes it and exits 0 when\n"
    "there is nothing to fix, 1 otherwise.\n";

}  // namespace

std::string HelpText() {
  // The order matters because the pieces run into each other: kHelpHead and kHelpMiddle end in a
  // colon that their option lists complete, kHelpTail ends by announcing the command in
  // kMapExample, and kNetworkLead introduces kNetworkExample. The two commands skip ShownHelp so
  // that they can be typed as shown in any language. Pieces that open a new section begin with
  // their own blank line; nothing is put between them here.
  return Synopsis() + ShownHelp(kHelpHead) + OptionList(&OptionInfo::entry) +
         ShownHelp(kHelpMiddle) + OptionList(&OptionInfo::historyEntry) + ShownHelp(kHelpTail) +
         kMapExample + ShownHelp(kNetworkLead) + kNetworkExample + ShownHelp(kHelpPorts) +
         ShownHelp(kHelpCradles);
}

// Returns the status instead of exiting, so a caller can report the error and pass the status on
// in one statement. Both lines go to standard error, which keeps the complaint out of output that
// is piped to another program.
int Usage(const std::string& complaint) {
  PrintNamed(stderr, complaint);
  PrintShown(stderr, kTryHelp);
  // The list of exit statuses in kHelpTail is typed text that gives this one as 2, so a change to
  // the constant has to be made there as well.
  return kExitUsage;
}

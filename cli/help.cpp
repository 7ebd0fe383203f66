#include "cli/help.h"

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "exchange/exit_status.h"
#include "platform/codepage.h"

namespace {

// Before the list of --start's options.
const char kHelpHead[] =
    "Usage: zorvan [--start [--port PORT] [--file PATH [--map PATH] [--image-sha256 HEX] |\n"
    "               --no-file] [--data-dir DIR] [--grace MS] [--quiet] [--events]\n"
    "               [--line-log FILE] [--serve [--probe-interval MS]]]\n"
    "       zorvan [--data-dir DIR] --data-dir-path | --list-ports | --history |\n"
    "       --version | --help | -h\n"
    "       zorvan [--lang zh|en] [--stations]\n"
    "\n"
    "Moves files between this computer and a handheld terminal over a serial\n"
    "line (115200 bit/s, 8 data bits, no parity, 1 stop bit). The handheld\n"
    "chooses what happens: firmware into its flash ('$'), a data file to it\n"
    "('#') or a data file from it ('%').\n"
    "\n"
    "Without options the window opens. With --start one exchange runs without a\n"
    "window, exactly as pressing Start would:\n";

// After it.
const char kHelpTail[] =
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
    "History: every exchange, in the window or not, appends one line to\n"
    "$XDG_STATE_HOME/zorvan/history.log (~/.local/state/zorvan/history.log),\n"
    "tab-separated: local time, port, device, procedure, file, bytes, seconds,\n"
    "the image's SHA-256 and size, outcome. At 1 MiB it moves to history.log.1.\n"
    "--history prints both.\n"
    "\n"
    "Ports: COMn is the device that ~/.config/zorvan/dosdevices/comn links to\n"
    "($XDG_CONFIG_HOME/zorvan/... when that variable is set), otherwise\n"
    "/dev/ttyS<n-1>. For example, to put a USB adapter on COM1:\n"
    "  mkdir -p ~/.config/zorvan/dosdevices\n"
    "  ln -s /dev/ttyUSB0 ~/.config/zorvan/dosdevices/com1\n"
    "A COMn may stand for a network port: the link's target is the URL\n"
    "  ln -sfn rfc2217://cradle-3:4001 ~/.config/zorvan/dosdevices/com3\n"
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
constexpr size_t kLeastGap = 2;
const char kListIndent[] = "  ";

// The list of --start's options, from the option table.
std::string OptionList() {
  std::string list;
  for (const OptionInfo& option : OptionTable()) {
    if (option.entry == nullptr) continue;
    std::string head = kListIndent + std::string(option.name);
    if (option.shortName != nullptr) head += ", " + std::string(option.shortName);
    if (option.value != nullptr) head += " " + std::string(option.value);
    head += std::string(
        head.size() + kLeastGap > kEntryColumn ? kLeastGap : kEntryColumn - head.size(), ' ');
    std::string entry = option.entry;
    for (size_t nl = entry.find('\n'); nl != std::string::npos; nl = entry.find('\n', nl + 1)) {
      entry.insert(nl + 1, kEntryColumn, ' ');
    }
    list += head + entry + "\n";
  }
  return list;
}

}  // namespace

std::string HelpText() { return GbkToUtf8(kHelpHead + OptionList() + kHelpTail); }

int Usage(const std::string& complaint) {
  std::fprintf(stderr, "zorvan: %s\n%s", complaint.c_str(), HelpText().c_str());
  return kExitUsage;
}

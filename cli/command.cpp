/*
 * Picks one action for a parsed command line and returns its exit status. The questions are asked
 * in a fixed order and the first that applies wins, so bad usage comes before the help, and the
 * help before the rest. One exchange, several stations or the cradles run only after the image
 * check has passed.
 */
#include "cli/command.h"

#include <cstdio>

#include "app/datadir.h"
#include "cli/cradle_follow.h"
#include "cli/data_dir_path.h"
#include "cli/doctor.h"
#include "cli/help.h"
#include "cli/history_view.h"
#include "cli/port_list.h"
#include "cli/preflight.h"
#include "cli/run.h"
#include "cli/shown_line.h"
#include "cli/stations.h"
#include "exchange/exit_status.h"
#include "platform/registry.h"
#include "zorvan_version.h"

int RunCommand(int argc, char** argv, const CommandLine& line) {
  RegistrySetReadOnly(true);
  if (!line.usageError.empty()) return Usage(line.usageError);
  // Set before the help and the port list, which both end with a line on the current data folder.
  if (line.dataDir) SetDataDirOverride(*line.dataDir);
  if (line.help) {
    std::printf("%s\n", HelpText().c_str());
    PrintShown(stdout, DataDirLine(CurrentDataDir()));
    return kExitSuccess;
  }
  if (line.version) {
    std::puts("zorvan " ZORVAN_VERSION);
    return kExitSuccess;
  }
  if (line.listPorts && !line.start) {
    ListPorts(stdout);
    PrintShown(stdout, DataDirLine(CurrentDataDir()));
    return kExitSuccess;
  }
  if (line.dataDirPath && !line.start) return PrintDataDir();
  if (line.doctor && !line.start) return RunDoctor(line.ports);
  if (line.history) return RunHistory(line);
  if (!line.start) return Usage("nothing to do");
  std::optional<ChosenImage> image;
  if (!CheckImage(line, &image)) return kExitUnreadable;
  if (line.cradles) return RunCradles(line, image);
  if (line.ports.size() > 1) return RunStations(line, image);
  return RunExchange(argc, argv, line, image);
}

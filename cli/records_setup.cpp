#include "cli/records_setup.h"

#include <algorithm>

#include "app/zorvanDlg.h"
#include "platform/codepage.h"
#include "platform/module.h"

const char kRecordToSetting[] = "RECORDTO";
const char kStationSetting[] = "STATION";
const char kRecordDaysSetting[] = "RECORDDAYS";

namespace {

// A longer retention than this many days (a century) is kept as this.
constexpr DWORD kMaxRetentionDays = 36500;

}  // namespace

RecordsConfig RecordsConfigFor(const CommandLine& line) {
  RecordsConfig config;
  config.databasePath = RunDatabase::DefaultPath();
  const std::string station = GbkToUtf8(ReadTextSetting(kStationSetting));
  config.host = station.empty() ? HostName() : station;
  config.user = UserName();
  // --record-to was checked with the rest of the command line.
  if (line.recordTo) {
    config.serverUri = *line.recordTo;
  } else {
    config.serverUri = GbkToUtf8(ReadTextSetting(kRecordToSetting));
    std::string why;
    if (!config.serverUri.empty() && !CheckServerUri(config.serverUri, &why)) {
      config.serverProblem = std::string("the ") + kRecordToSetting + " setting: " + why;
    }
  }
  DWORD days = 0;
  if (ReadDwordSetting(kRecordDaysSetting, &days)) {
    config.retentionDays = static_cast<int>(std::min<DWORD>(days, kMaxRetentionDays));
  }
  config.sendAfterWrite = line.frontEnd == FrontEnd::kWindow;
  return config;
}

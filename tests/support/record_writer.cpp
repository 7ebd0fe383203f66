// record-writer: one station's writes to the run database, for the test
// of many at once. It waits until the descriptor it is given reaches its end
// (the test closes the other end when every writer is ready), then, as
// many times as asked, opens the database, stores one record and closes it,
// as a station process does for each exchange. It writes the longest of
// those to FILE, in ms, and exits 0 when every record was stored.
//
//   record-writer DATABASE WRITER RECORDS START_FD FILE
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/run_id.h"
#include "records/run_database.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: record-writer DATABASE WRITER RECORDS START_FD FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string writer = argv[2];
  const int records = std::atoi(argv[3]);
  const int start = std::atoi(argv[4]);
  char byte;
  while (::read(start, &byte, 1) > 0) {
  }
  double longestMs = 0;
  for (int i = 0; i < records; ++i) {
    const auto began = std::chrono::steady_clock::now();
    RunRecord r;
    r.runId = NewUuid();
    r.startedMs = r.endedMs = WallClockMs();
    r.startedAt = r.endedAt = IsoLocalTime(r.startedMs);
    r.port = "COM" + writer;
    r.outcome = "succeeded";
    r.text = "writer " + writer + " record " + std::to_string(i);
    RunDatabase db;
    std::string error;
    if (!db.Open(path, "host", "user", &error) || !db.Insert(r, &error)) {
      std::fprintf(stderr, "record-writer %s: %s\n", writer.c_str(), error.c_str());
      return 1;
    }
    db.Close();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (ms > longestMs) longestMs = ms;
  }
  if (std::FILE* out = std::fopen(argv[5], "w")) {
    std::fprintf(out, "%.3f\n", longestMs);
    std::fclose(out);
  }
  return 0;
}

// The line's record: one PostgreSQL server that every PC of a line sends
// its records to, over libpq. The run database is the outbox
// (run_database.h): the oldest waiting rows go first, in batches, each
// batch one transaction of inserts that skip a run id the server has
// already (so a row sent twice is stored once), and a batch is marked sent
// only after the server has committed it. What has not gone waits for the
// next send.
//
// Promises:
// - Sending is bounded by the caller's SendBounds: the connection (name
//   resolution, TCP, TLS, authentication) and every round trip run on
//   libpq's non-blocking calls with this program's own clock, so a server
//   that accepts the connection and never answers costs the bound and no
//   more. A signal noted meanwhile (platform/interrupt.h) ends the send at
//   once.
// - A password never comes from the URI: a URI that carries one is refused
//   (CheckServerUri), and libpq takes it from its own password file
//   (PGPASSFILE, else ~/.pgpass) only, not from PGPASSWORD. Texts shown
//   name the server by ServerLabel, never by the URI.
// - The table (exchanges, keyed by run_id) and its version table are made
//   when missing and moved up with the local schema (schema.h), by one PC
//   at a time.
// - TLS as the URI's sslmode asks (libpq's default, prefer, takes it when
//   the server offers it).
#pragma once

#include <string>

#include "records/run_database.h"

// Bounds of one send, ms: of all of it (0: none) and of each step (the
// connection, each round trip).
struct SendBounds {
  int totalMs;
  int stepMs;
};
// After an exchange and on the board's timer: never more than 2 s.
constexpr SendBounds kSendAfterExchange = {2000, 2000};
// zorvan --history --push: as long as records wait, each step up to 10 s.
constexpr SendBounds kSendWhenAsked = {0, 10000};

// Rows one insert statement carries.
constexpr int kSendBatchRows = 200;

// What a send came to.
struct SendResult {
  long long sent = 0;     // rows the server committed in this send
  long long waiting = 0;  // rows that still wait
  std::string error;      // why it stopped before nothing waited; "" when it did not
};

// True when uri is a libpq connection URI (postgresql://... or
// postgres://...) without a password. Otherwise false with *why, which
// never repeats the URI.
bool CheckServerUri(const std::string& uri, std::string* why);

// The server as texts may name it: "USER@HOST:PORT/DATABASE", the parts
// the URI gives (never its password, never its query).
std::string ServerLabel(const std::string& uri);

// Sends the rows of db that wait to the server at uri (checked), within
// bounds.
SendResult SendWaiting(RunDatabase& db, const std::string& uri, const SendBounds& bounds);

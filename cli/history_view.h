// `zorvan --history`: the history of exchanges (exchange/history.h) as it
// is kept, oldest first.
#pragma once

// Prints the records on standard output: 0; 1 with the reason on standard
// error when they cannot be read. No records yet is said on standard error.
int PrintHistory();

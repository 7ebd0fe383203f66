// `zorvan --data-dir-path`: the folder of the data files ('#' and '%'
// exchanges, app/datadir.h), made when it is the per-user one.
#pragma once

// Prints the folder on standard output: 0; or, when there is none to use
// (it cannot be named, is missing, is no folder, or this user cannot read
// and write it), why on standard error: 1.
int PrintDataDir();

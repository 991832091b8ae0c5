// The commands of exambank. Each takes its own arguments (argv[0] is the command's name) and
// returns the exit status: 0 when all went well, 1 when the input has errors (nothing was then
// written), 2 for a usage error or a file that cannot be read or written.
#pragma once

int checkcommand(int argc, char *argv[]);
int fixcommand(int argc, char *argv[]);
int initcommand(int argc, char *argv[]);
int importcommand(int argc, char *argv[]);
int exportcommand(int argc, char *argv[]);
int recordcommand(int argc, char *argv[]);
int reportcommand(int argc, char *argv[]);

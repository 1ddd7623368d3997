// The log: "quorin.log" plus the debugger output, one formatted line at a time.
#pragma once

#include <cstdarg>
#include <string>

extern int LogEnabled;    // lines are dropped while 0
extern int LogFirstWrite; // the first line of a run recreates the file

int Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends CR LF to the line in place: the buffer needs two spare bytes.
void Log_WriteLine(char* line);
void Log_Enable(int flag);

// A printf-style text of any length, for lines built in pieces.
std::string Log_FormatV(const char* format, va_list args);

// The log file's full name for this run; empty when the lines reach only the
// debugger output.
std::string Log_FileName();

// Why the log file cannot be written: the reason of this run's failed write,
// else of a trial open (which leaves no file behind); empty when it can be.
std::string Log_WriteProblem();

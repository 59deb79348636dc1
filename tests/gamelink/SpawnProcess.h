#pragma once

#include <string>
#include <vector>

// Child processes for the tests, on Linux and on Windows alike. Descriptors are the C runtime's
// (pipes from makePipe); a child is named by its pid, which stays taken until reapProcess.

// Starts arguments[0] (searched in $PATH unless it holds a slash) with the given arguments.
// Each descriptor that is not -1 becomes the child's stdin, stdout or stderr; the others are
// inherited. Returns the child's pid, or -1 when it could not be started. On Windows the child
// gets a process group of its own, so that interruptProcess reaches it alone.
int spawnProcess(std::vector<std::string> arguments, int stdinFd, int stdoutFd, int stderrFd);

// A pipe whose ends no child inherits unless spawnProcess hands one over; false when none could
// be made.
bool makePipe(int fds[2]);
// Whether fd has something to read (or its writer has closed) within timeoutMs.
bool waitReadable(int fd, int timeoutMs);

// Ends the child at once: SIGKILL, TerminateProcess.
void killProcess(int pid);
// Asks the child to stop as a user at its terminal would: SIGINT, Ctrl+Break on Windows (a
// console sends Ctrl+C to every program on it; Ctrl+Break can be aimed at one group).
void interruptProcess(int pid);
// Whether interruptProcess can reach a child: on Windows only a program with a console can send
// its children Ctrl+Break, and Wine gives none to a program whose output is a pipe.
bool canInterrupt();
// Waits until the child has ended or timeoutMs passed, without collecting it; whether it ended.
bool awaitProcess(int pid, int timeoutMs);
// Whether the child still runs; a child that ended stays uncollected.
bool processRunning(int pid);
// Waits for the child and collects it: its exit status, -1 when a signal ended it.
int reapProcess(int pid);

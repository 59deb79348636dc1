#pragma once

#include <string>
#include <vector>

// Starts arguments[0] (searched in $PATH unless it holds a slash) with the given arguments.
// Each descriptor that is not -1 becomes the child's stdin, stdout or stderr; the others are
// inherited. Returns the child's pid, or -1 when it could not be forked.
int spawnProcess(std::vector<std::string> arguments, int stdinFd, int stdoutFd, int stderrFd);

#pragma once

#include <string>

// Temporary files and folders are named PREFIX + "<host>-<pid>-<random>", so that what a
// killed process left (SIGKILL, a crash) can be told from what a running one is using,
// also in a folder that several machines share.

// The pattern for mkstemp or mkdtemp: PREFIX + "<host>-<pid>-XXXXXX".
std::string tempNamePattern(const std::string& prefix);

// Removes the entries of `folder` (folders with what they hold) named by tempNamePattern(prefix)
// whose host is this one, whose process is gone (kill(pid, 0) gives ESRCH) and which were
// last changed more than a minute ago. Anything else is left, whatever its name says.
void removeStaleTemps(const std::string& folder, const std::string& prefix);

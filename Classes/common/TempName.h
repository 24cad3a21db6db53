#pragma once

#include <string>

// Temporary files and folders are named PREFIX + "<host>-<pid>-<random>", so that what a
// killed process left (SIGKILL, a crash) can be told from what a running one is using,
// also in a folder that several machines share.

// The pattern for mkstemp or mkdtemp: PREFIX + "<host>-<pid>-XXXXXX".
std::string tempNamePattern(const std::string& prefix);
// A fresh name of that form with six random letters and digits, for a file the caller creates
// itself (exclusively: the name is not reserved).
std::string randomTempName(const std::string& prefix);

// Removes the entries of `folder` (folders with what they hold) named by tempNamePattern(prefix)
// whose host is this one, whose process is gone (kill(pid, 0) gives ESRCH) and which were
// last changed more than a minute ago. Anything else is left, whatever its name says.
void removeStaleTemps(const std::string& folder, const std::string& prefix);
// The same for pending copies named after the file they become: NAME + MARKER + "<host>-<pid>-<random>"
// with any NAME (".000042.png" + ".part-" + ...); the first MARKER in an entry's name ends its NAME.
void removeStaleMarkedTemps(const std::string& folder, const std::string& marker);

#pragma once

#include <string>

// Where the player finds the file (or folder) an item's source names: an absolute
// path is taken as it is; a relative one is looked for in the folder of the
// document first, then in the working directory. Returns the path that exists,
// or "" when it exists nowhere. An empty documentPath (a document given as text)
// leaves only the working directory. Any thread.
std::string resolveSourcePath(const std::string& documentPath, const std::string& source);

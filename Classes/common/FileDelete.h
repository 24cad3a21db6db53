#pragma once

#include <string>

// Removes files by a substring of their path under a directory tree; used to
// empty the screenshot directory before a new scenario.
class FileDelete {
public:
    static bool isDir(const std::string& path);
    static bool isFile(const std::string& path);
    static bool isSpecialDir(const std::string& name);
    static void getFullPath(const std::string& dir, const std::string& name, std::string& out);
    // Deletes every regular file under `path` whose path contains `suffix` ("." matches all),
    // then removes sub-directories left empty. Symbolic links are left alone.
    static void delSpecSuffixFiles(const std::string& suffix, const std::string& path);
    static void delAllFiles(const std::string& path);
    // Deletes every regular file under the directory `dir` (sub-directories included) whose name ends
    // in `ending`, then removes sub-directories left empty. Links are never followed or deleted, nor are
    // devices, pipes or sockets; only the folder itself may be reached through a link.
    static void delFilesEndingWith(const std::string& ending, const std::string& dir);
};

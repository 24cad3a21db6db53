/*
 * Walks a directory tree depth first, deleting files whose path matches and then trying to remove
 * each entry visited.
 */
#include "FileDelete.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "TavoLog.h"

bool FileDelete::isDir(const std::string& path) {
    // lstat describes a link itself rather than its target, so links met in the walk are not
    // followed.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileDelete::isFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileDelete::isSpecialDir(const std::string& name) { return name == "." || name == ".."; }

// Plain concatenation, so dir must already end in a slash.
void FileDelete::getFullPath(const std::string& dir, const std::string& name, std::string& out) { out = dir + name; }

void FileDelete::delSpecSuffixFiles(const std::string& suffix, const std::string& path) {
    if (suffix.empty() || path.empty()) return;
    if (isFile(path)) {
        // The whole path is searched, so ".png" also matches "/a.png.d/x.txt".
        if (suffix == "." || path.find(suffix) != std::string::npos) {
            LOGD("delete file:%s", path.c_str());
            std::remove(path.c_str());
        }
        return;
    }
    if (!isDir(path)) return;
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (isSpecialDir(name)) continue;
        std::string full;
        getFullPath(path, name, full);
        delSpecSuffixFiles(suffix, isDir(full) ? full + "/" : full);
        // rmdir refuses files and non-empty directories, so only emptied ones go.
        rmdir(full.c_str());
    }
    closedir(dir);
}

void FileDelete::delAllFiles(const std::string& path) { delSpecSuffixFiles(".", path); }

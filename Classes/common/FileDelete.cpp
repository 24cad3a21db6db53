/*
 * Deletes files below a directory in two separate ways. One walk builds path strings, looks for a
 * substring anywhere in the full path and recurses through itself; the other holds open directory
 * descriptors and compares only the end of the file name. Both go depth first, so a directory is
 * emptied before its own removal is tried, and failed removals are passed over without a report.
 */
#include "FileDelete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "TavoLog.h"

bool FileDelete::isDir(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileDelete::isFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileDelete::isSpecialDir(const std::string& name) { return name == "." || name == ".."; }

// Plain concatenation, so dir must already end in a slash: "shots/" and "a.png" give
// "shots/a.png".
void FileDelete::getFullPath(const std::string& dir, const std::string& name, std::string& out) { out = dir + name; }

void FileDelete::delSpecSuffixFiles(const std::string& suffix, const std::string& path) {
    if (suffix.empty() || path.empty()) return;
    if (isFile(path)) {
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
        // Has no effect on a regular file or on a directory that still holds entries, so the
        // result goes unchecked.
        rmdir(full.c_str());
    }
    closedir(dir);
}

void FileDelete::delAllFiles(const std::string& path) { delSpecSuffixFiles(".", path); }

namespace {

bool nameEndsWith(const std::string& name, const std::string& ending) {
    // The size test comes first because the subtraction is unsigned: "a.png" against ".png"
    // compares from 5 - 4 = 1, while a shorter name would wrap.
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Works relative to the open directory, so a sub-directory swapped for a link while the walk runs
// is never followed out of the tree. Takes ownership of dirFd.
void delFilesEndingWithAt(int dirFd, const std::string& dirPath, const std::string& ending) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        // fdopendir takes over the descriptor only on success; after a failure it must be closed
        // here.
        close(dirFd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (FileDelete::isSpecialDir(name)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int subFd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFd < 0) continue;
            delFilesEndingWithAt(subFd, dirPath + name + "/", ending);
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);  // only succeeds when left empty
        } else if (S_ISREG(st.st_mode) && nameEndsWith(name, ending)) {
            LOGD("delete file:%s%s", dirPath.c_str(), name.c_str());
            unlinkat(dirfd(dir), name.c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace

void FileDelete::delFilesEndingWith(const std::string& ending, const std::string& dir) {
    if (ending.empty() || dir.empty()) return;
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    // The added slash only serves the logged path, since deletion goes through the descriptor.
    delFilesEndingWithAt(dirFd, dir.back() == '/' ? dir : dir + "/", ending);
}

/*
 * Finds the file behind a document's source name by probing the disk, and builds frame names
 * inside an animation folder.
 */
#include "model/SourcePath.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    // stat succeeds for folders too, so a found path may be a directory; callers that need a
    // regular file check that themselves.
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string resolveSourcePath(const std::string& documentPath, const std::string& source) {
    if (source.empty()) return "";
    if (source[0] == '/') return exists(source) ? source : "";
    const size_t slash = documentPath.rfind('/');
    if (slash != std::string::npos) {
        const std::string besideDocument = documentPath.substr(0, slash + 1) + source;
        if (exists(besideDocument)) return besideDocument;
    }
    return exists(source) ? source : "";
}

std::string animationFramePath(const std::string& folder, int number) {
    char name[24];
    std::snprintf(name, sizeof(name), "/%02d.png", number);
    return folder + name;
}

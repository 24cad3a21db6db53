#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/TempName.h"
#include "engine/render/Image.h"
#include "render/FrameSinks.h"

namespace {

bool saveUprightPng(const FramePicture& picture, const std::string& path) {
    auto* image = new engine::Image();
    const bool ok = image->initWithRawData(picture.rgba(), size_t(picture.width()) * picture.height() * 4,
                                           picture.width(), picture.height(), 8) &&
                    image->saveToFile(path, true);
    image->release();
    return ok;
}

std::string inFolder(const std::string& dir, const char* name) {
    return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
}

std::string frameFileName(const std::string& dir, long long frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "%06lld.png", frame);
    return inFolder(dir, name);
}

// Ends the final name in a pending frame's name; "<host>-<pid>-<random>" follows, so that the
// frames a killed render left can be found and removed by the next one.
const char* const kPendingMarker = ".png.part-";

// Where a frame is written until the render has succeeded: beside its final name, hidden,
// so a frame of an earlier render under that name stays until it is replaced whole.
std::string pendingFrameName(const std::string& dir, long long frame, const std::string& tag) {
    char name[32];
    std::snprintf(name, sizeof(name), ".%06lld", frame);
    return inFolder(dir, name) + kPendingMarker + tag;
}

class PngFramesSink : public FrameSink {
public:
    explicit PngFramesSink(const std::string& dir) : m_dir(dir) {}

    bool open(const FrameFormat&, std::string& error) override {
        std::error_code failure;
        // The folders made here go again when the render fails, deepest first.
        std::filesystem::path missing = std::filesystem::absolute(m_dir, failure).lexically_normal();
        if (missing.filename().empty()) missing = missing.parent_path();  // "frames/"
        for (; !failure && missing.has_relative_path() && !std::filesystem::exists(missing, failure);
             missing = missing.parent_path()) {
            m_foldersMade.push_back(missing);
        }
        std::filesystem::create_directories(m_dir, failure);
        if (!failure) removeStaleMarkedTemps(m_dir, kPendingMarker);
        // A probe under a name of its own (the folder may hold frames of an earlier render), whose
        // "<host>-<pid>-<random>" part then names every pending frame of this render.
        std::string probePath = inFolder(m_dir, ".000000") + tempNamePattern(kPendingMarker);
        const int probe = failure ? -1 : ::mkstemp(probePath.data());
        if (probe < 0) {
            error = "cannot write frames into " + m_dir;
            return false;
        }
        ::close(probe);
        std::remove(probePath.c_str());
        m_tag = probePath.substr(probePath.rfind(kPendingMarker) + std::strlen(kPendingMarker));
        return true;
    }

    bool writeVideo(FramePicture& picture, std::string& error) override {
        m_framesWritten.push_back(picture.frame);
        errno = 0;
        if (saveUprightPng(picture, pendingFrameName(m_dir, picture.frame, m_tag))) return true;
        error = cannotWrite(frameFileName(m_dir, picture.frame));
        return false;
    }

    bool finish(bool failed, std::string& error) override {
        bool renamed = true;
        while (!failed && renamed && !m_framesWritten.empty()) {
            const long long frame = m_framesWritten.back();
            const std::string path = frameFileName(m_dir, frame);
            renamed = std::rename(pendingFrameName(m_dir, frame, m_tag).c_str(), path.c_str()) == 0;
            if (renamed) m_framesWritten.pop_back();
            else error = "cannot write " + path + ": " + std::strerror(errno);
        }
        if (failed || !renamed) removeWritten();
        return renamed;
    }

private:
    void removeWritten() {
        for (const long long frame : m_framesWritten) std::remove(pendingFrameName(m_dir, frame, m_tag).c_str());
        m_framesWritten.clear();
        // Only folders left empty: anything another program put there meanwhile stays.
        std::error_code ignored;
        for (const std::filesystem::path& folder : m_foldersMade) std::filesystem::remove(folder, ignored);
    }

    std::string m_dir;
    std::string m_tag;  // "<host>-<pid>-<random>" of this render's pending frames
    std::vector<long long> m_framesWritten;  // under their pending names until finish
    std::vector<std::filesystem::path> m_foldersMade;  // deepest first
};

class StillSink : public FrameSink {
public:
    StillSink(const std::string& path, const std::string& shownName) : m_path(path), m_shownName(shownName) {}

    bool open(const FrameFormat&, std::string&) override { return true; }

    bool writeVideo(FramePicture& picture, std::string& error) override {
        errno = 0;
        if (saveUprightPng(picture, m_path)) return true;
        error = cannotWrite(m_shownName);
        return false;
    }

    bool finish(bool, std::string&) override { return true; }

private:
    std::string m_path;
    std::string m_shownName;
};

}  // namespace

std::unique_ptr<FrameSink> makePngFramesSink(const std::string& dir) { return std::make_unique<PngFramesSink>(dir); }

std::unique_ptr<FrameSink> makeStillSink(const std::string& path, const std::string& shownName) {
    return std::make_unique<StillSink>(path, shownName);
}

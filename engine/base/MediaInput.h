#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/base/FfmpegPtr.h"

namespace engine {

// What opening one media file may cost: FFmpeg's probe reads at most this much of the
// file and looks at most this far into its streams before the file is given up.
constexpr long long kMediaProbeBytes = 5'000'000;
constexpr long long kMediaProbeMicros = 5'000'000;
// Bytes the whole open (format probe, headers, stream probe) may read: a demuxer that
// buffers while looking for its first frame (an MP3 of zeros) stops here.
constexpr long long kMediaOpenReadBytes = 64LL << 20;

// Closes the input and releases what openMediaInput attached to it (its reader, its file).
struct MediaInputDeleter {
    void operator()(AVFormatContext* context) const;
};
using MediaInputPtr = std::unique_ptr<AVFormatContext, MediaInputDeleter>;

// Opens a media file for demuxing and reads its stream information. A local path must name
// a regular file: it is opened without blocking (a FIFO or a device, whose reads may never
// end, is refused) and FFmpeg reads only that file, never another one it names. With
// `allowUrls`, a name with a scheme ("tcp://...") goes to FFmpeg's own protocols instead.
// The probe is bounded as above. Every read gives up when the process is interrupted
// (interruptFlag) or when `abort` is raised; `abort` may be null and otherwise must outlive
// the context. Null with the reason in *error ("not a regular file", FFmpeg's words).
MediaInputPtr openMediaInput(const std::string& path, const std::atomic<bool>* abort, std::string* error,
                             bool allowUrls = false);

}  // namespace engine

namespace engine {

// Whether the file holds a video stream whose first picture decodes (a clip that can show
// something); false with the reason in *error ("no video stream", FFmpeg's words).
bool firstVideoPictureDecodes(const std::string& path, std::string* error);

}  // namespace engine

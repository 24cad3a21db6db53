#pragma once

#include <memory>
#include <string>

#include "render/FrameSink.h"

// The film export's outputs. Paths are written as given: the caller chooses them
// (temporary names it renames on success) and removes them after a failure; the
// PNG frames put themselves in place only when the render succeeded.

// The MP4 film: H.264 + AAC (Mp4Writer), frames stamped with their kept index.
std::unique_ptr<FrameSink> makeMp4Sink(const std::string& path, int crf, const std::string& preset, int threads);
// A PNG per frame in `dir`, named by frame number ("000042.png"). They wait under
// hidden names and replace files of those names only when the render succeeded;
// after a failure they and the folders made for them go again.
std::unique_ptr<FrameSink> makePngFramesSink(const std::string& dir);
// The one frame kept, as a PNG.
std::unique_ptr<FrameSink> makeStillSink(const std::string& path);
// Every frame as I420, one after the other.
std::unique_ptr<FrameSink> makeYuvSink(const std::string& path);
// The sound as headerless 16-bit PCM.
std::unique_ptr<FrameSink> makePcmSink(const std::string& path);

#pragma once

#include <memory>
#include <string>

#include "render/FrameSink.h"

struct Mp4Settings;

// The film export's outputs. Paths are written as given: the caller chooses them
// (temporary names it renames on success) and removes them after a failure; the
// PNG frames put themselves in place only when the render succeeded.

// The film (Mp4Writer, as `settings` say: a film, its pictures alone or its sound
// alone). Frames are stamped with their kept index, each picture lasting until the next one
// encoded and the last one to the end of the span; a frame repeating the picture before is
// encoded only when the settings ask for every frame, or a second after the last one encoded.
// It takes the sound when the settings give it channels.
std::unique_ptr<FrameSink> makeMp4Sink(const std::string& path, const Mp4Settings& settings);
// A PNG per frame in `dir`, named by frame number ("000042.png"). They wait under
// hidden names and replace files of those names only when the render succeeded;
// after a failure they and the folders made for them go again.
std::unique_ptr<FrameSink> makePngFramesSink(const std::string& dir);
// The one frame kept, as a PNG. `shownName`: the file's name in messages.
std::unique_ptr<FrameSink> makeStillSink(const std::string& path, const std::string& shownName);
// Every frame as I420, one after the other.
std::unique_ptr<FrameSink> makeYuvSink(const std::string& path, const std::string& shownName);
// The sound as headerless 16-bit PCM.
std::unique_ptr<FrameSink> makePcmSink(const std::string& path, const std::string& shownName);

// "cannot write NAME: the system's reason" (errno's, when it has one).
std::string cannotWrite(const std::string& name);

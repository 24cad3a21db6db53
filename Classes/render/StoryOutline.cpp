#include "render/StoryOutline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "android/audio/Mixer.h"
#include "engine/text/FontLibrary.h"
#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"
#include "model/SourcePath.h"
#include "model/items/AnimateNode.h"
#include "render/WavTwins.h"

namespace {

// The export's words for a finding: a missing file is left out of the film.
std::string noteOf(const StoryFinding& finding) {
    if (finding.kind != FindingKind::MissingSource) return finding.text();
    const std::string what = finding.itemKind == "credits" ? "credits logo" : finding.where;
    return what + ": " + finding.subject + " not found (looked beside the story and in the working directory)";
}

// Every file the player reads for the story, found as it finds them.
std::vector<StoryInput> inputsOf(const ParsedStory& story, const std::string& storyPath) {
    std::vector<StoryInput> inputs{{"story", storyPath}};
    if (!story.result.accepted) return inputs;
    auto input = [&](const char* kind, const std::string& name) {
        const std::string path = resolveSourcePath(story.documentPath, name);
        if (!path.empty()) inputs.push_back({kind, path});
    };
    for (const StoryEntry& item : story.items) {
        if (item.sceneMarker) continue;
        if (item.kind == NodeKind::Animate) {
            for (int number = 0; number <= AnimateNode::kMaxFrames; ++number) {
                char frame[16];
                std::snprintf(frame, sizeof frame, "/%02d.png", number);
                input("animation frame", item.args.source + frame);
            }
        } else if (nodeKindOpensItsSource(item.kind)) {
            input(item.kind == NodeKind::Video ? "clip" : item.kind == NodeKind::Gif ? "GIF" : "picture", item.args.source);
        }
        if (item.kind == NodeKind::Tail && !item.params.logo.empty()) input("logo", item.params.logo);
    }
    for (const StoryEntry& track : story.tracks) input(track.kindName(), track.args.source);
    return inputs;
}

}  // namespace

bool acceptOutline(const StoryOutline& outline, bool allowPartial, RenderResult& result) {
    if (!outline.accepted) return result.fail("rejected " + outline.storyPath + ": " + outline.rejection);
    if (allowPartial) {
        result.warnings.insert(result.warnings.end(), outline.cuts.begin(), outline.cuts.end());
        return true;
    }
    if (outline.cuts.empty()) return true;
    std::string cuts;
    for (const std::string& cut : outline.cuts) cuts += (cuts.empty() ? "" : "; ") + cut;
    return result.fail(cuts + " (--allow-partial makes the film of what was read)");
}

std::vector<StoryInput> storyInputs(const ParsedStory& story, const std::string& storyPath) {
    return inputsOf(story, storyPath);
}

StoryOutline outlineStory(std::shared_ptr<const ParsedStory> story, const std::string& storyPath, bool noTitle,
                          bool noTail) {
    StoryOutline outline;
    outline.storyPath = storyPath;
    outline.story = story ? std::move(story) : ScenarioDataSource::readStory(storyPath, "", noTitle, noTail);
    const ParsedStory& parsed = *outline.story;
    outline.accepted = parsed.result.accepted;
    outline.rejection = parsed.result.rejection;
    for (const StoryFinding& finding : findStoryFindings(parsed))
        (finding.kind == FindingKind::ListCut ? outline.cuts : outline.notes).push_back(noteOf(finding));
    outline.durationMs = parsed.durationMs();
    auto resolved = [&](std::list<AudioFileMsg> list) {
        for (AudioFileMsg& entry : list) {
            const std::string path = resolveSourcePath(parsed.documentPath, entry.m_strPath);
            if (!path.empty()) entry.m_strPath = path;
        }
        return list;
    };
    outline.musics = resolved(parsed.musicList);
    outline.voices = resolved(parsed.voiceList);
    outline.effects = resolved(parsed.effectList);
    return outline;
}

std::vector<std::string> fontsOf(const StoryOutline& outline) {
    std::vector<std::string> fonts;
    if (!outline.story) return fonts;
    const bool hasText = std::any_of(outline.story->items.begin(), outline.story->items.end(), [](const StoryEntry& item) {
        return !item.sceneMarker &&
               (item.kind == NodeKind::Text || item.kind == NodeKind::TitleCard || item.kind == NodeKind::Tail);
    });
    if (!hasText) return fonts;
    for (const engine::FontFace* face : engine::FontLibrary::getInstance().fontOrder()) fonts.push_back(face->file());
    return fonts;
}

bool mergedTrack(const StoryOutline& outline, const std::string& twinDir, int cores, MergedTrack& track,
                 std::vector<std::string>& warnings, std::string& error) {
    const int workers = cores > 0 ? cores : int(std::max(1u, std::thread::hardware_concurrency()));
    MergeInputs inputs = makeWavTwins(outline.musics, outline.voices, outline.effects, twinDir,
                                      outline.durationMs + kTwinMarginMs, workers);
    if (!inputs.writeError.empty()) {
        error = inputs.writeError;
        return false;
    }
    // Files that exist nowhere (or are no regular files) are already among the outline's notes.
    for (const MergeInputs::Missing& missing : inputs.missing) {
        if (missing.found) warnings.push_back("sound left out: " + missing.source + ": " + missing.reason);
    }
    const std::string mergedPath = twinDir + "merged.pcm";
    const MergeResult merge = mergeAudios(inputs.musics, inputs.voices, inputs.effects, mergedPath,
                                         int(outline.durationMs), MergePace::Offline);
    // The merge may overshoot by up to a block, or write nothing when there is no
    // music and no voice: the film's track is cut or padded with silence to its length.
    track.m_samples = sampleAt(outline.durationMs * 1000);
    track.m_position = 0;
    track.m_file.reset();
    if (!merge.ok) {
        error = merge.reason;
        return false;
    }
    if (merge.outPath.empty()) return true;
    track.m_path = merge.outPath;
    track.m_file.reset(std::fopen(merge.outPath.c_str(), "rb"));
    struct stat info {};
    if (!track.m_file || ::fstat(fileno(track.m_file.get()), &info) != 0) {
        error = track.cannotRead(errno);
        return false;
    }
    track.m_fileSamples = info.st_size / long(sizeof(int16_t));
    return true;
}

std::string MergedTrack::cannotRead(int reason) const {
    return "cannot read " + m_path + ": " + std::strerror(reason ? reason : EIO);
}

bool MergedTrack::read(int16_t* out, size_t count, std::string& error) {
    const long long available = std::clamp(m_fileSamples - m_position, 0LL, (long long)count);
    if (available > 0) {
        errno = 0;
        if (std::fread(out, sizeof(int16_t), size_t(available), m_file.get()) != size_t(available)) {
            error = cannotRead(errno);
            return false;
        }
    }
    std::fill(out + available, out + count, int16_t(0));
    m_position += (long long)count;
    return true;
}

bool MergedTrack::skip(long long count, std::string& error) {
    m_position += count;
    if (!m_file || m_position >= m_fileSamples) return true;
    if (::fseeko(m_file.get(), off_t(m_position) * off_t(sizeof(int16_t)), SEEK_SET) == 0) return true;
    error = cannotRead(errno);
    return false;
}

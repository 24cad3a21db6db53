#include "render/StoryOutline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "android/audio/Mixer.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/platform/FileUtils.h"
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

namespace {

// The merge's grid: 10 240 ms is 441 of the mixer's 2048-byte blocks, so that the times of a
// span merged from there fall on the same blocks as in the whole film's merge.
constexpr long long kMergeGridMs = 10240;
// How long after its end a sound still counts as heard: the music's ramp after a voice takes
// just under a second (42 blocks), and a file's length may be a guess.
constexpr long long kQuietMs = 1000;
// One of the mixer's blocks (1024 samples), rounded up.
constexpr long long kBlockMs = 24;

long long gridDown(long long ms) { return ms / kMergeGridMs * kMergeGridMs; }

// The mixer's byte offset of a time (Mixer::rescaleAudioMillsecToLen).
long long mixBytesAt(long long ms) { return ms * 88200 / 1000; }

// The samples a file's twin holds (at most maxMs of sound), decoded to be counted; 0 for a file
// that can't be decoded, which the merge leaves out.
long long twinSamples(const std::string& path, long long maxMs) {
    const std::string found = engine::FileUtils::getInstance()->fullPathForFilename(path);
    if (!engine::FileUtils::isRegularFile(found)) return 0;
    const std::unique_ptr<engine::AudioDecoder> decoder = engine::AudioDecoder::open(found, kFilmSampleRate);
    long long frames = 0;
    if (decoder) decoder->readEach(maxMs, [&](const int16_t*, int read) {
        frames += read;
        return true;
    });
    return frames;
}

// A sound file's length as its container tells it (-1 when it doesn't); a file that can't be
// opened plays nothing.
long long guessedLengthMs(const std::string& path) {
    const std::string found = engine::FileUtils::getInstance()->fullPathForFilename(path);
    if (!engine::FileUtils::isRegularFile(found)) return 0;
    const std::unique_ptr<engine::AudioDecoder> decoder = engine::AudioDecoder::open(found, kFilmSampleRate);
    if (!decoder) return 0;
    return decoder->durationMs() > 0 ? decoder->durationMs() : -1;
}

// The music of the merge from startMs to endMs, as the whole film's music layer has it: each
// piece where the mixer puts it (at its start, or after the piece before when that one is still
// playing, which takes the lengths of the pieces before startMs), a piece playing at startMs cut
// there (skipping its first samples). False when pieces before startMs come after a later one.
bool spanMusic(const StoryOutline& outline, long long startMs, long long endMs, std::list<AudioFileMsg>& musics,
               std::vector<long long>& skips) {
    const long long startBytes = mixBytesAt(startMs);
    long long layerBytes = 0;  // the whole film's music layer, as far as the pieces before startMs go
    bool laterOne = false;
    for (const AudioFileMsg& music : outline.musics) {
        if (music.m_nStartTime >= startMs || startMs == 0) {
            laterOne = true;
            if (music.m_nStartTime < endMs || endMs == outline.durationMs) {
                musics.emplace_back(music.m_strPath, int(music.m_nStartTime - startMs), music.m_nDuration,
                                    music.m_eType);
                skips.push_back(0);
            }
            continue;
        }
        if (laterOne) return false;
        const long long samples = twinSamples(music.m_strPath, outline.durationMs + kTwinMarginMs);
        if (samples == 0) continue;  // left out of the mix
        layerBytes += std::max(mixBytesAt(music.m_nStartTime) - layerBytes, 0LL) / 2 * 2;
        const long long placed = layerBytes;
        layerBytes += samples * 2;
        if (layerBytes <= startBytes) continue;  // over before the span's merge starts
        musics.emplace_back(music.m_strPath, 0, music.m_nDuration, music.m_eType);
        skips.push_back(std::max(startBytes - placed, 0LL) / 2);
    }
    return true;
}

}  // namespace

long long mergeStartMs(const StoryOutline& outline, long long fromMs,
                       const std::function<long long(const std::string& path)>& guessLength) {
    std::map<std::string, long long> lengths;
    auto lengthMs = [&](const std::string& path) {
        const auto known = lengths.find(path);
        return known != lengths.end() ? known->second : lengths.emplace(path, guessLength(path)).first->second;
    };
    // An effect loops over its duration and up to a block more, from its start or, when the one
    // before in the list still plays then, from that one's end. Effects out of order: from 0.
    std::vector<long long> effectEnds;
    long long effectsEnd = 0;
    long long lastEffectStart = 0;
    for (const AudioFileMsg& effect : outline.effects) {
        if (effect.m_nStartTime < lastEffectStart) return 0;
        lastEffectStart = effect.m_nStartTime;
        effectsEnd = std::max<long long>(effect.m_nStartTime, effectsEnd) + std::max(effect.m_nDuration, 0) + kBlockMs;
        effectEnds.push_back(effectsEnd);
    }
    long long start = gridDown(fromMs);
    // Voices and effects are not cut: the merge starts before any heard there.
    for (bool moved = true; moved && start > 0;) {
        moved = false;
        auto heardAtStart = [&](const AudioFileMsg& entry, long long endMs) {
            if (entry.m_nStartTime >= start || (endMs >= 0 && endMs + kQuietMs <= start)) return;
            start = gridDown(entry.m_nStartTime);
            moved = true;
        };
        for (const AudioFileMsg& voice : outline.voices) {
            const long long length = lengthMs(voice.m_strPath);
            heardAtStart(voice, length < 0 ? -1 : voice.m_nStartTime + length);
        }
        size_t index = 0;
        for (const AudioFileMsg& effect : outline.effects) heardAtStart(effect, effectEnds[index++]);
    }
    return start;
}

bool mergedTrack(const StoryOutline& outline, const std::string& twinDir, int cores, const TrackSpan& span,
                 MergedTrack& track, std::vector<std::string>& warnings, std::string& error) {
    const long long durationMs = outline.durationMs;
    const long long toMs = span.toMs < 0 ? durationMs : std::min(span.toMs, durationMs);
    // A voice starts up to a block early: the span's merge goes on a second after it.
    const long long endMs = std::min(durationMs, toMs + kQuietMs);
    const long long startMs = span.fromMs > 0 ? mergeStartMs(outline, span.fromMs, guessedLengthMs) : 0;
    std::list<AudioFileMsg> musics, voices, effects;
    std::vector<long long> musicSkips;
    // Music out of the order of its starts: the whole film is merged.
    if (!spanMusic(outline, startMs, endMs, musics, musicSkips) && startMs > 0)
        return mergedTrack(outline, twinDir, cores, TrackSpan{0, span.toMs}, track, warnings, error);
    auto inSpan = [&](const std::list<AudioFileMsg>& entries, std::list<AudioFileMsg>& kept) {
        for (const AudioFileMsg& entry : entries) {
            if (endMs == durationMs && startMs == 0) kept.push_back(entry);
            else if (entry.m_nStartTime >= startMs && entry.m_nStartTime < endMs)
                kept.emplace_back(entry.m_strPath, int(entry.m_nStartTime - startMs), entry.m_nDuration, entry.m_eType);
        }
    };
    inSpan(outline.voices, voices);
    inSpan(outline.effects, effects);

    const int workers = cores > 0 ? cores : int(std::max(1u, std::thread::hardware_concurrency()));
    MergeInputs inputs =
        makeWavTwins(musics, voices, effects, twinDir, endMs - startMs + kTwinMarginMs, workers, musicSkips);
    if (!inputs.writeError.empty()) {
        error = inputs.writeError;
        return false;
    }
    // Files that exist nowhere (or are no regular files) are already among the outline's notes.
    for (const MergeInputs::Missing& missing : inputs.missing) {
        if (missing.found) warnings.push_back("sound left out: " + missing.source + ": " + missing.reason);
    }
    const std::string mergedPath = twinDir + "merged.pcm";
    MergeSpan mergeSpan;
    mergeSpan.startsInsideFilm = startMs > 0;
    if (startMs > 0 || endMs < durationMs) {
        for (const AudioFileMsg& voice : outline.voices) {
            if (voice.m_nStartTime >= endMs && voice.m_nStartTime < durationMs &&
                (mergeSpan.nextVoiceMs < 0 || voice.m_nStartTime - startMs < mergeSpan.nextVoiceMs))
                mergeSpan.nextVoiceMs = int(voice.m_nStartTime - startMs);
        }
    }
    const MergeResult merge = mergeAudios(inputs.musics, inputs.voices, inputs.effects, mergedPath,
                                          int(endMs - startMs), MergePace::Offline, mergeSpan);
    // The merge may overshoot by up to a block, or write nothing when there is no
    // music and no voice: the film's track is cut or padded with silence to its length.
    track.m_firstSample = sampleAt(startMs * 1000);
    track.m_end = sampleAt(endMs * 1000);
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

bool MergedTrack::seek(long long sample, std::string& error) {
    m_position = std::max(sample - m_firstSample, 0LL);
    if (!m_file || m_position >= m_fileSamples) return true;
    if (::fseeko(m_file.get(), off_t(m_position) * off_t(sizeof(int16_t)), SEEK_SET) == 0) return true;
    error = cannotRead(errno);
    return false;
}

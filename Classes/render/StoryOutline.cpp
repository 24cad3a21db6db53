#include "render/StoryOutline.h"

#include <cstdio>

#include "android/audio/Mixer.h"
#include "core/TavoCore.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"
#include "model/SourcePath.h"
#include "render/WavTwins.h"

StoryOutline outlineStory(const std::string& storyPath, bool noTitle, bool noTail) {
    // Stand-in items: this pass only reads the document.
    const OutlineKinds outlineKinds;
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    StoryOutline outline;
    outline.accepted = source.parseJsonData(storyPath, "", noTitle, noTail) == 0;
    const ScenarioParseResult& result = source.getParseResult();
    outline.rejection = result.rejection;
    for (const ScenarioParseResult::ListCut& cut : result.cuts) outline.notes.push_back(cut.describe());
    outline.notes.insert(outline.notes.end(), result.warnings.begin(), result.warnings.end());
    outline.durationMs = TavoCore::durationOf(source.getSpriteData());
    auto missing = [&](const std::string& what, const std::string& file) {
        outline.notes.push_back(what + ": " + file + " not found (looked beside the story and in the working directory)");
    };
    for (const auto& item : source.getSpriteData()) {
        const auto* outlineItem = dynamic_cast<const OutlineNode*>(item.get());
        if (!outlineItem) continue;
        const NodeKind kind = outlineItem->getKind();
        const std::string what = std::string(nodeKindName(kind)) + " " + std::to_string(item->getId());
        if (nodeKindOpensItsSource(kind) && resolveSourcePath(storyPath, item->getSource()).empty()) missing(what, item->getSource());
        const std::string& logo = outlineItem->getParams().logo;
        if (kind == NodeKind::Tail && !logo.empty() && resolveSourcePath(storyPath, logo).empty()) missing("credits logo", logo);
    }
    auto resolved = [&](std::list<AudioFileMsg> list, const char* what) {
        for (AudioFileMsg& entry : list) {
            const std::string path = resolveSourcePath(storyPath, entry.m_strPath);
            if (path.empty()) missing(std::string(what) + " track", entry.m_strPath);
            else entry.m_strPath = path;
        }
        return list;
    };
    outline.musics = resolved(source.getMusicList(), "music");
    outline.voices = resolved(source.getVoiceList(), "voice");
    outline.effects = resolved(source.getAudioEffectList(), "effect");
    return outline;
}

void mergedTrack(const StoryOutline& outline, const std::string& twinDir, std::vector<int16_t>& pcm,
                 std::vector<std::string>& warnings) {
    MergeInputs inputs = makeWavTwins(outline.musics, outline.voices, outline.effects, twinDir);
    // Files that exist nowhere are already among the outline's notes.
    for (const MergeInputs::Missing& missing : inputs.missing) {
        if (missing.found) warnings.push_back("sound left out: " + missing.source + ": " + missing.reason);
    }
    const std::string mergedPath = twinDir + "merged.pcm";
    const MergeResult merge = mergeAudios(inputs.musics, inputs.voices, inputs.effects, mergedPath, int(outline.durationMs));
    // The merge may overshoot by up to a block, or write nothing when there is no
    // music and no voice: the film's track is cut or padded with silence to its length.
    pcm.assign(size_t(sampleAt(outline.durationMs * 1000)), 0);
    if (FILE* merged = merge.outPath.empty() ? nullptr : std::fopen(merge.outPath.c_str(), "rb")) {
        const size_t samplesRead = std::fread(pcm.data(), sizeof(int16_t), pcm.size(), merged);
        (void)samplesRead;
        std::fclose(merged);
    }
}

#include "render/StoryOutline.h"

#include <cstdio>

#include "TavoInterface.h"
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
    auto resolved = [&](std::list<AudioFileMsg> list) {
        for (AudioFileMsg& entry : list) {
            const std::string path = resolveSourcePath(storyPath, entry.m_strPath);
            if (!path.empty()) entry.m_strPath = path;
        }
        return list;
    };
    outline.musics = resolved(source.getMusicList());
    outline.voices = resolved(source.getVoiceList());
    outline.effects = resolved(source.getAudioEffectList());
    return outline;
}

void mergedTrack(const StoryOutline& outline, const std::string& twinDir, std::vector<int16_t>& pcm,
                 std::vector<std::string>& warnings) {
    MergeInputs inputs = makeWavTwins(outline.musics, outline.voices, outline.effects, twinDir);
    for (const std::string& missing : inputs.missing) warnings.push_back("sound left out: " + missing);
    const std::string mergedPath = twinDir + "merged.pcm";
    TavoMergeAudios(inputs.musics, inputs.voices, inputs.effects, mergedPath, int(outline.durationMs));
    // The merge may overshoot by up to a block, or write nothing when there is no
    // music and no voice: the film's track is cut or padded with silence to its length.
    pcm.assign(size_t(sampleAt(outline.durationMs * 1000)), 0);
    if (FILE* merged = std::fopen(mergedPath.c_str(), "rb")) {
        const size_t samplesRead = std::fread(pcm.data(), sizeof(int16_t), pcm.size(), merged);
        (void)samplesRead;
        std::fclose(merged);
    }
}

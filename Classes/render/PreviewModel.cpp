/*
 * Builds the data of a story's preview: a timeline of items with their values and findings,
 * thumbnails, the range of the sound over time and a reference to the film. Reading the story
 * alone gives the timeline; the full build then sends the same story through one render, whose
 * sink picks out the wanted frames and gathers the sound. Which frames are wanted depends on the
 * items' start times, so the timeline has to be filled before the render starts. The sink writes
 * thumbnails straight into the model, while the waveform is computed from its sound once the
 * render has succeeded.
 */
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

extern "C" {
#include <libswscale/swscale.h>
}

#include "common/AudioFileMsg.h"
#include "engine/base/FfmpegPtr.h"
#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"
#include "render/FrameClock.h"
#include "render/FrameSink.h"
#include "render/Preview.h"

namespace {

// The size the preview renders at; the thumbnails are a quarter of it each way.
constexpr int kRenderWidth = 960;
constexpr int kRenderHeight = 540;

// Kinds not named here go to the pictures lane, so a new kind lands there unless it gets its own
// case. Scene markers and sound tracks don't come through here; modelOf sets their lanes itself.
PreviewLane laneOf(NodeKind kind) {
    switch (kind) {
        case NodeKind::Video: return PreviewLane::Video;
        case NodeKind::Text:
        case NodeKind::TitleCard:
        case NodeKind::Tail: return PreviewLane::Text;
        case NodeKind::Camera: return PreviewLane::Scene;
        case NodeKind::Bgm:
        case NodeKind::Voice: return PreviewLane::Sounds;
        default: return PreviewLane::Pictures;
    }
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// What the parser read beyond the timing, for the kinds that use it.
void addParams(NodeKind kind, const NodeParams& params, PreviewItem& item) {
    auto add = [&](const char* name, const std::string& value) { item.values.emplace_back(name, value); };
    auto position = [&] { add("position", std::to_string(params.posX) + ", " + std::to_string(params.posY)); };
    // The order of the calls is the order of the values in the item, after the common ones from
    // itemOf. A kind without a case adds nothing.
    switch (kind) {
        case NodeKind::Picture:
            position();
            add("layer level", std::to_string(params.layerLevel));
            add("background", std::to_string(params.background));
            add("blur", std::to_string(params.blur));
            break;
        case NodeKind::Gif:
        case NodeKind::Video: position(); break;
        case NodeKind::Animate:
            position();
            add("scale", number(params.scale));
            add("screenshot", std::to_string(params.emojiOnly));
            break;
        case NodeKind::Camera:
            add("move to", std::to_string(params.moveToX) + ", " + std::to_string(params.moveToY));
            add("scale", number(params.scale));
            break;
        case NodeKind::Text:
        case NodeKind::TitleCard:
            add("text kind", std::to_string(params.textKind));
            add("alignment", std::to_string(params.alignType));
            if (!params.title.empty()) add("title", params.title);
            break;
        case NodeKind::Tail:
            add("title", params.playTitle);
            add("subtitle", params.playSubtitle);
            add("director", params.directorName);
            add("script", params.scriptWriter);
            add("publisher", params.publisher);
            add("logo", params.logo);
            for (const std::string& line : params.castLines) add("cast", line);
            break;
        case NodeKind::Bgm:
        case NodeKind::Voice:
            // The stored volume is scaled to percent: 0.25 becomes "25 %".
            add("volume", number(double(params.volume) * 100.0) + " %");
            break;
    }
}

// Fills what all entries share and leaves the lane, the flags and the kind's own parameters to
// modelOf. The value list is assigned as a whole, so anything appended has to come after it.
PreviewItem itemOf(const StoryEntry& entry) {
    PreviewItem item;
    item.id = entry.args.id;
    item.kind = entry.kindName();
    item.startMs = entry.startMs();
    item.endMs = entry.endMs();
    item.source = entry.args.source;
    item.values = {{"id", std::to_string(item.id)},
                   {"scene", std::to_string(entry.args.sceneId)},
                   {"camera", std::to_string(entry.args.cameraId)},
                   {"start", std::to_string(item.startMs) + " ms"},
                   {"end", std::to_string(item.endMs) + " ms"},
                   {"duration", std::to_string(entry.args.duration) + " ms"}};
    if (!item.source.empty()) item.values.emplace_back("source", item.source);
    return item;
}

// The few words shown beside a bar for one of its findings.
std::string briefOf(const StoryFinding& finding) {
    switch (finding.kind) {
        case FindingKind::MissingSource: return finding.itemKind == "credits" ? "logo missing" : "source missing";
        case FindingKind::IdClash: return finding.subject + " taken";
        default: return finding.message;
    }
}

// The timeline part of the model from the story read.
void modelOf(const ParsedStory& story, PreviewModel& model) {
    model.durationMs = story.durationMs();
    for (const StoryEntry& entry : story.items) {
        PreviewItem item = itemOf(entry);
        if (entry.sceneMarker) {  // scene markers are the parser's own
            item.lane = PreviewLane::Scene;
            // The marker takes its id and time from the item, so it is added before the item is
            // moved away.
            model.markers.push_back({PreviewMarker::Scene, item.id, item.startMs});
            model.items.push_back(std::move(item));
            continue;
        }
        const NodeKind kind = entry.kind;
        item.lane = laneOf(kind);
        item.addedByPlayer = kind == NodeKind::TitleCard || kind == NodeKind::Tail;
        addParams(kind, entry.params, item);
        if (kind == NodeKind::Camera) model.markers.push_back({PreviewMarker::CameraCut, item.id, item.startMs});
        model.items.push_back(std::move(item));
    }
    for (const StoryEntry& track : story.tracks) {
        PreviewItem item = itemOf(track);
        item.lane = PreviewLane::Sounds;
        item.isSound = true;
        addParams(track.kind, track.params, item);
        model.items.push_back(std::move(item));
    }
    // Findings are attached last because their anchors become positions in model.items, which must
    // hold the items and tracks by then.
    for (const StoryFinding& finding : findStoryFindings(story)) {
        const FindingAnchor& anchor = finding.anchor;
        if (anchor.section == FindingAnchor::Document) {
            model.storyWarnings.push_back(finding.text());
            continue;
        }
        // Each story item, scene markers included, gives exactly one model item, and the tracks
        // follow in their own order. With 5 story items, item anchor 3 is position 3 and track
        // anchor 2 is position 5 + 2 = 7. Skipping or reordering an entry in the loops above would
        // put findings on the wrong bars.
        const size_t index = anchor.section == FindingAnchor::Item ? anchor.index : story.items.size() + anchor.index;
        model.items[index].findings.push_back({briefOf(finding), finding.message, finding.text()});
    }
}

// PNG bytes of packed RGB pixels, written in memory.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed, which the second call then gets as its
    // capacity. The row stride of 0 means rows packed without padding. If either call fails, the
    // result is empty.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    // The second call sets `size` to the bytes really written, so the buffer is cut to it.
    png.resize(size);
    return png;
}

// What the page takes from the render: the frames at the thumbnails' times and the sound.
class PreviewSink : public FrameSink {
public:
    PreviewSink(std::map<long long, PreviewThumbnail>& wanted, PreviewModel& model) : m_wanted(wanted), m_model(model) {}

    bool open(const FrameFormat&, std::string&) override { return true; }
    bool writeVideo(FramePicture& picture, std::string&) override {
        // Frames that no item starts on end here, before their pixels are fetched, scaled or
        // encoded.
        const auto thumbnail = m_wanted.find(picture.frame);
        if (thumbnail == m_wanted.end()) return true;
        thumbnail->second.png = encodePng(thumbnailPixels(picture.rgba(), picture.width(), picture.height()),
                                          kThumbnailWidth, kThumbnailHeight);
        // The entry's time and item names go along with the picture, and thumbnails stand in the
        // order in which their frames arrive.
        m_model.thumbnails.push_back(std::move(thumbnail->second));
        return true;
    }
    bool wantsSound() const override { return true; }
    bool writeSound(const int16_t* samples, size_t frames, std::string&) override {
        // One sample is taken per frame, which fits mono sound only.
        m_sound.insert(m_sound.end(), samples, samples + frames);
        return true;
    }
    bool finish(bool, std::string&) override { return true; }

    const std::vector<int16_t>& sound() const { return m_sound; }

private:
    std::map<long long, PreviewThumbnail>& m_wanted;
    PreviewModel& m_model;
    std::vector<int16_t> m_sound;  // the merged track, mono
};

}  // namespace

namespace {

// Reads the story once into the model; the story goes on to the render. Null when rejected.
std::shared_ptr<const ParsedStory> readStoryInto(const PreviewOptions& options, PreviewModel& model,
                                                 std::string& rejection) {
    // A story handed in is used as it is, without reading the file again.
    auto story = options.story ? options.story
                               : ScenarioDataSource::readStory(options.storyPath, "", options.noTitle, options.noTail);
    // Checked before the model is touched, so a rejected story leaves it unchanged.
    if (!story->result.accepted) {
        rejection = story->result.rejection;
        return nullptr;
    }
    model.storyPath = options.storyPath;
    modelOf(*story, model);
    return story;
}

}  // namespace

// Stops after the timeline: without a render there are no thumbnails and no waveform, and the film
// reference is not set either.
bool readPreviewStory(const PreviewOptions& options, PreviewModel& model, std::string& rejection) {
    return readStoryInto(options, model, rejection) != nullptr;
}

// Scales packed RGBA to the thumbnail size as packed RGB, dropping the alpha. Area averaging lets
// the source pixels under a thumbnail pixel all count, which keeps fine detail from flickering
// out. The result is empty when no scaler could be made.
std::vector<uint8_t> thumbnailPixels(const unsigned char* rgba, int width, int height) {
    const engine::SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_RGBA, kThumbnailWidth, kThumbnailHeight,
                                                      AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    std::vector<uint8_t> rgb(size_t(kThumbnailWidth) * kThumbnailHeight * 3);
    if (!scaler) return {};
    const uint8_t* source[1] = {rgba};
    // Bytes per row, with no padding between rows: 960 RGBA pixels make 3840.
    const int sourceStride[1] = {width * 4};
    uint8_t* target[1] = {rgb.data()};
    const int targetStride[1] = {kThumbnailWidth * 3};
    sws_scale(scaler.get(), source, sourceStride, 0, height, target, targetStride);
    return rgb;
}

// Gives the lowest and highest sample of each stretch of the sound. Without sound every column
// stays {0, 0}; with zero or negative `columns` the list is empty and the loop, with its division,
// doesn't run.
std::vector<std::pair<int16_t, int16_t>> waveformColumns(const std::vector<int16_t>& pcm, int columns) {
    std::vector<std::pair<int16_t, int16_t>> result(size_t(std::max(columns, 0)), {0, 0});
    if (pcm.empty()) return result;
    for (int column = 0; column < columns; ++column) {
        const size_t from = pcm.size() * size_t(column) / size_t(columns);
        // Each column gets at least one sample, or there would be nothing to dereference. 10
        // samples over 4 columns split into 0-2, 2-5, 5-7 and 7-10, ends excluded; 2 samples over
        // 4 columns give samples 0, 0, 1, 1.
        const size_t to = std::max(from + 1, pcm.size() * size_t(column + 1) / size_t(columns));
        const auto [low, high] = std::minmax_element(pcm.begin() + long(from), pcm.begin() + long(std::min(to, pcm.size())));
        result[size_t(column)] = {*low, *high};
    }
    return result;
}

// A rejected story gives status 1, a failed render its own status and error. The model may then be
// filled only in part, so the status has to be looked at first.
PreviewResult buildPreview(const PreviewOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted) {
    PreviewResult result;
    PreviewModel& model = result.model;
    std::string rejection;
    const std::shared_ptr<const ParsedStory> story = readStoryInto(options, model, rejection);
    if (!story) {
        result.status = 1;
        result.error = "rejected " + options.storyPath + ": " + rejection;
        return result;
    }
    if (!options.filmPath.empty()) {
        std::error_code error;
        const auto pageFolder = std::filesystem::absolute(options.pagePath, error).parent_path();
        const auto film = std::filesystem::absolute(options.filmPath, error);
        // With the page at /out/web/page.html and the film at /out/film.mp4 this gives
        // "../film.mp4", which still holds when the whole folder is moved. Where no relative path
        // exists, the absolute one is used.
        model.filmReference = std::filesystem::relative(film, pageFolder, error).generic_string();
        if (error || model.filmReference.empty()) model.filmReference = film.generic_string();
    }

    // Every item's start is a thumbnail, at the frame a still of that time shows.
    const long long frames = filmFrameCount(model.durationMs, options.fps);
    std::map<long long, PreviewThumbnail> wanted;  // by frame
    for (const PreviewItem& item : model.items) {
        // Sounds have no picture, and a film of no frames would make the clamp below ask for frame
        // -1.
        if (item.isSound || frames == 0) continue;
        // Keeps an item that starts at the very end inside the film: with 100 frames, frame 100
        // becomes 99.
        const long long frame = std::min(frameShownAt(item.startMs, options.fps), frames - 1);
        // emplace keeps an existing entry, so items that fall on the same frame share one
        // thumbnail. It carries the start time of the first of them in model order; the others
        // only add their names.
        PreviewThumbnail& thumbnail = wanted.emplace(frame, PreviewThumbnail{item.startMs, {}, {}}).first->second;
        thumbnail.startingItems.push_back(item.kind + " " + std::to_string(item.id));
    }

    RenderOptions render;
    render.storyPath = options.storyPath;
    render.story = story;
    render.width = kRenderWidth;
    render.height = kRenderHeight;
    render.fps = options.fps;
    render.noTitle = options.noTitle;
    render.noTail = options.noTail;
    render.allowPartial = options.allowPartial;
    // The sink holds references to `wanted` and the model, so both must outlive the render.
    PreviewSink sink(wanted, model);
    render.sinks.push_back(&sink);
    // The render's warnings come from the same document: the model has them already, each on its item.
    const RenderResult rendered = renderFilm(render, progress, interrupted);
    if (rendered.status != 0) {
        result.status = rendered.status;
        result.error = rendered.error;
        return result;
    }
    model.waveform = waveformColumns(sink.sound(), PreviewModel::kWaveformColumns);
    return result;
}

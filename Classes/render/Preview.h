#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/FilmRender.h"

// The story preview: one self-contained web page with the story's timeline,
// a thumbnail at every item's start, the merged sound track and what `tavo check`
// finds, built from one parse and one render pass. This is its front header.

constexpr int kThumbnailWidth = 240;
constexpr int kThumbnailHeight = 135;

// The chart's lanes, top to bottom.
enum class PreviewLane { Scene, Video, Pictures, Text, Sounds };

// One bar of the chart: a timeline item or a sound track as the parser read it.
struct PreviewItem {
    std::string kind;  // "picture", "voice", "credits" ...
    int id = 0;        // sound tracks: their number in the document's audio map
    long long startMs = 0;
    long long endMs = 0;
    std::string source;
    PreviewLane lane = PreviewLane::Pictures;
    bool addedByPlayer = false;  // the title card and the credits
    bool isSound = false;
    // Every value the parser gave the item, in a fixed order ("scene" "10", "blur" "1" ...).
    std::vector<std::pair<std::string, std::string>> values;
    // About this item: a missing source, an id the player also uses.
    struct Finding {
        std::string brief;   // a few words, shown beside the bar ("source missing")
        std::string detail;  // the whole sentence
        std::string text;    // as check prints it: the item as the user finds it, then the sentence
    };
    std::vector<Finding> findings;
};

// A vertical rule of the chart.
struct PreviewMarker {
    enum Kind { Scene, CameraCut } kind;
    int id;
    long long atMs;
};

struct PreviewThumbnail {
    long long atMs = 0;
    std::vector<uint8_t> png;  // kThumbnailWidth x kThumbnailHeight RGB
    std::vector<std::string> startingItems;  // "text 21", the items whose start this frame shows
};

struct PreviewModel {
    std::string storyPath;
    std::string filmReference;  // the film as the page links it (relative to the page), or ""
    long long durationMs = 0;
    std::vector<PreviewItem> items;  // timeline items in play order, then the sound tracks
    std::vector<PreviewMarker> markers;
    std::vector<PreviewThumbnail> thumbnails;  // by time
    // The merged track's lowest and highest sample in each of kWaveformColumns spans.
    static constexpr int kWaveformColumns = 1000;
    std::vector<std::pair<int16_t, int16_t>> waveform;
    std::vector<std::string> storyWarnings;  // values ignored, lists cut short
};

struct PreviewOptions {
    std::string storyPath;
    // The story read already (ScenarioDataSource::readStory with noTitle and noTail); null: read storyPath.
    std::shared_ptr<const ParsedStory> story;
    std::string pagePath;  // where the page goes: the film is linked relative to its folder
    std::string filmPath;  // "" for none
    bool noTitle = false;
    bool noTail = false;
    bool allowPartial = false;  // a story whose lists were cut short is shown as read
    int fps = 30;
};

struct PreviewResult {
    int status = 0;  // 0 done, 1 failed, 130 interrupted
    std::string error;
    PreviewModel model;
};

// Reads the story, renders it once (keeping the frames at the thumbnails' times
// and the merged sound) and fills the model. Blocks; the calling thread becomes
// the render's GL thread. `interrupted` is polled once a frame.
PreviewResult buildPreview(const PreviewOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted);

// The timeline part of the model, from the document alone: items, markers, the
// findings attached to their items. False with the parser's reason when rejected.
bool readPreviewStory(const PreviewOptions& options, PreviewModel& model, std::string& rejection);

// Upright RGBA pixels scaled to the thumbnail size with libswscale's area filter, as RGB.
std::vector<uint8_t> thumbnailPixels(const unsigned char* rgba, int width, int height);

// Lowest and highest sample of each of `columns` equal spans of the track.
std::vector<std::pair<int16_t, int16_t>> waveformColumns(const std::vector<int16_t>& pcm, int columns);

// The page: HTML5 with inline SVG, CSS and a little script; pictures as data URIs.
std::string previewHtml(const PreviewModel& model);

#include "render/WavTwins.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "android/audio/WavFile.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/base/NamedThread.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr int kMergeSampleRate = 44100;
// A small pool: decoding a few files at once is what pays; more threads only wait on the disk.
constexpr int kMaxTwinWorkers = 8;

// Stereo blocks are mixed down in place: the twin takes the merge's mono.
int toMono(int16_t* pcm, int frames, int channels) {
    if (channels != 2) return frames;
    for (int i = 0; i < frames; ++i) pcm[i] = int16_t((int(pcm[2 * i]) + int(pcm[2 * i + 1])) / 2);
    return frames;
}

// One source file of the story, however many entries play it, and what became of its twin.
struct TwinJob {
    std::string source;  // as the first entry names it
    long long skipSamples = 0;
    std::string twin;
    bool made = false;
    bool writeFailed = false;
    std::string error;
};

// Decodes the jobs on up to `workers` tavo-twin threads, each taking the next job not yet taken;
// none is started after a twin could not be written.
void makeTwins(std::vector<TwinJob>& jobs, long long maxMs, int workers) {
    std::atomic<size_t> next{0};
    std::atomic<bool> writeFailed{false};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size() && !writeFailed.load(); i = next++) {
            TwinJob& job = jobs[i];
            job.made = makeWavTwin(job.source, job.twin, maxMs, &job.error, &job.writeFailed, job.skipSamples);
            if (job.writeFailed) writeFailed.store(true);
        }
    };
    const size_t threads = std::min(jobs.size(), size_t(std::clamp(workers, 1, kMaxTwinWorkers)));
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t) pool.push_back(engine::startNamedThread("twin", work));
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one do the rest.
    }
    work();  // the calling thread is one of them
    for (std::thread& thread : pool) thread.join();
}

}  // namespace

bool makeWavTwin(const std::string& source, const std::string& twinPath, long long maxMs, std::string* error,
                 bool* writeFailed, long long skipSamples) {
    if (writeFailed) *writeFailed = false;
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(source);
    const bool regular = engine::FileUtils::isRegularFile(path);
    std::unique_ptr<engine::AudioDecoder> decoder = regular ? engine::AudioDecoder::open(path, kMergeSampleRate) : nullptr;
    if (!decoder) {
        struct stat info {};
        const bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
        if (error) *error = !exists ? "not found" : !regular ? "not a regular file" : "no sound FFmpeg can decode";
        return false;
    }
    errno = 0;
    std::unique_ptr<WavOutFile> out = WavOutFile::open(twinPath, kMergeSampleRate, 16, 1);
    int reason = out ? 0 : errno ? errno : EIO;
    if (out) {
        // Block by block: a long source costs the twin's disk, not memory.
        std::vector<int16_t> block;
        const int channels = decoder->channels();
        long long toSkip = skipSamples;
        long long room = maxMs < 0 ? -1 : maxMs * kMergeSampleRate / 1000;
        const long long readMs = maxMs < 0 ? -1 : maxMs + skipSamples * 1000 / kMergeSampleRate + 1;
        decoder->readEach(readMs, [&](const int16_t* pcm, int frames) {
            const long long skipped = std::min<long long>(toSkip, frames);
            toSkip -= skipped;
            long long kept = frames - skipped;
            if (room >= 0) kept = std::min(kept, room);
            if (kept <= 0) return room != 0;
            block.assign(pcm + skipped * channels, pcm + (skipped + kept) * channels);
            out->write(block.data(), toMono(block.data(), int(kept), channels));
            if (room >= 0) room -= kept;
            return out->writeError() == 0;
        });
        reason = out->close();
    }
    if (reason == 0) return true;
    if (error) *error = "cannot write " + twinPath + ": " + std::strerror(reason);
    if (writeFailed) *writeFailed = true;
    return false;
}

MergeInputs makeWavTwins(const std::list<AudioFileMsg>& musics, const std::list<AudioFileMsg>& voices,
                         const std::list<AudioFileMsg>& effects, const std::string& twinDir, long long maxMs,
                         int workers, const std::vector<long long>& musicSkips) {
    // A file used by many entries is decoded once: its entries share the twin.
    std::vector<TwinJob> jobs;
    std::map<std::string, size_t> jobOfPath;
    struct Use {
        std::list<AudioFileMsg>* twins;
        const AudioFileMsg* entry;
        size_t job;
    };
    MergeInputs inputs;
    std::vector<Use> uses;
    for (const auto& [entries, twins] : {std::pair{&musics, &inputs.musics}, std::pair{&voices, &inputs.voices},
                                         std::pair{&effects, &inputs.effects}}) {
        size_t index = 0;
        for (const AudioFileMsg& entry : *entries) {
            const long long skip = entries == &musics && index < musicSkips.size() ? musicSkips[index] : 0;
            ++index;
            const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(entry.m_strPath);
            const std::string key = (path.empty() ? entry.m_strPath : path) + "#" + std::to_string(skip);
            const auto known = jobOfPath.find(key);
            size_t job = known == jobOfPath.end() ? jobs.size() : known->second;
            if (known == jobOfPath.end()) {
                jobOfPath.emplace(key, job);
                TwinJob made;
                made.source = entry.m_strPath;
                made.skipSamples = skip;
                made.twin = twinDir + "sound-" + std::to_string(job) + ".wav";
                jobs.push_back(std::move(made));
            }
            uses.push_back({twins, &entry, job});
        }
    }
    makeTwins(jobs, maxMs, workers);
    for (const TwinJob& job : jobs) {
        if (job.writeFailed) {
            inputs.writeError = job.error;
            return inputs;
        }
    }
    for (const Use& use : uses) {
        const TwinJob& job = jobs[use.job];
        const AudioFileMsg& entry = *use.entry;
        if (job.made) {
            use.twins->emplace_back(job.twin, entry.m_nStartTime, entry.m_nDuration, entry.m_eType);
        } else {
            const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(entry.m_strPath);
            inputs.missing.push_back(
                MergeInputs::Missing{entry.m_strPath, job.error, engine::FileUtils::isRegularFile(path)});
        }
    }
    return inputs;
}

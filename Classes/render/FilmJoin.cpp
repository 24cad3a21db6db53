/*
 * Joins films that each hold a consecutive range of frames with one sound file, copying the
 * encoded packets without decoding them. The ranges describe themselves through a text note in
 * their metadata, which is written and parsed here. Joining first opens the inputs and checks that
 * their notes and codec parameters fit together, and only then opens the output. Stamps are then
 * shifted to film time by one packet sequence for the pictures and one for the sound, and the two
 * are merged by decode time. Ranges must be passed in film order, since they are checked but not
 * sorted.
 */
#include "render/FilmJoin.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/base/FfmpegPtr.h"
#include "render/Mp4Writer.h"

namespace {

// parseRangeNote repeats this text as its scan pattern, so both must change together.
const char* const kNoteFormat = "tavo frames %lld-%lld of %lld at %d fps; ";

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Once peeked is set, the demuxer already stands behind that packet, so whoever reads on must take
// peeked first.
struct OpenedInput {
    std::string path;
    engine::AVFormatContextPtr format;
    AVStream* stream = nullptr;  // owned by format
    engine::AVPacketPtr peeked;  // the stream's first packet, read ahead to learn its decode delay
};

bool openInput(const std::string& path, AVMediaType kind, OpenedInput& input, std::string& error) {
    input.path = path;
    AVFormatContext* raw = nullptr;
    int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    // Handed over before the error check, so the early returns below need no cleanup of their own.
    input.format.reset(raw);
    if (code >= 0) code = avformat_find_stream_info(raw, nullptr);
    if (code < 0) {
        error = "cannot read " + path + ": " + ffmpegError(code);
        return false;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type != kind) continue;
        if (input.stream) {
            error = path + " holds more than one " + av_get_media_type_string(kind) + " stream";
            return false;
        }
        input.stream = raw->streams[i];
    }
    // A range film may hold nothing besides its video stream. A sound file may carry streams of
    // other kinds, whose packets PacketSequence drops.
    if (!input.stream || (kind == AVMEDIA_TYPE_VIDEO && raw->nb_streams != 1)) {
        error = kind == AVMEDIA_TYPE_VIDEO ? path + " is not a range film (H.264 only)"
                                           : path + " has no sound";
        return false;
    }
    return true;
}

// The joined film has one video stream with one set of codec headers (extradata), so ranges can
// share it only if these match byte for byte. Empty extradata is not compared, as its pointers may
// be null.
bool sameParameters(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height &&
           a->format == b->format && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

// How far ahead of its first picture's time a range film starts decoding, in BASE. The
// first packet read stays with the input for the copy.
int64_t decodeDelay(OpenedInput& input, AVRational base) {
    engine::AVPacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.format.get(), packet.get()) >= 0) {
        if (packet->stream_index == input.stream->index) {
            const bool stamped = packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE;
            // With a time base of 1/15360, a first packet with pts 1024 and dts 0 gives a delay of
            // 1024, two frames at 30 fps. A packet lacking either stamp counts as no delay.
            const int64_t delay = stamped ? av_rescale_q(packet->pts - packet->dts, input.stream->time_base, base) : 0;
            input.peeked = std::move(packet);
            return delay;
        }
        av_packet_unref(packet.get());
    }
    return 0;
}

// Reads the inputs' packets in order, one input after the other, shifting each input's
// stamps by where it starts in the film.
class PacketSequence {
public:
    // Keeps a reference to inputs, which must outlive the sequence. Both offset lists need one
    // entry per input, already in outputBase.
    PacketSequence(std::vector<OpenedInput>& inputs, std::vector<int64_t> offsets, std::vector<int64_t> decodeOffsets,
                   AVRational outputBase)
        : m_inputs(inputs),
          m_offsets(std::move(offsets)),
          m_decodeOffsets(std::move(decodeOffsets)),
          m_outputBase(outputBase) {}

    // The next packet in the output's time base, or false at the end (or on error, see error()).
    bool next(AVPacket* packet) {
        // The packet must come in blank, because reading overwrites it without releasing what it
        // held.
        while (m_index < m_inputs.size()) {
            OpenedInput& input = m_inputs[m_index];
            int code = 0;
            if (input.peeked) {
                av_packet_move_ref(packet, input.peeked.get());
                input.peeked.reset();
            } else {
                code = av_read_frame(input.format.get(), packet);
            }
            if (code == AVERROR_EOF) {
                ++m_index;
                continue;
            }
            if (code < 0) {
                m_error = "cannot read " + input.path + ": " + ffmpegError(code);
                return false;
            }
            if (packet->stream_index != input.stream->index) {
                av_packet_unref(packet);
                continue;
            }
            // Rescaled before shifting, as the offsets are in the output's base. A missing stamp
            // is a sentinel value, and adding to it would turn it into a bogus time.
            av_packet_rescale_ts(packet, input.stream->time_base, m_outputBase);
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += m_offsets[m_index];
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += m_decodeOffsets[m_index];
            return true;
        }
        return false;
    }
    const std::string& error() const { return m_error; }

private:
    std::vector<OpenedInput>& m_inputs;
    std::vector<int64_t> m_offsets;
    std::vector<int64_t> m_decodeOffsets;
    AVRational m_outputBase;
    size_t m_index = 0;
    std::string m_error;
};

}  // namespace

std::string formatRangeNote(const FilmRangeNote& note) {
    // Only the numbers go through the buffer, which holds them at their longest. The settings are
    // appended afterwards and may have any length.
    char head[160];
    std::snprintf(head, sizeof(head), kNoteFormat, note.first, note.end, note.frames, note.fps);
    return head + note.settings;
}

bool parseRangeNote(const std::string& text, FilmRangeNote& note) {
    int used = 0;
    // %n is reached only when the text up to the settings matched, so used staying 0 reveals a
    // note cut off after the fourth number. On failure the note may be partly filled.
    if (std::sscanf(text.c_str(), "tavo frames %lld-%lld of %lld at %d fps; %n", &note.first, &note.end,
                    &note.frames, &note.fps, &used) != 4 || used == 0) {
        return false;
    }
    note.settings = text.substr(size_t(used));
    // The end is exclusive: 0-300 of 900 holds frames 0 to 299, and 300-300 is refused as empty.
    return note.first >= 0 && note.first < note.end && note.end <= note.frames && note.fps > 0;
}

FilmJoinResult joinFilmRanges(const std::vector<std::string>& ranges, const std::string& sound,
                              const std::string& film, FilmContainer container) {
    FilmJoinResult result;
    std::string& error = result.error;
    if (ranges.empty()) {
        error = "no range films to join";
        return result;
    }
    std::vector<OpenedInput> pictures(ranges.size());
    std::vector<FilmRangeNote> notes(ranges.size());
    // Ranges 0-300, 300-600 and 600-900 of 900 pass. Leaving out the middle one fails at the
    // third's start, leaving out the last one at the check after the loop.
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (!openInput(ranges[i], AVMEDIA_TYPE_VIDEO, pictures[i], error)) return result;
        const AVDictionaryEntry* comment = av_dict_get(pictures[i].format->metadata, "comment", nullptr, 0);
        if (!comment || !parseRangeNote(comment->value, notes[i])) {
            error = ranges[i] + " is not a range film: it does not say which frames it holds";
            return result;
        }
        const FilmRangeNote& note = notes[i];
        if (i == 0 && note.first != 0) {
            error = ranges[i] + " starts at frame " + std::to_string(note.first) + ", not at the film's start";
            return result;
        }
        if (i > 0) {
            const FilmRangeNote& before = notes[i - 1];
            if (note.settings != before.settings || note.fps != before.fps || note.frames != before.frames ||
                !sameParameters(pictures[i].stream->codecpar, pictures[0].stream->codecpar)) {
                error = ranges[i] + " was rendered with other settings than " + ranges[0];
                return result;
            }
            if (note.first != before.end) {
                error = ranges[i] + " holds frames from " + std::to_string(note.first) + ", but " + ranges[i - 1] +
                        " ends before frame " + std::to_string(before.end);
                return result;
            }
        }
    }
    const FilmRangeNote& last = notes.back();
    if (last.end != last.frames) {
        error = ranges.back() + " ends before frame " + std::to_string(last.end) + " of " +
                std::to_string(last.frames) + ": the film's end is missing";
        return result;
    }
    std::vector<OpenedInput> sounds(1);
    if (!openInput(sound, AVMEDIA_TYPE_AUDIO, sounds[0], error)) return result;

    AVFormatContext* raw = nullptr;
    int code = avformat_alloc_output_context2(&raw, nullptr, muxerName(container), film.c_str());
    engine::AVOutputContextPtr output(raw);
    if (code < 0) {
        error = "cannot tell the format of " + film + ": " + ffmpegError(code);
        return result;
    }
    // Keeps the muxer from writing data such as its library version into the film.
    output->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* video = avformat_new_stream(raw, nullptr);
    AVStream* audio = video ? avformat_new_stream(raw, nullptr) : nullptr;
    if (!audio || avcodec_parameters_copy(video->codecpar, pictures[0].stream->codecpar) < 0 ||
        avcodec_parameters_copy(audio->codecpar, sounds[0].stream->codecpar) < 0) {
        error = "cannot set up " + film;
        return result;
    }
    // The tags belong to the input's container; 0 lets the muxer choose ones valid for its own.
    video->codecpar->codec_tag = 0;
    audio->codecpar->codec_tag = 0;
    // Only a request: writing the header may change the time bases, so stamps are computed from
    // the streams' values after it.
    video->time_base = pictures[0].stream->time_base;
    audio->time_base = sounds[0].stream->time_base;
    video->avg_frame_rate = video->r_frame_rate = AVRational{last.fps, 1};
    if ((code = avio_open(&raw->pb, film.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + film + ": " + ffmpegError(code);
        return result;
    }
    AVDictionary* muxing = nullptr;
    if (const char* flags = movFlags(container)) av_dict_set(&muxing, "movflags", flags, 0);
    code = avformat_write_header(raw, &muxing);
    av_dict_free(&muxing);
    if (code < 0) {
        error = "cannot write " + film + ": " + ffmpegError(code);
        return result;
    }

    // Each range starts where its first frame stands in the film. The encoder decodes a range
    // some frames ahead of showing it (none for a range too short to reorder), so the decode
    // stamps of every range are put that far ahead as the most delayed range's: they then
    // increase across the joins, and no picture is decoded after it is due.
    std::vector<int64_t> delays;
    for (OpenedInput& input : pictures) delays.push_back(decodeDelay(input, video->time_base));
    const int64_t delay = *std::max_element(delays.begin(), delays.end());
    std::vector<int64_t> offsets, decodeOffsets;
    for (size_t i = 0; i < notes.size(); ++i) {
        // Frame 300 at 30 fps starts at 10 s, 153600 in a base of 1/15360. If the largest delay is
        // 1024 and this range's is 0, its decode offset is 152576, so its first picture is also
        // decoded 1024 ahead.
        offsets.push_back(av_rescale_q(notes[i].first, {1, notes[i].fps}, video->time_base));
        decodeOffsets.push_back(offsets.back() - (delay - delays[i]));
    }
    PacketSequence pictureSequence(pictures, offsets, decodeOffsets, video->time_base);
    PacketSequence soundSequence(sounds, {0}, {0}, audio->time_base);
    engine::AVPacketPtr picture(av_packet_alloc()), block(av_packet_alloc());
    bool havePicture = pictureSequence.next(picture.get());
    bool haveBlock = soundSequence.next(block.get());
    // Written in time order, so sound and pictures alternate through the file.
    while (havePicture || haveBlock) {
        // Compares across the two time bases; on a tie the picture goes first. Once one sequence
        // has ended, the other is written without comparing, as the ended one's packet holds no
        // stamp.
        const bool pictureFirst =
            havePicture && (!haveBlock || av_compare_ts(picture->dts, video->time_base, block->dts, audio->time_base) <= 0);
        AVPacket* packet = pictureFirst ? picture.get() : block.get();
        packet->stream_index = pictureFirst ? video->index : audio->index;
        // The byte position was the input file's and means nothing in the output.
        packet->pos = -1;
        if (pictureFirst) ++result.frames;
        // Takes over the packet's data and leaves it blank, ready for the next read.
        if ((code = av_interleaved_write_frame(raw, packet)) < 0) {
            error = "cannot write " + film + ": " + ffmpegError(code);
            return result;
        }
        if (pictureFirst) havePicture = pictureSequence.next(picture.get());
        else haveBlock = soundSequence.next(block.get());
    }
    // A read error ends a sequence just as its end does, so the loop finishes normally and only
    // this check tells them apart.
    if (!pictureSequence.error().empty() || !soundSequence.error().empty()) {
        error = pictureSequence.error().empty() ? soundSequence.error() : pictureSequence.error();
        return result;
    }
    // The trailer needs the file still open. Closing is checked too, since buffered data may fail
    // to be written only then.
    if ((code = av_write_trailer(raw)) < 0 || (code = avio_closep(&raw->pb)) < 0) {
        error = "cannot write " + film + ": " + ffmpegError(code);
        return result;
    }
    result.ok = true;
    return result;
}

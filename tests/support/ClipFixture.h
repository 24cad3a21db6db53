#pragma once

#include <string>
#include <vector>

#include "engine/base/FfmpegPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

// Small video clips made on the fly with FFmpeg's own encoders. Every picture
// carries its frame number as a row of 16-pixel blocks along the top (bit i
// bright when set), so a test can tell which picture came out.
namespace clipfixture {

constexpr int kNumberBits = 10;
constexpr int kBlock = 16;

struct ClipPlan {
    int width = 160;
    int height = 96;
    int fps = 25;
    int frames = 50;
    AVCodecID codec = AV_CODEC_ID_MPEG4;  // AV_CODEC_ID_H264 uses libx264
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    AVColorRange colorRange = AVCOL_RANGE_MPEG;
    int gopSize = 12;
    int displayRotation = 0;  // clockwise degrees the player must turn the picture
    int firstNumber = 0;      // number drawn into the first picture
};

// Writes a file holding one video stream per plan (the first is listed first), in
// the container its name's extension asks for.
bool makeClip(const std::string& path, const std::vector<ClipPlan>& streams);
inline bool makeClip(const std::string& path, const ClipPlan& plan) { return makeClip(path, std::vector<ClipPlan>{plan}); }

// A short mono 16-bit PCM WAV file, no video.
void makeAudioOnlyFile(const std::string& path);

// Overwrites the start of `count` video packets from packet `first` (in file order)
// with 0xff bytes, the way a damaged download looks; false when the file has fewer.
bool damagePackets(const std::string& path, int first, int count);

// The frame number drawn into an upright RGBA picture (rows of width * 4 bytes).
int readFrameNumber(const unsigned char* rgba, int width);

// The colour at the centre of the colour block (column, row) below the number row.
struct Rgb {
    int r, g, b;
};
Rgb blockColour(int column, int row);

// A picture of any 8-bit planar, semi-planar or packed YUV format drawn like a clip's picture.
engine::AVFramePtr makePicture(AVPixelFormat format, int width, int height, AVColorRange range, int number);

// The oracle: libswscale's BT.601 conversion of a picture, in its flagged range.
std::vector<unsigned char> swscaleRgba(const AVFrame& frame);

// Decodes the clip's first picture with libavcodec and converts it with libswscale
// (BT.601, its range as flagged): the reference for colour checks.
std::vector<unsigned char> referenceFirstPicture(const std::string& path, int& width, int& height);

// Checks the centre of every colour block against a reference conversion and
// against the colour drawn there (gtest assertions).
void expectBlockColours(const unsigned char* rgba, const std::vector<unsigned char>& reference, int width, int height,
                        int toleranceVsReference, int toleranceVsDrawn);

}  // namespace clipfixture

/*
 * Blurs a picture in place with two passes of one line routine, first along the rows and then down
 * the columns. Each pass is cut into bands, and with more than one band each gets a thread and a
 * private slice of one scratch buffer. The column pass reads what the row pass wrote, so all row
 * bands are joined before a column band starts. Within a line, a ring of original pixels and three
 * running sums keep the cost per pixel the same for every radius.
 */
#include "model/StackBlur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/NamedThread.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Multiplier and shift stand in for a division by (r + 1)². Radius 2 uses 456 and 12: a white
// pixel's sum is 255 × 9 = 2295, and 2295 × 456 >> 12 gives 255 again. At radius 254 the largest
// product, 255 × 255² × 259 = 4 294 576 125, still fits in 32 bits, so a changed entry must be
// checked against that limit.
const unsigned short stackblur_mul[255] = {
    512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512,
    454, 405, 364, 328, 298, 271, 496, 456, 420, 388, 360, 335, 312, 292, 273, 512,
    482, 454, 428, 405, 383, 364, 345, 328, 312, 298, 284, 271, 259, 496, 475, 456,
    437, 420, 404, 388, 374, 360, 347, 335, 323, 312, 302, 292, 282, 273, 265, 512,
    497, 482, 468, 454, 441, 428, 417, 405, 394, 383, 373, 364, 354, 345, 337, 328,
    320, 312, 305, 298, 291, 284, 278, 271, 265, 259, 507, 496, 485, 475, 465, 456,
    446, 437, 428, 420, 412, 404, 396, 388, 381, 374, 367, 360, 354, 347, 341, 335,
    329, 323, 318, 312, 307, 302, 297, 292, 287, 282, 278, 273, 269, 265, 261, 512,
    505, 497, 489, 482, 475, 468, 461, 454, 447, 441, 435, 428, 422, 417, 411, 405,
    399, 394, 389, 383, 378, 373, 368, 364, 359, 354, 350, 345, 341, 337, 332, 328,
    324, 320, 316, 312, 309, 305, 301, 298, 294, 291, 287, 284, 281, 278, 274, 271,
    268, 265, 262, 259, 257, 507, 501, 496, 491, 485, 480, 475, 470, 465, 460, 456,
    451, 446, 442, 437, 433, 428, 424, 420, 416, 412, 408, 404, 400, 396, 392, 388,
    385, 381, 377, 374, 370, 367, 363, 360, 357, 354, 350, 347, 344, 341, 338, 335,
    332, 329, 326, 323, 320, 318, 315, 312, 310, 307, 304, 302, 299, 297, 294, 292,
    289, 287, 285, 282, 280, 278, 275, 273, 271, 269, 267, 265, 263, 261, 259};

// Indexed by radius together with stackblur_mul; the two entries of a radius only make sense as a
// pair.
const unsigned char stackblur_shr[255] = {
    9,  11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17,
    17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};

namespace {

constexpr unsigned int kChannels = 4;
constexpr size_t kCacheLineBytes = 64;

// First line of band `band` of `bands` over `total` lines.
unsigned int bandStart(unsigned int total, int bands, int band) {
    // The product is taken in 64 bits so that it cannot wrap. Ten lines over three bands start at
    // 0, 3 and 6, and band 3 gives 10, the end of the last one; neighbours therefore meet without
    // gap or overlap.
    return static_cast<unsigned int>(static_cast<uint64_t>(total) * static_cast<unsigned int>(band) /
                                     static_cast<unsigned int>(bands));
}

// One pixel's four channels side by side, so each step of the running sums is
// a single vector operation (GCC/Clang vector extensions: SSE2 or NEON).
typedef uint32_t Channels __attribute__((vector_size(16)));
typedef uint8_t PixelBytes __attribute__((vector_size(4)));

// GCC scalarises __builtin_convertvector between byte and word vectors, so on
// x86 the widening and narrowing are spelled out; Clang (the Android NDK's
// compiler) turns the generic form into NEON widening moves.
inline Channels loadPixel(const unsigned char* p) {
    uint32_t word;
    // memcpy lets the pixel sit at any address and avoids reading bytes through a pointer of
    // another type.
    std::memcpy(&word, p, sizeof word);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(word));
    // Interleaving with zeros twice widens the four bytes to 16 and then to 32 bits, in channel
    // order.
    return reinterpret_cast<Channels>(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
#else
    PixelBytes bytes;
    std::memcpy(&bytes, &word, sizeof bytes);
    return __builtin_convertvector(bytes, Channels);
#endif
}

// Every lane is at most 255 here.
inline void storePixel(unsigned char* p, Channels value) {
#if defined(__SSE2__)
    const __m128i words = reinterpret_cast<__m128i>(value);
    // Both packs saturate, but lanes of at most 255 pass through them unchanged.
    const __m128i halves = _mm_packs_epi32(words, words);
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
#else
    const PixelBytes bytes = __builtin_convertvector(value, PixelBytes);
    uint32_t word;
    std::memcpy(&word, &bytes, sizeof word);
#endif
    std::memcpy(p, &word, sizeof word);
}

// Blurs `count` pixels spaced `strideBytes` apart, starting at `line`, in place.
// The outputs overwrite pixels whose inputs the stack already holds, so the
// in-place update is exact.
void blurLine(unsigned char* line, unsigned int count, size_t strideBytes, unsigned int radius,
              unsigned char* stack) {
    // The stack is a ring of 2r + 1 pixels, the window around the current one. count must be at
    // least 1, or last would wrap; stackblurJob sees to that.
    const unsigned int div = 2 * radius + 1;
    const uint32_t mul = stackblur_mul[radius];
    const unsigned int shr = stackblur_shr[radius];
    const unsigned int last = count - 1;

    Channels sum = {}, sumIn = {}, sumOut = {};
    const Channels first = loadPixel(line);
    // Left half and centre: pixels before the line's start are taken as copies of the first one.
    // With radius 2 they weigh 1, 2 and 3.
    for (unsigned int i = 0; i <= radius; ++i) {
        std::memcpy(stack + i * kChannels, line, kChannels);
        sum += first * (i + 1);
        sumOut += first;
    }
    // Right half, with falling weights (2 and 1 for radius 2, so 9 in all). Indexes past a short
    // line's end repeat its last pixel.
    for (unsigned int i = 1; i <= radius; ++i) {
        const unsigned char* p = line + std::min(i, last) * strideBytes;
        std::memcpy(stack + (radius + i) * kChannels, p, kChannels);
        const Channels value = loadPixel(p);
        sum += value * (radius + 1 - i);
        sumIn += value;
    }

    // sp is the ring slot of the window's centre, xp the index of the furthest pixel read so far.
    unsigned int sp = radius;
    unsigned int xp = std::min(radius, last);
    const unsigned char* in = line + xp * strideBytes;
    unsigned char* out = line;
    for (unsigned int x = 0; x < count; ++x, out += strideBytes) {
        storePixel(out, (sum * mul) >> shr);
        // Moving one pixel on takes one weight from everything in the left half and centre
        // (sumOut), and further down adds one to everything in the right half (sumIn).
        sum -= sumOut;
        // The oldest slot lies radius places behind the centre, modulo div: for radius 2 and sp 2
        // it is 2 + 5 - 2 = 5, wrapped to 0. It must leave sumOut before the new pixel overwrites
        // it.
        unsigned int start = sp + div - radius;
        if (start >= div) start -= div;
        unsigned char* slot = stack + start * kChannels;
        sumOut -= loadPixel(slot);
        // At the line's end the last pixel keeps being fed in. It is overwritten only in the final
        // round, when no output depends on it any more.
        if (xp < last) {
            ++xp;
            in += strideBytes;
        }
        std::memcpy(slot, in, kChannels);
        sumIn += loadPixel(slot);
        sum += sumIn;
        if (++sp >= div) sp = 0;
        // The new centre changes sides: its weight grew until now and shrinks from the next step
        // on.
        const Channels leaving = loadPixel(stack + sp * kChannels);
        sumOut += leaving;
        sumIn -= leaving;
    }
}

}  // namespace

void stackblurJob(unsigned char* src, unsigned int w, unsigned int h, unsigned int radius, int cores, int core,
                  int step, unsigned char* stack) {
    // Radius 254 is the last index of the tables. A step other than 1 or 2 passes this test but
    // matches no branch below.
    if (!src || w == 0 || h == 0 || radius > 254 || cores < 1 || core < 0 || core >= cores) return;
    const size_t rowBytes = static_cast<size_t>(w) * kChannels;
    if (step == 1) {
        const unsigned int end = bandStart(h, cores, core + 1);
        for (unsigned int y = bandStart(h, cores, core); y < end; ++y)
            blurLine(src + y * rowBytes, w, kChannels, radius, stack);
    } else if (step == 2) {
        const unsigned int end = bandStart(w, cores, core + 1);
        for (unsigned int x = bandStart(w, cores, core); x < end; ++x)
            blurLine(src + static_cast<size_t>(x) * kChannels, h, rowBytes, radius, stack);
    }
}

void stackblur(unsigned char* src, unsigned int w, unsigned int h, unsigned int radius, int cores) {
    if (radius >= 255 || radius <= 1) return;
    // A band count below one would leave nothing to split the picture over.
    cores = std::max(cores, 1);
    // Each band's slice starts on its own cache line: bands write their stacks on
    // every pixel, and a line shared between two threads costs more than the
    // second thread gains.
    const size_t stackBytes = (2 * radius + 1) * kChannels;
    // Rounded up to whole cache lines: radius 10 needs 21 × 4 = 84 bytes and gets 128.
    const size_t sliceBytes = (stackBytes + kCacheLineBytes - 1) / kCacheLineBytes * kCacheLineBytes;
    std::vector<unsigned char> scratch(sliceBytes * static_cast<size_t>(cores) + kCacheLineBytes);
    const auto address = reinterpret_cast<uintptr_t>(scratch.data());
    // The spare line in scratch pays for this shift; the outer modulo makes it 0 when the address
    // is already aligned.
    unsigned char* stack = scratch.data() + (kCacheLineBytes - address % kCacheLineBytes) % kCacheLineBytes;

    if (cores == 1) {
        stackblurJob(src, w, h, radius, 1, 0, 1, stack);
        stackblurJob(src, w, h, radius, 1, 0, 2, stack);
        return;
    }

    // Declared after scratch, so the tasks are destroyed, and thereby joined, before the memory
    // they write to is freed.
    std::vector<std::unique_ptr<PelImageUtilsStackBlurTask>> tasks;
    tasks.reserve(static_cast<size_t>(cores));
    for (int i = 0; i < cores; ++i)
        tasks.push_back(std::make_unique<PelImageUtilsStackBlurTask>(src, w, h, radius, cores, i, 1,
                                                                     stack + i * sliceBytes));
    // Every row is finished before any column starts: the join is the only synchronisation.
    for (int step : {1, 2}) {
        // setStep comes before start, while no thread of the task is running, so m_nStep needs no
        // lock.
        for (auto& task : tasks) {
            task->setStep(step);
            task->start();
        }
        for (auto& task : tasks) task->wait();
    }
}

PelThread::~PelThread() { wait(); }

void PelThread::start() {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // joined first. That is also what lets one task serve both passes.
    wait();
    m_thread = engine::startNamedThread("blur", [this] { run(); });
}

void PelThread::wait() {
    // After a join the thread is no longer joinable, so repeated calls return at once.
    if (m_thread.joinable()) m_thread.join();
}

PelImageUtilsStackBlurTask::PelImageUtilsStackBlurTask(unsigned char* src, unsigned int w, unsigned int h,
                                                       unsigned int radius, int cores, int core, int step,
                                                       unsigned char* stack)
    : m_pSrc(src), m_uWidth(w), m_uHeight(h), m_uRadius(radius), m_nCores(cores), m_nCore(core), m_nStep(step),
      m_pStack(stack) {}

// Joins here, while run()'s object is still whole, not in the base destructor.
PelImageUtilsStackBlurTask::~PelImageUtilsStackBlurTask() { wait(); }

void PelImageUtilsStackBlurTask::run() {
    stackblurJob(m_pSrc, m_uWidth, m_uHeight, m_uRadius, m_nCores, m_nCore, m_nStep, m_pStack);
}

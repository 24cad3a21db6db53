/*
 * Loads a GIF in two passes and composites its frames onto one canvas on demand. load first walks
 * the records to check sizes, then decodes the file and builds tables of frame controls and
 * running end times. onSetTime searches the end times for the current index, and onGetBitmap
 * brings the canvas from the last drawn frame to that one, disposing of the previous frame before
 * drawing the next. The canvas, m_backup and m_nLastDrawIndex must stay in step, because a forward
 * pass continues from the pixels already there.
 */
#include "gif/GifMovieBase.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kGraphicControlCode = 0xF9;
constexpr uint32_t kDefaultDurationMs = 50;
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;

// What browsers draw for an index outside its colour table.
const Rgba kOpaqueBlack(255, 0, 0, 0);

struct ClippedRect {
    int left, top, width, height;
};

// The part of a frame's rectangle on the canvas; false when nothing is.
bool clipToCanvas(const GifImageDesc& desc, int canvasWidth, int canvasHeight, ClippedRect* out) {
    if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0) return false;
    // Past this check at least one column and one row remain: a frame 20 wide at left 90 on a
    // canvas 100 wide keeps 10 columns.
    if (desc.Left >= canvasWidth || desc.Top >= canvasHeight) return false;
    *out = {desc.Left, desc.Top, std::min(desc.Width, canvasWidth - desc.Left),
            std::min(desc.Height, canvasHeight - desc.Top)};
    return true;
}

// The limit of 8 bits keeps the shift at 256 or less, the size of drawFrame's palette. A table
// whose count is not that exact power of two is rejected, and drawFrame then leaves the canvas as
// it is.
bool usableColorMap(const ColorMapObject* map) {
    return map && map->Colors && map->BitsPerPixel >= 0 && map->BitsPerPixel <= 8 &&
           map->ColorCount == (1 << map->BitsPerPixel);
}

Rgba tableColor(const ColorMapObject* map, int index) {
    if (!map->Colors || index < 0 || index >= map->ColorCount) return kOpaqueBlack;
    const GifColorType& c = map->Colors[index];
    return Rgba(255, c.Red, c.Green, c.Blue);
}

uint32_t* pixelWords(Bitmap* canvas) { return reinterpret_cast<uint32_t*>(canvas->m_data); }

}  // namespace

void GifMovieBase::GifCloser::operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
}

GifMovieBase::~GifMovieBase() = default;

bool GifMovieBase::sizesWithinCaps(GifFileType* gif) {
    // Negative sizes count as zero, and the product is taken in 64 bits so that it cannot wrap
    // below the cap.
    if (uint64_t(std::max(gif->SWidth, 0)) * uint64_t(std::max(gif->SHeight, 0)) > kMaxCanvasPixels) return false;
    uint64_t decodedPixels = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        GifByteType* block = nullptr;
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) != GIF_OK) return false;
                // The library decodes a frame's whole rectangle, on the canvas or not.
                const GifImageDesc& desc = gif->Image;
                decodedPixels += uint64_t(std::max(desc.Width, 0)) * uint64_t(std::max(desc.Height, 0));
                // The sum is tested before the frame's data is read. Four frames of 8192 x 8192
                // reach the cap exactly and pass; one more pixel fails.
                if (decodedPixels > kMaxDecodedPixels) return false;
                int codeSize = 0;
                if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
                // The library hands out a record's data block by block and ends with null. The
                // blocks must be used up before the next record type can be read.
                while (block) {
                    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
                }
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
                while (block) {
                    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
                }
                break;
            }
            case TERMINATE_RECORD_TYPE:
                // Only the terminator record counts as success, so a file that breaks off earlier
                // is refused.
                return true;
            default:
                return false;
        }
    }
}

bool GifMovieBase::load(void* userData, InputFunc readFunc, const std::function<bool()>& rewind) {
    if (m_pGif) return false;
    int error = 0;
    {
        // This handle only measures. Its scope closes it before the rewind, and a second handle
        // then decodes from the start.
        std::unique_ptr<GifFileType, GifCloser> sizes(DGifOpen(userData, readFunc, &error));
        if (!sizes || !sizesWithinCaps(sizes.get())) return false;
    }
    if (!rewind()) return false;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(userData, readFunc, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) return false;

    const int count = std::max(gif->ImageCount, 0);
    uint64_t endMs = 0;
    for (int i = 0; i < count; ++i) {
        m_frames.push_back(readFrameControl(gif->SavedImages[i]));
        // Durations of 100 and 50 ms give the ends 100 and 150. The ends never decrease, which the
        // binary search in onSetTime relies on.
        endMs += m_frames.back().durationMs;
        m_frameEndMs.push_back(endMs);
    }
    // The handle is stored last, so a non-null m_pGif means that both tables hold one entry for
    // each frame.
    m_pGif = std::move(gif);
    return true;
}

GifMovieBase::FrameControl GifMovieBase::readFrameControl(const SavedImage& image) {
    FrameControl control{kDefaultDurationMs, false, 0, -1};
    bool timed = false;
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
        const ExtensionBlock& block = image.ExtensionBlocks[b];
        if (block.Function != kGraphicControlCode) continue;
        const bool hasBytes = block.Bytes != nullptr;
        if (!timed) {
            // The first control block times the frame; delays up to 40 ms play as 50 ms.
            timed = true;
            // The delay is a little-endian count of hundredths of a second in bytes 1 and 2: 10
            // and 0 give 100 ms, while 4 and 0 give 40 ms, raised to 50 below.
            const uint32_t delayMs =
                hasBytes && block.ByteCount > 3 ? (block.Bytes[2] * 256u + block.Bytes[1]) * 10u : 0;
            control.durationMs = std::max(delayMs, kDefaultDurationMs);
        }
        if (!hasBytes || block.ByteCount != 4) continue;
        control.transparent = block.Bytes[0] & 1;
        // Bit 0 flags transparency and bits 2 to 4 hold the disposal: a packed byte of 9 means
        // transparent with disposal 2, restore to background.
        control.disposal = (block.Bytes[0] >> 2) & 7;
        if (control.transparent) control.transparentIndex = block.Bytes[3];
    }
    return control;
}

int GifMovieBase::getGifCount() const { return m_pGif ? m_pGif->ImageCount : 0; }

bool GifMovieBase::onGetInfo(Info* info) {
    if (!m_pGif) return false;
    // Saturates below all-ones (the not-yet-computed mark) instead of wrapping
    // on files longer than 49 days, which would loop at a wrong time.
    info->duration = m_frameEndMs.empty() ? 0 : uint32_t(std::min<uint64_t>(m_frameEndMs.back(), UINT32_MAX - 1));
    info->width = m_pGif->SWidth;
    info->height = m_pGif->SHeight;
    info->isOpaque = false;
    return true;
}

bool GifMovieBase::onSetTime(uint32_t timeMs) {
    if (!m_pGif) return false;
    // Frame i shows from just after the end of frame i - 1 up to its own end, inclusive.
    const auto end = std::lower_bound(m_frameEndMs.begin(), m_frameEndMs.end(), uint64_t(timeMs));
    if (end != m_frameEndMs.end()) {
        // With ends at 100 and 150, time 100 selects frame 0 and time 101 frame 1. The result is
        // false when that frame is already on the canvas.
        m_nCurrIndex = int32_t(end - m_frameEndMs.begin());
        return m_nCurrIndex != m_nLastDrawIndex;
    }
    // A time past the last end holds the last frame.
    m_nCurrIndex = int32_t(m_frames.size()) - 1;
    return true;
}

GifFrame GifMovieBase::getGifFrameByIndex(uint32_t index) {
    if (!m_pGif || index >= uint32_t(getGifCount())) return GifFrame();
    m_nCurrIndex = int32_t(index);
    // The same m_bitmap is drawn into by each call, so a later call changes the pixels behind a
    // GifFrame returned earlier.
    onGetBitmap(&m_bitmap);
    return GifFrame(&m_bitmap, FrameData(m_frames[index].durationMs, index));
}

// Compares the rectangles as the file gives them, before clipping to the canvas; equal rectangles
// count as covered.
bool GifMovieBase::covers(int next, int previous) const {
    const GifImageDesc& n = m_pGif->SavedImages[next].ImageDesc;
    const GifImageDesc& p = m_pGif->SavedImages[previous].ImageDesc;
    return p.Left >= n.Left && p.Left + p.Width <= n.Left + n.Width && p.Top >= n.Top &&
           p.Top + p.Height <= n.Top + n.Height;
}

// An opaque frame that covers the previous one overwrites all of its pixels, so disposing of it
// first would change nothing visible and is skipped.
bool GifMovieBase::clearedBefore(int previous, int current) const {
    const int disposal = m_frames[previous].disposal;
    return (disposal == kDisposeBackground || disposal == kDisposePrevious) &&
           (m_frames[current].transparent || !covers(current, previous));
}

Rgba GifMovieBase::paintingColor() const {
    // Every pass paints with frame 0's choice, wherever it starts, so that a frame
    // looks the same however it was reached.
    const ColorMapObject* global = m_pGif->SColorMap;
    // A default Rgba is fully transparent, so the canvas starts see-through when frame 0 uses
    // transparency or there is no global table.
    if (m_frames[0].transparent || !global) return Rgba();
    return tableColor(global, m_pGif->SBackGroundColor);
}

void GifMovieBase::disposeBefore(int previous, int current, Bitmap* canvas, Rgba paint) {
    if (clearedBefore(previous, current)) {
        if (m_frames[previous].disposal == kDisposeBackground) {
            ClippedRect rect;
            if (clipToCanvas(m_pGif->SavedImages[previous].ImageDesc, m_pGif->SWidth, m_pGif->SHeight, &rect)) {
                const uint32_t word = packRgba(paint);
                for (int y = rect.top; y < rect.top + rect.height; ++y) {
                    uint32_t* row = pixelWords(canvas) + size_t(y) * canvas->m_width + rect.left;
                    std::fill_n(row, rect.width, word);
                }
            }
        } else {
            // m_backup holds the canvas from before the previous frame was drawn. Exchanging the
            // buffers restores it without a copy, and what is left in m_backup is out of date from
            // then on.
            canvas->swap(&m_backup);
        }
    }
    // The save comes after the previous frame's disposal and before the current frame is drawn, so
    // a later restore brings back exactly what lay beneath the current frame.
    if (m_frames[current].disposal == kDisposePrevious) {
        memcpy(m_backup.m_data, canvas->m_data, size_t(canvas->getPixelLenth()) * sizeof(Rgba));
    }
}

void GifMovieBase::drawFrame(int index, Bitmap* canvas) const {
    const SavedImage& image = m_pGif->SavedImages[index];
    const GifImageDesc& desc = image.ImageDesc;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : m_pGif->SColorMap;
    ClippedRect rect;
    if (!usableColorMap(map) || !image.RasterBits ||
        !clipToCanvas(desc, m_pGif->SWidth, m_pGif->SHeight, &rect)) {
        return;
    }
    uint32_t palette[256];
    // A raster byte can hold any value up to 255, so all 256 entries are filled and the loops
    // below need no bounds check. With a table of four colours, entries 4 to 255 are opaque black.
    for (int i = 0; i < 256; ++i) palette[i] = packRgba(tableColor(map, i));

    const int transparentIndex = m_frames[index].transparentIndex;
    for (int y = 0; y < rect.height; ++y) {
        // Source rows are desc.Width apart even when clipping draws fewer columns; stepping by
        // rect.width would skew the picture.
        const GifByteType* src = image.RasterBits + size_t(y) * desc.Width;
        uint32_t* dst = pixelWords(canvas) + size_t(rect.top + y) * canvas->m_width + rect.left;
        if (transparentIndex < 0) {
            for (int x = 0; x < rect.width; ++x) dst[x] = palette[src[x]];
        } else {
            for (int x = 0; x < rect.width; ++x) {
                // Transparent pixels are skipped, not written, so whatever the earlier frames left
                // there shows through.
                if (src[x] != transparentIndex) dst[x] = palette[src[x]];
            }
        }
    }
}

bool GifMovieBase::onGetBitmap(Bitmap* canvas) {
    if (!m_pGif || m_pGif->ImageCount < 1) return false;
    canvas->m_width = uint32_t(std::max(m_pGif->SWidth, 0));
    canvas->m_hight = uint32_t(std::max(m_pGif->SHeight, 0));
    if (canvas->m_width == 0 || canvas->m_hight == 0) return false;
    if (m_nLastDrawIndex >= 0 && m_nLastDrawIndex == m_nCurrIndex) return true;

    // With frame 5 on the canvas, a request for 7 composites 6 and 7. A request for 3 finds 6 > 3
    // and starts over from 0.
    int start = m_nLastDrawIndex + 1;
    if (m_nLastDrawIndex < 0 || !canvas->isValid()) {
        canvas->resetBitmap();
        m_backup.resetBitmap();
        m_backup.m_width = canvas->m_width;
        m_backup.m_hight = canvas->m_hight;
        // Both buffers are needed for compositing, so if either allocation fails both are given
        // up, and the next call tries again.
        if (!canvas->allocateBitmap() || !m_backup.allocateBitmap()) {
            canvas->resetBitmap();
            m_backup.resetBitmap();
            return false;
        }
        start = 0;
    } else if (start > m_nCurrIndex) {
        start = 0;
    }
    // Before a time or an index has been set m_nCurrIndex is -1, which the clamp turns into frame
    // 0.
    const int last = std::clamp(m_nCurrIndex, 0, m_pGif->ImageCount - 1);
    const Rgba paint = paintingColor();
    for (int i = start; i <= last; ++i) {
        if (i == 0) {
            canvas->eraseColor(paint);
            // Frame 0 does not pass through disposeBefore, so its backup is made here: restoring
            // after it gives the freshly painted canvas.
            m_backup.eraseColor(paint);
        } else {
            disposeBefore(i - 1, i, canvas, paint);
        }
        // A frame the next step clears again is not drawn on the way.
        if (i == last || !clearedBefore(i, i + 1)) drawFrame(i, canvas);
    }
    // The last frame stays on the canvas undisposed. Its disposal is applied when a later forward
    // pass starts at last + 1.
    m_nLastDrawIndex = last;
    return true;
}

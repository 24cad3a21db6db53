/*
 * Turns a filled PreviewModel into a single HTML string: a heading, the warnings, an SVG timeline,
 * an optional film player and thumbnails embedded as base64. Play times become chart positions
 * through one linear scale fixed when PageWriter is constructed, and the inline script gets the
 * same scale through data attributes of the SVG. The chart's rows are collected in a buffer of
 * their own, because the drawing's height is known only once the bars have been laid out. Text
 * from the story is cleaned to valid UTF-8 and escaped on its way into the markup.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "render/Preview.h"

namespace {

// Chart geometry in SVG units (the chart scales to the page's width).
constexpr double kLabelWidth = 110;  // lane names on the left
constexpr double kPlotWidth = PreviewModel::kWaveformColumns;  // one waveform column a unit
constexpr double kRightMargin = 90;  // room for the film's end and labels that run past a bar
// 110 + 1000 + 90 = 1200 units, the width of the viewBox.
constexpr double kChartWidth = kLabelWidth + kPlotWidth + kRightMargin;
constexpr double kAxisHeight = 34;
constexpr double kRowHeight = 24;
constexpr double kBarHeight = 18;
constexpr double kLanePadding = 6;
constexpr double kWaveHeight = 90;
// Must equal the font-size of #chart in kStyle: the label widths computed here are estimates from
// this number, since nothing measures the real glyphs.
constexpr double kFontSize = 11;

// These names also become the lane-... classes that kStyle colours and the data-lane attributes,
// so a renamed lane needs its CSS rule renamed too.
const char* laneName(PreviewLane lane) {
    switch (lane) {
        case PreviewLane::Scene: return "scene";
        case PreviewLane::Video: return "video";
        case PreviewLane::Pictures: return "pictures";
        case PreviewLane::Text: return "text";
        case PreviewLane::Sounds: return "sounds";
    }
    return "";
}
// Drawing order from top to bottom. A lane absent from this list gets no row, and its items would
// not appear in the chart.
constexpr PreviewLane kLanes[] = {PreviewLane::Scene, PreviewLane::Video, PreviewLane::Pictures, PreviewLane::Text,
                                  PreviewLane::Sounds};

// Well-formed UTF-8 without control characters (shown as U+FFFD), one code point an entry.
std::vector<std::string> codePoints(const std::string& text) {
    std::vector<std::string> points;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        // The lead byte's high bits give the sequence length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3,
        // 0xF0 is 4. A stray continuation byte such as 0x80 gives 0 and is rejected below.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The length is checked against the end of the text first, so that the loop over the
        // continuation bytes cannot read past it.
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid && length == 1 && lead < 0x20 && lead != '\n' && lead != '\t') valid = false;
        if (valid && length > 1) {
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            unsigned value = lead & (0x7F >> length);
            // Each continuation byte adds six bits: E2 80 A6 starts with 0x2, becomes 0x80 and
            // then 0x2026, the ellipsis.
            for (size_t k = 1; k < length; ++k) value = (value << 6) | (bytes[i + k] & 0x3F);
            // Indexed by sequence length: the smallest value that needs that many bytes. C0 80
            // decodes to 0, below 0x80, and is refused as an overlong form.
            const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = value >= smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        }
        // Skips one byte, not the whole claimed length, so a good character right after a broken
        // lead byte is still read. A sequence cut short can therefore give several U+FFFD in a
        // row.
        if (!valid) {
            points.emplace_back("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        points.emplace_back(text.substr(i, length));
        i += length;
    }
    return points;
}

// Text for HTML and SVG content and attribute values.
std::string escaped(const std::string& text) {
    std::string out;
    // Each source character is replaced once and the output is not scanned again, so the & of an
    // inserted entity stays as it is. Text that is escaped already must not be passed in, or its
    // entities would show literally.
    for (const std::string& point : codePoints(text)) {
        if (point == "&") out += "&amp;";
        else if (point == "<") out += "&lt;";
        else if (point == ">") out += "&gt;";
        else if (point == "\"") out += "&quot;";
        else if (point == "'") out += "&#39;";
        else out += point;
    }
    return out;
}

// Width of a code point at the chart's font size: CJK and other wide characters take a full em.
double pointWidth(const std::string& point) { return point.size() >= 3 ? kFontSize : kFontSize * 0.6; }

// The first line of the text, cut with an ellipsis to fit `width` ("" when not even that fits).
std::string fitted(const std::string& text, double width) {
    const std::vector<std::string> points = codePoints(text);
    const auto newline = std::find(points.begin(), points.end(), "\n");
    // Measures up to the first line break only. The uncut return below also requires that there is
    // no break, so "ab\ncd" gives "ab" with an ellipsis even in a wide bar, showing that more text
    // follows.
    double whole = 0;
    for (auto point = points.begin(); point != newline; ++point) whole += pointWidth(*point);
    std::string out;
    if (newline == points.end() && whole <= width) {
        for (const std::string& point : points) out += point;
        return out;
    }
    const double ellipsis = kFontSize * 0.7;
    double used = 0;
    // Room for the ellipsis is reserved before each character is taken, so the result stays within
    // the width. With 30 units and narrow characters of 6.6, three fit (19.8 + 7.7 = 27.5) and a
    // fourth would need 34.1.
    for (auto point = points.begin(); point != newline && used + pointWidth(*point) + ellipsis <= width; ++point) {
        out += *point;
        used += pointWidth(*point);
    }
    return ellipsis <= width ? out + "\xE2\x80\xA6" : "";
}

// Estimated like the labels in fitted(). writeLane reserves room for warnings with it and writeBar
// places them with it, so both must keep using the same measure.
double textWidth(const std::string& text) {
    double width = 0;
    for (const std::string& point : codePoints(text)) width += pointWidth(point);
    return width;
}

// The pattern must hold exactly one floating-point conversion. Output beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}
std::string units(double value) { return format("%.2f", value); }

// Shows no more decimals than needed, except that anything finer than a tenth gets three: 2000
// gives "2 s", 1500 "1.5 s" and 1250 "1.250 s".
std::string seconds(long long ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return format(ms % 100 == 0 ? "%.1f s" : "%.3f s", double(ms) / 1000.0);
}

// A path as a URL path: bytes other than letters, digits, "-._~/" percent-encoded.
std::string urlPath(const std::string& path) {
    std::string out;
    // The bytes are taken as unsigned, as isalnum requires and so that %02X yields two digits for
    // bytes from 0x80 up. A space becomes %20 and a literal % becomes %25; quotes, & and < are
    // encoded as well, which lets write() put the result into an attribute without escaped().
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string itemName(const PreviewItem& item) { return item.kind + " " + std::to_string(item.id); }

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every three bytes, rounded up: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes missing from the last group count as zero bits and are marked by "=" below. The
        // single byte 0x4D makes the chunk 0x4D0000, whose first two six-bit groups are 19 and 16:
        // "TQ==".
        const unsigned chunk = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0);
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

// The class names and ids here are the ones PageWriter emits, some of them assembled from lane
// names and sound kinds, so they must change together. Colours go through custom properties, which
// lets the dark scheme replace the values without repeating the rules. The 240px of the figures
// repeats kThumbnailWidth.
const char* const kStyle = R"CSS(
:root { color-scheme: light dark; --bg: #ffffff; --fg: #1f2328; --muted: #59636e; --grid: #d8dee4; --panel: #f6f8fa;
  --scene: #8250df; --video: #cf222e; --pictures: #0969da; --text: #9a6700; --sounds: #1a7f37; --on-bar: #ffffff;
  --wave: #24292f; --voice: #1a7f3733; --effect: #bc4c0033; --warn: #d1242f; --cursor: #e16f24; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #0d1117; --fg: #e6edf3; --muted: #9198a1; --grid: #30363d; --panel: #161b22;
    --scene: #a371f7; --video: #ff7b72; --pictures: #58a6ff; --text: #d29922; --sounds: #3fb950; --on-bar: #0d1117;
    --wave: #c9d1d9; --voice: #3fb95040; --effect: #f0883e40; --warn: #ff7b72; --cursor: #ffa657; }
}
* { box-sizing: border-box; }
body { margin: 0 auto; padding: 16px; max-width: 1600px; background: var(--bg); color: var(--fg);
  font: 14px/1.45 system-ui, sans-serif; }
h1 { font-size: 1.4em; margin: 0 0 4px; overflow-wrap: anywhere; }
h2 { font-size: 1.1em; margin: 20px 0 8px; }
.summary { color: var(--muted); margin: 0; }
.scroll { overflow-x: auto; background: var(--panel); border-radius: 6px; }
#chart { display: block; width: 100%; min-width: 1100px; height: auto; font-size: 11px; }
#chart text { fill: var(--fg); }
#chart .lane-name { fill: var(--muted); font-weight: 600; }
#chart .grid { stroke: var(--grid); stroke-width: 1; }
#chart .tick { fill: var(--muted); }
#chart .bar rect { stroke: none; }
#chart .lane-scene rect { fill: var(--scene); }
#chart .lane-video rect { fill: var(--video); }
#chart .lane-pictures rect { fill: var(--pictures); }
#chart .lane-text rect { fill: var(--text); }
#chart .lane-sounds rect { fill: var(--sounds); }
#chart .bar text { fill: var(--on-bar); pointer-events: none; }
#chart .added rect { stroke: var(--fg); stroke-width: 1.5; stroke-dasharray: 4 2; }
#chart .flagged rect { stroke: var(--warn); stroke-width: 2.5; }
#chart text.warn { fill: var(--warn); font-weight: 600; }
#chart .rule-scene { stroke: var(--scene); stroke-width: 1.5; }
#chart .rule-cut { stroke: var(--scene); stroke-width: 1; stroke-dasharray: 5 3; }
#chart .rule-end { stroke: var(--fg); stroke-width: 2; }
#chart .wave { stroke: var(--wave); stroke-width: 1; fill: none; }
#chart .span-voice { fill: var(--voice); }
#chart .span-effect { fill: var(--effect); }
#chart #cursor { stroke: var(--cursor); stroke-width: 2; }
#chart .bar:hover rect { filter: brightness(1.2); }
.findings { margin: 0; padding-left: 20px; }
.findings li { margin: 2px 0; overflow-wrap: anywhere; }
.findings .warn { color: var(--warn); font-weight: 600; }
video { display: block; width: 100%; max-width: 640px; margin-top: 12px; background: #000; }
.strip { display: flex; flex-wrap: wrap; gap: 12px; }
figure { margin: 0; width: 240px; max-width: 100%; }
figure img { display: block; width: 240px; max-width: 100%; height: auto; border-radius: 4px; }
figcaption { font-size: 12px; color: var(--muted); overflow-wrap: anywhere; }
figcaption b { color: var(--fg); }
#readout { color: var(--muted); font-variant-numeric: tabular-nums; }
@media (max-width: 700px) { body { padding: 8px; } figure { width: calc(50% - 6px); } figure img { width: 100%; } }
)CSS";

// Moves the cursor to a play time; the film drives it while it plays, a click on the chart seeks the film.
const char* const kScript = R"JS(
(function () {
  var chart = document.getElementById('chart');
  var cursor = document.getElementById('cursor');
  var readout = document.getElementById('readout');
  var originX = Number(chart.getAttribute('data-origin-x'));
  var unitsPerMs = Number(chart.getAttribute('data-units-per-ms'));
  var durationMs = Number(chart.getAttribute('data-duration-ms'));
  window.tavoPreviewTime = function (ms) {
    var t = Math.max(0, Math.min(durationMs, Number(ms) || 0));
    var x = originX + t * unitsPerMs;
    cursor.setAttribute('x1', x);
    cursor.setAttribute('x2', x);
    readout.textContent = (t / 1000).toFixed(2) + ' s';
    return x;
  };
  var film = document.getElementById('film');
  if (!film) return;
  film.addEventListener('timeupdate', function () { window.tavoPreviewTime(film.currentTime * 1000); });
  chart.addEventListener('click', function (event) {
    var point = chart.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    var x = point.matrixTransform(chart.getScreenCTM().inverse()).x;
    film.currentTime = Math.max(0, (x - originX) / unitsPerMs) / 1000;
    window.tavoPreviewTime(film.currentTime * 1000);
  });
})();
)JS";

// Builds one page and is then done: write() appends to m_out without clearing it, so a second call
// would repeat the document. The chart's rows go to m_body while the page itself grows in m_out;
// writeChart joins the two.
class PageWriter {
public:
    explicit PageWriter(const PreviewModel& model) : m_model(model) {
        // The film's length fills the plot whatever it is: 20000 ms gives 0.05 units per ms. The
        // minimum of 1 ms avoids a division by zero for an empty story.
        m_unitsPerMs = kPlotWidth / double(std::max(model.durationMs, 1LL));
    }

    std::string write();

private:
    // For a 20 s film, 5000 ms lies at 110 + 250 = 360. Times are not clamped, so an item that
    // ends after the film runs into the right margin.
    double xAt(long long ms) const { return kLabelWidth + double(ms) * m_unitsPerMs; }
    void writeChart();
    void writeAxis(double height);
    // Returns the y just below the lane, which is the top of the next one. writeWaveform works the
    // same way.
    double writeLane(PreviewLane lane, double top);
    void writeBar(size_t index, double y);
    double writeWaveform(double top);
    void writeFindings();
    void writeThumbnails();

    // Held by reference: the model must outlive the writer.
    const PreviewModel& m_model;
    double m_unitsPerMs = 1;
    std::string m_out;
    std::string m_body;  // the chart's rows, written before its height is known
};

void PageWriter::writeAxis(double height) {
    // A tick every 0.1, 0.2, 0.5, 1, 2, 5 ... s, at most 16 across the film.
    long long step = 100;
    for (int k = 0; m_model.durationMs / step > 16; ++k) step *= (k % 3 == 1) ? 5 : 2;
    // The tick at 0 is kept however short the film is. Others end as soon as one comes within 40
    // units of the film's end, where its label would run into the end label; in a 20 s film that
    // is the last 800 ms. Later ticks would be closer still, hence the break.
    for (long long ms = 0; ms <= m_model.durationMs; ms += step) {
        // The film's end has its own label.
        if (ms > 0 && xAt(m_model.durationMs) - xAt(ms) < 40) break;
        const std::string x = units(xAt(ms));
        m_out += "<line class=\"grid\" x1=\"" + x + "\" y1=\"" + units(kAxisHeight - 6) + "\" x2=\"" + x + "\" y2=\"" +
                 units(height) + "\"/>";
        m_out += "<text class=\"tick\" x=\"" + x + "\" y=\"" + units(kAxisHeight - 10) + "\" text-anchor=\"middle\">" +
                 seconds(ms) + "</text>\n";
    }
}

void PageWriter::writeBar(size_t index, double y) {
    const PreviewItem& item = m_model.items[index];
    const double x = xAt(item.startMs);
    // At least one unit wide, so an item of no or very short length can still be seen: 10 ms of a
    // 20 s film would be half a unit. writeLane applies the same minimum when it assigns rows.
    const double width = std::max(xAt(item.endMs) - x, 1.0);
    std::string classes = "bar lane-" + std::string(laneName(item.lane));
    if (item.addedByPlayer) classes += " added";
    if (!item.findings.empty()) classes += " flagged";
    // The element id uses the position in m_model.items, not the item's own id, which different
    // kinds may share. writeFindings links to the same "item-" number.
    m_body += "<g class=\"" + classes + "\" id=\"item-" + std::to_string(index) + "\" data-kind=\"" + escaped(item.kind) +
              "\" data-id=\"" + std::to_string(item.id) + "\" data-start=\"" + std::to_string(item.startMs) +
              "\" data-end=\"" + std::to_string(item.endMs) + "\">";
    // Assembled as plain text and escaped once as a whole. The line breaks survive, as codePoints
    // lets them through, and separate the values in the tooltip.
    std::string tip = itemName(item) + (item.addedByPlayer ? " (added by the player)" : "");
    for (const auto& value : item.values) tip += "\n" + value.first + ": " + value.second;
    for (const auto& finding : item.findings) tip += "\nwarning: " + finding.detail;
    m_body += "<title>" + escaped(tip) + "</title>";
    m_body += "<rect x=\"" + units(x) + "\" y=\"" + units(y) + "\" width=\"" + units(width) + "\" height=\"" +
              units(kBarHeight) + "\" rx=\"3\"/>";
    std::string label = itemName(item);
    // For most lanes the source is treated as a path and its last part is enough. In the text lane
    // the source is shown in full instead, since a slash in it would otherwise cut away the words
    // before it.
    if (!item.source.empty()) label += " \xC2\xB7 " + std::filesystem::path(item.source).filename().string();
    if (item.lane == PreviewLane::Text && !item.source.empty()) label = itemName(item) + " \xC2\xB7 " + item.source;
    // Four units stay free on each side of the label. A bar of 60 units leaves 52, and "picture
    // 12" (66 wide) is shown as "pictur" with an ellipsis.
    const std::string shown = fitted(label, width - 8);
    if (!shown.empty())
        m_body += "<text x=\"" + units(x + 4) + "\" y=\"" + units(y + kBarHeight - 5) + "\">" + escaped(shown) + "</text>";
    m_body += "</g>";
    // The warnings start 4 units after the bar and each advances by its width plus 6. For one
    // warning that is the 10 plus text width that writeLane reserves; wider gaps here need a
    // larger reserve there, or the notes would cover the next bar of the row.
    double after = x + width + 4;
    for (const auto& finding : item.findings) {
        const std::string note = "\xE2\x9A\xA0 " + finding.brief;
        m_body += "<text class=\"warn\" data-item=\"item-" + std::to_string(index) + "\" x=\"" + units(after) +
                  "\" y=\"" + units(y + kBarHeight - 5) + "\">" + escaped(note) + "</text>";
        after += textWidth(note) + 6;
    }
    m_body += "\n";
}

double PageWriter::writeLane(PreviewLane lane, double top) {
    // Bars that overlap in time (or a bar and the warning written after it) take separate rows.
    std::vector<double> rowEnds;
    std::vector<std::pair<size_t, size_t>> placed;  // item, row
    for (size_t i = 0; i < m_model.items.size(); ++i) {
        const PreviewItem& item = m_model.items[i];
        if (item.lane != lane) continue;
        const double from = xAt(item.startMs);
        double to = std::max(xAt(item.endMs), from + 1);
        for (const auto& finding : item.findings) to += 10 + textWidth("\xE2\x9A\xA0 " + finding.brief);
        // Takes the first row whose last bar has ended, with 0.01 of tolerance so that rounding
        // does not separate bars that merely touch. Bars at 0-2 s, 1-3 s and 2-4 s get rows 0, 1
        // and 0. Items out of time order cannot overlap either, but may open more rows than
        // necessary.
        size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] > from + 0.01) ++row;
        if (row == rowEnds.size()) rowEnds.push_back(0);
        rowEnds[row] = to;
        placed.emplace_back(i, row);
    }
    // An empty lane keeps one row, so its name has a place: 24 + 12 = 36 units high, and 60 with
    // two rows.
    const size_t rows = std::max<size_t>(rowEnds.size(), 1);
    const double height = double(rows) * kRowHeight + 2 * kLanePadding;
    m_body += "<g class=\"lane\" data-lane=\"" + std::string(laneName(lane)) + "\">";
    m_body += "<line class=\"grid\" x1=\"0\" y1=\"" + units(top) + "\" x2=\"" + units(kChartWidth) + "\" y2=\"" +
              units(top) + "\"/>";
    m_body += "<text class=\"lane-name\" x=\"8\" y=\"" + units(top + kLanePadding + kBarHeight - 5) + "\">" +
              laneName(lane) + "</text>\n";
    // Written after all rows are assigned. The last term centres the 18-unit bar in its 24-unit
    // row, so in a lane starting at 34 the first bar sits at 43 and one in the second row at 67.
    for (const auto& [index, row] : placed)
        writeBar(index, top + kLanePadding + double(row) * kRowHeight + (kRowHeight - kBarHeight) / 2);
    m_body += "</g>\n";
    return top + height;
}

double PageWriter::writeWaveform(double top) {
    const double middle = top + kWaveHeight / 2;
    // Leaves 4 units free above and below a full-scale wave: 45 - 4 = 41.
    const double half = kWaveHeight / 2 - 4;
    m_body += "<g class=\"lane\" data-lane=\"merged sound\">";
    m_body += "<line class=\"grid\" x1=\"0\" y1=\"" + units(top) + "\" x2=\"" + units(kChartWidth) + "\" y2=\"" +
              units(top) + "\"/>";
    m_body += "<text class=\"lane-name\" x=\"8\" y=\"" + units(top + 17) + "\">merged sound</text>\n";
    // Voice lines and effects shaded behind the wave: the music dips under the voices.
    for (const PreviewItem& item : m_model.items) {
        if (!item.isSound || item.kind == "music") continue;
        const double x = xAt(item.startMs);
        // The kind completes the class name, and kStyle has fills for span-voice and span-effect.
        // Another kind of sound needs a rule there, or SVG fills its span black.
        m_body += "<rect class=\"span-" + item.kind + "\" x=\"" + units(x) + "\" y=\"" + units(top + 2) + "\" width=\"" +
                  units(std::max(xAt(item.endMs) - x, 1.0)) + "\" height=\"" + units(kWaveHeight - 4) + "\"><title>" +
                  escaped(itemName(item) + ": " + seconds(item.startMs) + " to " + seconds(item.endMs)) +
                  "</title></rect>";
        m_body += "<text class=\"tick\" x=\"" + units(x + 3) + "\" y=\"" + units(top + 13) + "\">" +
                  escaped(itemName(item)) + "</text>\n";
    }
    std::string path;
    for (size_t column = 0; column < m_model.waveform.size(); ++column) {
        const auto [low, high] = m_model.waveform[column];
        // The middle of the column's one-unit slot: column 0 is drawn at 110.5. The wave lines up
        // with the time axis as long as the model holds kWaveformColumns entries.
        const double x = kLabelWidth + double(column) + 0.5;
        // SVG's y grows downwards, so the highest sample gets the smaller y: 16384 lies 20.5 units
        // above the middle line.
        const double yHigh = middle - double(high) / 32768.0 * half;
        // Silence has low equal to high, and a line of zero length would not be drawn. The extra
        // half unit keeps a thin trace there.
        const double yLow = std::max(middle - double(low) / 32768.0 * half, yHigh + 0.5);
        // Each column is a move and a vertical stroke inside one shared path, which spares the
        // page an element per column.
        path += "M" + units(x) + " " + units(yHigh) + "V" + units(yLow);
    }
    if (!path.empty()) m_body += "<path class=\"wave\" d=\"" + path + "\"/>\n";
    m_body += "</g>\n";
    return top + kWaveHeight;
}

void PageWriter::writeChart() {
    double top = kAxisHeight;
    // Fills m_body before anything of the chart reaches m_out, because the viewBox, the grid lines
    // and the rules all need the final height.
    for (PreviewLane lane : kLanes) top = writeLane(lane, top);
    top = writeWaveform(top);
    const double height = top + 8;

    // The data attributes let kScript compute the same positions as xAt. The scale has nine
    // significant digits because two decimals would lose it: a film of one hour has about 0.000278
    // units per ms, which units() would print as 0.00.
    m_out += "<div class=\"scroll\"><svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
             units(kChartWidth) + " " + units(height) + "\" role=\"img\" aria-label=\"timeline\" data-origin-x=\"" +
             units(kLabelWidth) + "\" data-units-per-ms=\"" + format("%.9g", m_unitsPerMs) + "\" data-duration-ms=\"" +
             std::to_string(m_model.durationMs) + "\">\n";
    // SVG paints in document order: grid lines first, so the bars cover them, then the rows, and
    // after those the scene and camera rules, the end line and the cursor on top.
    writeAxis(height);
    m_out += m_body;
    for (const PreviewMarker& marker : m_model.markers) {
        const std::string x = units(xAt(marker.atMs));
        const bool scene = marker.kind == PreviewMarker::Scene;
        m_out += "<line class=\"" + std::string(scene ? "rule-scene" : "rule-cut") + "\" x1=\"" + x + "\" y1=\"" +
                 units(kAxisHeight - 6) + "\" x2=\"" + x + "\" y2=\"" + units(height) + "\"><title>" +
                 (scene ? "scene " : "camera cut ") + std::to_string(marker.id) + " at " + seconds(marker.atMs) +
                 "</title></line>\n";
    }
    const std::string endX = units(xAt(m_model.durationMs));
    m_out += "<line class=\"rule-end\" x1=\"" + endX + "\" y1=\"" + units(kAxisHeight - 6) + "\" x2=\"" + endX +
             "\" y2=\"" + units(height) + "\"/><text x=\"" + units(xAt(m_model.durationMs) + 4) + "\" y=\"" +
             units(kAxisHeight - 10) + "\">end " + seconds(m_model.durationMs) + "</text>\n";
    // Starts at time 0 and needs no film. kScript finds the line by its id and moves x1 and x2.
    m_out += "<line id=\"cursor\" x1=\"" + units(kLabelWidth) + "\" y1=\"" + units(kAxisHeight - 6) + "\" x2=\"" +
             units(kLabelWidth) + "\" y2=\"" + units(height) + "\"/>\n";
    m_out += "</svg></div>\n";
}

void PageWriter::writeFindings() {
    std::string list;
    for (const std::string& warning : m_model.storyWarnings)
        list += "<li><span class=\"warn\">\xE2\x9A\xA0</span> " + escaped(warning) + "</li>\n";
    // Each entry links to its bar through the id that writeBar gave it, so both must number the
    // items by their position in the model.
    for (size_t i = 0; i < m_model.items.size(); ++i) {
        for (const auto& finding : m_model.items[i].findings) {
            list += "<li><span class=\"warn\">\xE2\x9A\xA0</span> <a href=\"#item-" + std::to_string(i) + "\">" +
                    escaped(itemName(m_model.items[i])) + "</a> at " + seconds(m_model.items[i].startMs) + ": " +
                    escaped(finding.detail) + "</li>\n";
        }
    }
    // A story without warnings gets no section at all, not an empty heading.
    if (list.empty()) return;
    m_out += "<section id=\"findings\"><h2>Warnings</h2><ul class=\"findings\">\n" + list + "</ul></section>\n";
}

void PageWriter::writeThumbnails() {
    m_out += "<section><h2>Frames at each start</h2><div class=\"strip\">\n";
    for (const PreviewThumbnail& thumbnail : m_model.thumbnails) {
        std::string names;
        for (const std::string& name : thumbnail.startingItems) names += (names.empty() ? "" : ", ") + name;
        // The picture is embedded because the page's policy allows images from data: alone; a link
        // to a PNG file would be blocked.
        m_out += "<figure><img class=\"thumbnail\" data-ms=\"" + std::to_string(thumbnail.atMs) + "\" width=\"" +
                 std::to_string(kThumbnailWidth) + "\" height=\"" + std::to_string(kThumbnailHeight) + "\" alt=\"frame at " +
                 seconds(thumbnail.atMs) + "\" src=\"data:image/png;base64," + base64(thumbnail.png) +
                 "\"><figcaption><b>" + seconds(thumbnail.atMs) + "</b> " + escaped(names) + "</figcaption></figure>\n";
    }
    m_out += "</div></section>\n";
}

std::string PageWriter::write() {
    const std::string name = std::filesystem::path(m_model.storyPath).filename().string();
    // Counts what writeFindings lists, the story's warnings plus the findings of every item, so
    // the number in the summary matches the list.
    size_t flagged = m_model.storyWarnings.size();
    for (const PreviewItem& item : m_model.items) flagged += item.findings.size();
    // The policy starts from 'none' and opens only what the page uses: images as data URIs, media
    // from its own origin or from files, inline style and inline script. Any new kind of resource
    // has to be added here or the browser refuses it.
    m_out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"color-scheme\" content=\"light dark\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
             "media-src 'self' file:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
             "<link rel=\"icon\" href=\"data:,\">\n<title>" +
             escaped(name) + " \xE2\x80\x94 preview</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    m_out += "<header><h1>" + escaped(name) + "</h1><p class=\"summary\">" + seconds(m_model.durationMs) + " \xC2\xB7 " +
             std::to_string(m_model.items.size()) + " items \xC2\xB7 " + std::to_string(flagged) +
             (flagged == 1 ? " warning" : " warnings") + " \xC2\xB7 cursor <span id=\"readout\">0.00 s</span></p></header>\n";
    writeFindings();
    m_out += "<section><h2>Timeline</h2>\n";
    writeChart();
    // Without a film there is no player; kScript then stops after defining tavoPreviewTime, so
    // clicks on the chart do nothing.
    if (!m_model.filmReference.empty())
        m_out += "<video id=\"film\" controls preload=\"metadata\" src=\"" + urlPath(m_model.filmReference) + "\"></video>\n";
    m_out += "</section>\n";
    writeThumbnails();
    // Comes last because the script runs at once and looks up the chart, the cursor, the readout
    // and the film, which must exist by then.
    m_out += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
    return m_out;
}

}  // namespace

std::string previewHtml(const PreviewModel& model) { return PageWriter(model).write(); }

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The plain reading of the GIF compositing rules, used as the oracle for the
// movies: every frame from 0 to n is disposed of and drawn, pixel by pixel
// with a bounds test, with no shortcut. Returns the canvas as RGBA bytes, or
// an empty vector when giflib cannot read the file.
namespace giftest {

std::vector<uint8_t> referenceFrame(const std::string& gifBytes, int frameIndex);

}  // namespace giftest

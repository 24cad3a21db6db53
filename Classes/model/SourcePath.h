#pragma once

#include <string>

// Where the player finds the file (or folder) an item's source names: an absolute
// path is taken as it is; a relative one is looked for in the folder of the
// document first, then in the working directory. Returns the path that exists,
// or "" when it exists nowhere. An empty documentPath (a document given as text)
// leaves only the working directory. Any thread.
std::string resolveSourcePath(const std::string& documentPath, const std::string& source);

// A frame animation's folder holds 00.png (the sprite's own picture) and the frames
// 01.png, 02.png ... up to the first missing number, kMaxAnimationFrames at most.
constexpr int kMaxAnimationFrames = 19;
// "folder/07.png" for number 7.
std::string animationFramePath(const std::string& folder, int number);

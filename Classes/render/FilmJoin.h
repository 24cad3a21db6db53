#pragma once

#include <string>
#include <vector>

#include "render/FilmRender.h"

// Joining a film rendered in frame ranges: each range film (H.264 only, starting with
// a key frame) carries a note of the frames it holds; the join copies their pictures
// in order, then the sound film's AAC, into one film without encoding anything.

// What a range film says about itself: frames [first, end) of a film of `frames`
// frames at `fps`, encoded with `settings` (size, quality and speed, the same text
// for every range of one film).
struct FilmRangeNote {
    long long first = 0;
    long long end = 0;
    long long frames = 0;
    int fps = 0;
    std::string settings;
};

// The container comment a range film is written with, and its reading (false when
// the text is not such a note).
std::string formatRangeNote(const FilmRangeNote& note);
bool parseRangeNote(const std::string& text, FilmRangeNote& note);

struct FilmJoinResult {
    bool ok = false;
    std::string error;  // in words, naming the file at fault
    long long frames = 0;
};

// Writes FILM in CONTAINER from RANGES, which must follow each other from frame 0 to the
// film's end with one size, rate and settings, and the sound of SOUND (an M4A of the same
// film). Stream copy only.
FilmJoinResult joinFilmRanges(const std::vector<std::string>& ranges, const std::string& sound,
                              const std::string& film, FilmContainer container);

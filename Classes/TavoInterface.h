#pragma once

// The library's exported native API: the JNI bridge, the command-line program or
// any native host drives the player through these functions.

#include <list>
#include <memory>
#include <string>

#include "common/AudioFileMsg.h"
#include "common/TavoExport.h"

TAVO_EXPORT void TavoSetLogLevel(int level);
TAVO_EXPORT void TavoSetLogFilePath(std::string path);

TAVO_EXPORT int TavoSetDataSource(std::string filepath, std::string jsonContent, std::string strcCapPath, bool noTitle,
                                  bool noTail);
TAVO_EXPORT void TavoPlay(bool useCamera);
TAVO_EXPORT void TavoPause();
TAVO_EXPORT void TavoResume();
TAVO_EXPORT int TavoSeek(long long ms);
TAVO_EXPORT int TavoSeekId(int id);
TAVO_EXPORT void TavoStop();
TAVO_EXPORT long long TavoGetDuration();
TAVO_EXPORT long long TavoGetCurrentPlayTime();
TAVO_EXPORT int TavoGetPlayerState();
TAVO_EXPORT const char* TavoGetVersion();
// Draws texts from now on with the fonts of a user's folder first, ahead of the
// library's own; returns how many fonts it held, -1 when it cannot be read.
TAVO_EXPORT int TavoAddFontFolder(std::string dir);

TAVO_EXPORT void TavoMergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects, std::string outPath, int totalMs);

// Recording: colorFormat 19 = planar YUV 4:2:0 (I420), 21 = semi-planar (NV12: U, V pairs);
// any other value records nothing. Frames are stamped with play time (ms).
TAVO_EXPORT void TavoStartRecord(int width, int height, int colorFormat);
TAVO_EXPORT void TavoStopRecord();
// Waits up to 1 s for the next converted frame; data stays empty when none came.
TAVO_EXPORT void TavoGetFrameRawData(std::shared_ptr<unsigned char>& data, long long& pts);

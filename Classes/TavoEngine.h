#pragma once

// Starting the engine on a machine without the host's GL view: the library makes
// a headless surface, runs the start-up hooks and the 30 fps frame loop on its own
// GL thread ("tavo-gl"). Hosts call these next to the player API of TavoInterface.h.

#include "common/TavoExport.h"

// Returns 0, or -1 (with an ERROR line) when the GL view can't be made or the
// engine already runs.
TAVO_EXPORT int TavoEngineStart(int width, int height);
// Stops the player and the recording, ends the frame loop, releases GL on the GL
// thread and joins it. Safe to call twice and at process exit.
TAVO_EXPORT void TavoEngineStop();
// The host's lifecycle: drawing (and the scene's frame driver) stops in the
// background; the core thread and its clock keep running. Any thread.
TAVO_EXPORT void TavoEngineBackground();
TAVO_EXPORT void TavoEngineForeground();

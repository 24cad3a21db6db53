/*
 * Forwards the host's start, stop and lifecycle calls to the single EngineRunner. Each body is a
 * function try block, so exceptions go to failedAtBoundary instead of the caller, with -1 as the
 * start's failure value.
 */
#include "TavoEngine.h"

#include "EngineRunner.h"
#include "common/Boundary.h"

int TavoEngineStart(int width, int height) try {
    EngineStartOptions options;
    options.width = width;
    options.height = height;
    return EngineRunner::getInstance().start(options);
} catch (...) {
    return failedAtBoundary(__func__, -1);
}

void TavoEngineStop() try {
    EngineRunner::getInstance().stop();
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoEngineBackground() try {
    EngineRunner::getInstance().enterBackground();
} catch (...) {
    failedAtBoundary(__func__);
}

void TavoEngineForeground() try {
    EngineRunner::getInstance().enterForeground();
} catch (...) {
    failedAtBoundary(__func__);
}

#include "TavoEngine.h"

#include "EngineRunner.h"

int TavoEngineStart(int width, int height) {
    EngineStartOptions options;
    options.width = width;
    options.height = height;
    return EngineRunner::getInstance().start(options);
}

void TavoEngineStop() { EngineRunner::getInstance().stop(); }

void TavoEngineBackground() { EngineRunner::getInstance().enterBackground(); }

void TavoEngineForeground() { EngineRunner::getInstance().enterForeground(); }

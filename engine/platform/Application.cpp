/*
 * Drives the program's life: start-up hooks, then a paced loop that hands each frame to the
 * director. Going to the background stops the director's animation but not the loop, which goes on
 * idling.
 */
#include "engine/platform/Application.h"

#include <unistd.h>

#include "engine/base/Clock.h"
#include "engine/base/Director.h"

namespace engine {
namespace {
Application* g_application = nullptr;
}  // namespace

Application::Application() { g_application = this; }

Application::~Application() {
    // An application constructed later has taken the slot over, and destroying the older one must
    // not clear it.
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() { return g_application; }

bool Application::startUp() {
    initGLContextAttrs();
    return applicationDidFinishLaunching();
}

void Application::stepFrame() {
    Director* director = Director::getInstance();
    if (director->isAnimating()) director->mainLoop();
}

int Application::run() {
    // Clears any earlier request, so a stop() made before run() has no effect.
    m_stopRequested = false;
    if (!startUp()) return 1;
    Director* director = Director::getInstance();
    while (!m_stopRequested) {
        const long long frameStart = clockMicros();
        stepFrame();
        const long long frameMicros = static_cast<long long>(director->getAnimationInterval() * 1e6);
        // Sleeps for what the frame left over: a 16666 µs interval and 5000 µs of work leave
        // 11666. An overrun starts the next frame at once.
        const long long left = frameStart + frameMicros - clockMicros();
        if (left > 0) usleep(static_cast<useconds_t>(left));
    }
    return 0;
}

void Application::enterBackground() {
    // The hook runs before the animation stops here, and before it restarts in enterForeground().
    applicationDidEnterBackground();
    Director::getInstance()->stopAnimation();
}

void Application::enterForeground() {
    applicationWillEnterForeground();
    Director::getInstance()->startAnimation();
}

}  // namespace engine

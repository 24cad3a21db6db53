/*
 * Passes each player event to at most two listeners, held in atomic pointers that are loaded
 * afresh for every event.
 */
#include "HostCallbacks.h"

#include <atomic>

namespace HostCallbacks {

namespace {

std::atomic<HostListener*> g_listener{nullptr};
std::atomic<HostListener*> g_bridge{nullptr};

template <typename Call>
void notify(Call&& call) {
    // One load serves both the null test and the call, so a listener removed in between cannot
    // turn into a null dereference.
    if (HostListener* listener = g_listener.load()) call(*listener);
    if (HostListener* bridge = g_bridge.load()) call(*bridge);
}

}  // namespace

void setNativeListener(HostListener* listener) { g_listener.store(listener); }

void setHostBridge(HostListener* bridge) { g_bridge.store(bridge); }

void setPlayerState(int state) {
    notify([&](HostListener& l) { l.onPlayState(state); });
}

void setCurrentTime(long long ms) {
    notify([&](HostListener& l) { l.onCurrentTime(ms); });
}

void setCurrentPlayId(int id) {
    notify([&](HostListener& l) { l.onCurrentPlayId(id); });
}

void setScreenPngFilePath(const char* path) {
    // A null path reaches the listeners as an empty string.
    const std::string text = path ? path : "";
    notify([&](HostListener& l) { l.onScreenPngFilePath(text); });
}

}  // namespace HostCallbacks

#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>

namespace engine {

// Starts a worker thread named "tavo-" + role in debuggers, top and crash reports
// (the kernel keeps 15 characters, so a role has at most 10). The thread belongs
// to the caller, which joins it before anything its body uses goes away.
template <std::size_t N, typename Body>
std::thread startNamedThread(const char (&role)[N], Body body) {
    static_assert(N - 1 <= 10, "a thread name is \"tavo-\" and at most 10 more characters");
    const char* roleName = role;
    return std::thread([roleName, body = std::move(body)]() mutable {
        char name[16] = "tavo-";
        std::strncat(name, roleName, sizeof name - std::strlen(name) - 1);
        pthread_setname_np(pthread_self(), name);
        body();
    });
}

}  // namespace engine

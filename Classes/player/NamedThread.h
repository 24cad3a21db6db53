#pragma once

#include <pthread.h>

#include <thread>
#include <utility>

// Starts a thread that carries its role's name (at most 15 characters) in
// debuggers, top and crash reports.
template <typename Body>
std::thread startNamedThread(const char* name, Body body) {
    return std::thread([name, body = std::move(body)]() mutable {
        pthread_setname_np(pthread_self(), name);
        body();
    });
}

#pragma once

namespace engine {

// The engine's own log line (tag "engine", debug priority), printf-style.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine

#pragma once

// Symbols of the public C++ API are the only ones libtavo.so exports; everything
// else is built with hidden visibility.
#define TAVO_EXPORT __attribute__((visibility("default")))

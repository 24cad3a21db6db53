#include "common/Boundary.h"

#include <exception>

#include "common/TavoLog.h"

namespace boundary {

void logCurrentException(const char* function) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            LOGE("%s stopped by an exception: %s", function, error.what());
        } catch (...) {
            LOGE("%s stopped by an exception that is not a std::exception", function);
        }
    } catch (...) {
        // The log could not take the line; the host still gets the failure value.
    }
}

}  // namespace boundary

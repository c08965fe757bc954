#include <stdexcept>

#include "platform/services.h"

namespace pokoran::platform {

// Temporary until the font canvas lands.
std::unique_ptr<TextCanvas> CreateTextCanvas() {
    throw std::runtime_error("no text canvas yet");
}

}  // namespace pokoran::platform

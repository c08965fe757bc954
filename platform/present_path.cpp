/*
 * Decides whether frames are presented through a plain surface or a renderer.
 * PresentFactsOfThisMachine gathers the environment and device facts, and ChoosePresentPath judges
 * them without touching the system, so it can be given made-up facts. A forced choice wins over
 * everything detected.
 */
#include "platform/present_path.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace pokoran::platform {

namespace {

// An unset variable and an empty one read the same.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool HasRenderNode() {
    std::error_code error;
    // With the error code, a missing /dev/dri gives an empty listing instead of an exception, and
    // the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// An X display reached over the network ("host:0", and "localhost:10" as ssh forwards it):
// OpenGL there is indirect or software, and no GPU of this machine draws.
bool NetworkDisplay(std::string_view display) {
    // The last colon is taken, since a host may contain colons itself. A display such as ":0" has
    // no host and is local.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const std::string_view host = display.substr(0, colon);
    // "unix:0" names a local socket, so it does not count as network.
    return host != "unix" && !host.ends_with("/unix");
}

}  // namespace

PresentPath ChoosePresentPath(const PresentFacts& facts) {
    if (facts.Forced == "surface") {
        return PresentPath::Surface;
    }
    if (facts.Forced == "renderer") {
        return PresentPath::Renderer;
    }
    if (!facts.Forced.empty()) {
        throw std::invalid_argument(std::string(PresentPathVariable) +
                                    " must be surface or renderer, not '" + facts.Forced + "'");
    }
    // One sign of software drawing is enough: a render node with llvmpipe selected still gives
    // Surface.
    const bool softwareGl = !facts.RenderNode || facts.SoftwareForced ||
                            facts.GalliumDriver == "llvmpipe" || facts.GalliumDriver == "softpipe";
    return softwareGl || NetworkDisplay(facts.Display) ? PresentPath::Surface
                                                       : PresentPath::Renderer;
}

PresentFacts PresentFactsOfThisMachine() {
    PresentFacts facts;
    facts.Forced = Environment(PresentPathVariable);
    facts.RenderNode = HasRenderNode();
    const std::string software = Environment("LIBGL_ALWAYS_SOFTWARE");
    // Any value but "0" counts as set, even "false".
    facts.SoftwareForced = !software.empty() && software != "0";
    facts.GalliumDriver = Environment("GALLIUM_DRIVER");
    facts.Display = Environment("DISPLAY");
    return facts;
}

}  // namespace pokoran::platform

#pragma once

#include <string>

namespace pokoran::platform {

// How the window shows its pictures. Surface: the window's own pixels, scaled here by a whole
// factor, no OpenGL at all. Renderer: SDL's accelerated renderer, worth it only on a GPU.
enum class PresentPath { Surface, Renderer };

// What decides the path, gathered from the environment and the machine.
struct PresentFacts {
    std::string Forced;           // POKORAN_PRESENT: "surface", "renderer" or empty
    bool RenderNode = false;      // a /dev/dri/renderD* device exists
    bool SoftwareForced = false;  // LIBGL_ALWAYS_SOFTWARE set to anything but 0
    std::string GalliumDriver;    // GALLIUM_DRIVER, as "llvmpipe" or "softpipe"
    std::string Display;          // DISPLAY: ":0" is local, "host:0" over the network
};

// The name of the variable that forces a path.
inline constexpr const char* PresentPathVariable = "POKORAN_PRESENT";

// The renderer only where OpenGL would run on hardware; a forced path always wins. Throws
// std::invalid_argument for a forced value that names no path.
PresentPath ChoosePresentPath(const PresentFacts& facts);

// The facts of this process and machine.
PresentFacts PresentFactsOfThisMachine();

}  // namespace pokoran::platform

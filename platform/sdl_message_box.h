#pragma once

#include <exception>
#include <string>

struct SDL_Window;

namespace pokoran::platform {

// A modal error box captioned "ポコラン" showing `text` with its full stop; `detail`, when
// given, goes to standard error at the same moment as "pokoran: <detail>". Without a display
// the box's text goes to standard error too.
void ShowErrorMessage(const std::string& text, const std::string& detail = {});
// The same for an error that escaped a handler, with a PlayerError's detail.
void ShowError(const std::exception& error);

// The window error boxes are shown over (they stay above it in full screen), or null before the
// window is shown. The display sets it; ShowErrorMessage uses it.
void SetMessageBoxParent(SDL_Window* window);

// The display device for messages: the video driver and the display it was given.
std::string VideoDeviceName();

}  // namespace pokoran::platform

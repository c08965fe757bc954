#pragma once

namespace pokoran::platform {

// SIGTERM, SIGINT and SIGHUP (the end of a desktop session) become a request to end the
// program normally, so the coin file is written on the way out. Call before SDL_Init: SDL's
// own handlers are switched off in favour of these. A signal the parent had set to be ignored
// stays ignored.
void InstallQuitSignals();

// True once one of those signals has arrived. The event loop polls it; its waits for events
// time out often enough to notice.
bool QuitSignalled();

// Set while a modal message box is open. SDL shows it from a child process and waits for it;
// a quit signal then ends that child, so the box closes and the program goes on to its way out.
void SetMessageBoxOpen(bool open);

}  // namespace pokoran::platform

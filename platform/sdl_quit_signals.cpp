/*
 * Turns termination signals into a flag that the program polls. The handler sets the flag and, if
 * a message box is open, kills the main thread's child processes so the wait for the box can end.
 */
#include "platform/sdl_quit_signals.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace pokoran::platform {

namespace {

// The handler shares these with normal code, hence volatile.
volatile std::sig_atomic_t quitSignalled = 0;
volatile std::sig_atomic_t messageBoxOpen = 0;
volatile pid_t mainThread = 0;

// Ends the processes the main thread has started: while a box is open, that is the box (SDL
// shows it from a copy of the program, or through zenity). Only async-signal-safe calls.
void EndMainThreadsChildren() {
    // The path is built by hand because snprintf is not async-signal-safe. Digits come out last
    // first: 1234 is stored as 4321, then copied backwards.
    char path[64] = "/proc/self/task/";
    std::size_t at = std::strlen(path);
    char digits[16];
    std::size_t count = 0;
    for (pid_t id = mainThread; id > 0 && count < sizeof digits; id /= 10) {
        digits[count++] = static_cast<char>('0' + id % 10);
    }
    while (count > 0) {
        path[at++] = digits[--count];
    }
    std::memcpy(path + at, "/children", sizeof "/children");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char list[256];
    const ssize_t got = ::read(fd, list, sizeof list - 1);
    ::close(fd);
    pid_t child = 0;
    // The loop runs one step past the data so that a number at the very end is also acted on.
    for (ssize_t i = 0; i <= got; ++i) {
        if (i < got && list[i] >= '0' && list[i] <= '9') {
            child = child * 10 + (list[i] - '0');
        } else if (child > 0) {
            ::kill(child, SIGKILL);
            child = 0;
        }
    }
}

// errno is restored because the interrupted code may be about to read it.
extern "C" void OnQuitSignal(int) {
    const int savedErrno = errno;
    quitSignalled = 1;
    // A forked child inherits the handler and the flag; the pid check keeps it from running this.
    if (messageBoxOpen != 0 && ::getpid() == mainThread) {
        EndMainThreadsChildren();
    }
    errno = savedErrno;
}

void CatchUnlessIgnored(int signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallQuitSignals() {
    // Stored before the handlers go in, since they compare against it.
    mainThread = ::getpid();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CatchUnlessIgnored(SIGTERM);
    CatchUnlessIgnored(SIGINT);
    CatchUnlessIgnored(SIGHUP);
}

bool QuitSignalled() {
    return quitSignalled != 0;
}

void SetMessageBoxOpen(bool open) {
    messageBoxOpen = open ? 1 : 0;
}

}  // namespace pokoran::platform

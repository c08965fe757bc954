// open(2), tried again when a signal interrupts it.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace pokoran::storage {

inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace pokoran::storage

#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pokoran::testing {

// Runs the lab binary with `arguments`, returning its exit status and what it printed on
// standard output, with standard error too when `withErrors`.
inline int RunLab(const std::string& arguments, std::string& out, bool withErrors) {
    const std::string command =
        std::string(POKORAN_LAB_PATH) + " " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    out.clear();
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pokoran::testing

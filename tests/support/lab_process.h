#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pokoran::testing {

// Runs the shell command line `command`, returning its exit status and what it printed on
// standard output, with standard error too when `withErrors`.
inline int RunProgram(const std::string& commandLine, std::string& out, bool withErrors) {
    const std::string command = commandLine + (withErrors ? " 2>&1" : " 2>/dev/null");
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

// The same for the lab binary with `arguments`.
inline int RunLab(const std::string& arguments, std::string& out, bool withErrors) {
    return RunProgram(std::string(POKORAN_LAB_PATH) + " " + arguments, out, withErrors);
}

}  // namespace pokoran::testing

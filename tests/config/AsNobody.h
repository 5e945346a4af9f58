#pragma once

// Runs a check as the unprivileged user "nobody" (65534) in a child process, for tests of files
// root could read or write anyway.  Returns the check's result (0 for as expected), or -1 when
// the child could not become that user or did not end normally.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

inline int RunAsNobody(const std::function<int()> &check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(255);
        _exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// Child processes for the tests of files shared between processes: run a
// body in a forked child, or run it until the child kills itself at a chosen
// step of FolderLock::replace_together.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logs/files.hpp"

namespace child_process {

// Forks; the child runs `body` (returning its exit code; an exception exits
// with 99) and never returns into the test. Returns the child's wait status.
template <class F>
pid_t start(F&& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

inline int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

template <class F>
int run(F&& body) {
    return wait_for(start(std::forward<F>(body)));
}

inline bool exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The kill switch of the child: the k-th step kills it, after writing the
// step's name to the pipe.
inline int kill_at = 0;
inline int steps_seen = 0;
inline int report_fd = -1;

inline void kill_hook(std::string_view step) {
    if (++steps_seen != kill_at) return;
    (void)!::write(report_fd, step.data(), step.size());
    ::kill(::getpid(), SIGKILL);
}

struct Outcome {
    bool killed = false;
    std::string step;  // where the child died
    int status = 0;
};

// Runs `body` in a child that kills itself at its k-th (1-based) step of
// replace_together. A child that gets past its last step exits normally.
template <class F>
Outcome run_killed_at(int k, F&& body) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = start([&] {
        ::close(fds[0]);
        kill_at = k;
        steps_seen = 0;
        report_fd = fds[1];
        movra::logs::set_replace_step_hook(kill_hook);
        return body();
    });
    ::close(fds[1]);
    Outcome out;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        if (n > 0) out.step.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    out.status = wait_for(pid);
    out.killed = WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGKILL;
    return out;
}

}  // namespace child_process

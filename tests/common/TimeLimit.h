#pragma once

// Runs work that must finish quickly in a forked child with a time and memory limit of its
// own, so a case that would run for minutes (or eat the machine's memory) fails on its own
// instead of hanging the whole test program.

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct LimitedRun
{
    bool finished = false;   // the child ended by itself within the limits
    bool passed = false;     // ... and its check held
    qint64 elapsedMs = 0;
};

// body runs in the child; its result is the check. The child gets limitSeconds (an alarm)
// and extraBytes of address space beyond what it starts with.
inline LimitedRun runLimited(const std::function<bool()> &body, unsigned limitSeconds = 10,
                             qint64 extraBytes = qint64(1) << 30)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        qint64 pages = 0;
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly))
            pages = statm.readAll().split(' ').value(0).toLongLong();
        const rlim_t cap = rlim_t(pages * sysconf(_SC_PAGESIZE) + extraBytes);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        alarm(limitSeconds);
        _exit(body() ? 0 : 1);
    }
    LimitedRun run;
    if (pid < 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.elapsedMs = timer.elapsed();
    run.finished = WIFEXITED(status);
    run.passed = run.finished && WEXITSTATUS(status) == 0;
    return run;
}

struct LimitedCase
{
    const char *name;
    std::function<bool()> check;
};

// Runs each case under runLimited, prints its time, and expects it to finish within its limits
// and its check to hold.
inline void expectEachWithinLimits(const std::vector<LimitedCase> &cases)
{
    for (const LimitedCase &c : cases) {
        const LimitedRun run = runLimited(c.check);
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

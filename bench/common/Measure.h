// Measuring helpers shared by the benchmarks: wall-clock time, medians, cjpeg runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The benches' one median (bench/common/median.sh has it for the shell runs): the middle of
// the values ordered by `key`; of an even count the lower middle, so that the figure is always
// one that was measured, and a paired round comes out whole.
template <typename T, typename Key>
T medianBy(std::vector<T> values, Key key)
{
    std::sort(values.begin(), values.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
    return values[(values.size() - 1) / 2];
}

inline double median(std::vector<double> values)
{
    return medianBy(std::move(values), [](double value) { return value; });
}

// cjpeg from fork to exit, as a shell would run it; -1 when it fails.
inline double cjpegMilliseconds(const std::string &cjpeg, const std::string &bmp, const std::string &jpeg)
{
    std::vector<std::string> args = {cjpeg, "-quality", "90", "-baseline", "-dct", "float", "-outfile", jpeg, bmp};
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, cjpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0
        || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return millisecondsSince(start);
}

} // namespace bench

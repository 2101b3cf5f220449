// Cost of finishing an IOH logger now that a finish locks the algorithm
// folder, flushes both files and records its renames: one run merged into a
// small and into a large archive (replacing a run of the same key, so the
// archive keeps its size), beside the cheapest way to put the same bytes on
// disk (two plain writes, no temporary, no lock, no flush), after checking
// that the finish wrote those bytes. Then the parts: an uncontended lock,
// and four processes finishing into one archive at once.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logs/files.hpp"
#include "logs/ioh.hpp"
#include "timing.hpp"

namespace fs = std::filesystem;
using namespace movra;

namespace {

using movra::bench::Clock;
using movra::bench::median;
using movra::bench::ms_since;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench_files: %s\n", why.c_str());
    std::exit(1);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

logs::IohLogger logger_for(const fs::path& root) {
    auto made = logs::IohLogger::create(root, "algo", "movra-bbob", 1, "Sphere", 10);
    if (!made) die(made.error().display());
    return std::move(*made);
}

// A run of `rows` improvements, seeded so that its values differ per seed.
void add_run(logs::IohLogger& logger, std::uint32_t instance, std::uint64_t seed, int rows) {
    auto observer = logger.start_run(instance, seed, 100'000, 0.0);
    double best = 1e6 + static_cast<double>(seed % 1000);
    for (int r = 1; r <= rows; ++r) {
        best *= 0.75;
        observer->on_eval(static_cast<std::uint64_t>(r) * 17, best, best);
    }
}

void finish(logs::IohLogger logger) {
    auto done = std::move(logger).finish();
    if (!done) die(done.error().display());
}

struct Figures {
    std::size_t data_bytes = 0, meta_bytes = 0;
    double locked_ms = 0.0, plain_ms = 0.0;
};

// An archive of `runs` runs of `rows` rows each; then `reps` finishes of
// one run that takes the place of run `runs / 2`.
Figures measure(const fs::path& root, std::uint32_t runs, int rows, int reps) {
    fs::remove_all(root);
    {
        logs::IohLogger logger = logger_for(root);
        for (std::uint32_t i = 0; i < runs; ++i) add_run(logger, i, i, rows);
        finish(std::move(logger));
    }
    const fs::path meta = root / "algo" / "IOHprofiler_f1_Sphere.json";
    const fs::path data = root / "algo" / "data_f1_Sphere" / "IOHprofiler_f1_DIM10.dat";
    const std::uint32_t slot = runs / 2;

    std::vector<double> locked, plain;
    for (int rep = 0; rep < reps; ++rep) {
        logs::IohLogger logger = logger_for(root);
        add_run(logger, slot, slot, rows + rep % 2);  // alternate, so every finish changes bytes
        const auto t0 = Clock::now();
        finish(std::move(logger));
        locked.push_back(ms_since(t0));
    }
    // The finish must have put its run in the slot and kept the others.
    const std::string data_text = slurp(data), meta_text = slurp(meta);
    std::size_t blocks = 0;
    for (std::size_t p = 0; (p = data_text.find("evaluations raw_y", p)) != std::string::npos; ++p)
        ++blocks;
    if (blocks != runs) die("the archive lost or gained runs");

    const fs::path other = root / "plain";
    fs::create_directories(other);
    for (int rep = 0; rep < reps; ++rep) {
        const auto t0 = Clock::now();
        for (const auto& [name, text] : {std::pair{"d", &data_text}, std::pair{"m", &meta_text}}) {
            std::ofstream out(other / name, std::ios::binary | std::ios::trunc);
            out << *text;
            if (!out) die("plain write failed");
        }
        plain.push_back(ms_since(t0));
    }
    if (slurp(other / "d") != data_text || slurp(other / "m") != meta_text)
        die("plain copies differ");
    return {data_text.size(), meta_text.size(), median(locked), median(plain)};
}

}  // namespace

int main() {
    const fs::path base =
        fs::temp_directory_path() / ("movra-bench-files-" + std::to_string(::getpid()));
    fs::remove_all(base);

    std::printf("one run finished into an IOH archive under %s (median of the reps)\n",
                base.parent_path().c_str());
    std::printf("%-30s %8s %8s %16s %16s\n", "archive", "data KB", "meta KB", "locked finish ms",
                "plain write ms");
    const struct {
        const char* label;
        std::uint32_t runs;
        int rows, reps;
    } sizes[] = {{"small: 1 run of 20 rows", 1, 20, 41},
                 {"large: 2000 runs of 50 rows", 2000, 50, 15}};
    for (const auto& s : sizes) {
        const Figures f = measure(base / "archive", s.runs, s.rows, s.reps);
        std::printf("%-30s %8.1f %8.1f %16.3f %16.3f\n", s.label, f.data_bytes / 1024.0,
                    f.meta_bytes / 1024.0, f.locked_ms, f.plain_ms);
    }

    // The lock alone, uncontended: open, flock, look for a pending record,
    // unlock and close.
    {
        const fs::path folder = base / "archive" / "algo";
        std::vector<double> t;
        for (int rep = 0; rep < 2001; ++rep) {
            const auto t0 = Clock::now();
            {
                auto lock = logs::FolderLock::acquire(folder);
                if (!lock) die(lock.error().display());
            }
            t.push_back(ms_since(t0));
        }
        std::printf("%-30s %43.1f us\n", "folder lock taken and dropped", median(t) * 1e3);
    }

    // Four processes, each finishing 25 small loggers into one archive.
    {
        const fs::path root = base / "shared";
        fs::remove_all(root);
        const int processes = 4, loggers = 25;
        const auto t0 = Clock::now();
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (int k = 0; k < loggers; ++k) {
                    logs::IohLogger logger = logger_for(root);
                    add_run(logger, 1, static_cast<std::uint64_t>(p * 1000 + k), 20);
                    if (!std::move(logger).finish()) ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a finishing process failed");
        }
        const double wall = ms_since(t0);
        const std::string data =
            slurp(root / "algo" / "data_f1_Sphere" / "IOHprofiler_f1_DIM10.dat");
        std::size_t blocks = 0;
        for (std::size_t p = 0; (p = data.find("evaluations raw_y", p)) != std::string::npos; ++p)
            ++blocks;
        if (blocks != static_cast<std::size_t>(processes * loggers)) die("runs were lost");
        std::printf("%-30s %43.3f ms per finish (%d runs, all kept)\n", "4 processes, one archive",
                    wall / (processes * loggers), processes * loggers);
    }
    fs::remove_all(base);
    return 0;
}

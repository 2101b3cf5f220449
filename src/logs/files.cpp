/*
 * Reads whole files, replaces files through a temporary renamed over the target, replaces several
 * files as one step under a folder's flock, and appends whole lines. open_regular opens every file
 * that is read or appended to, and every lock file; StagedFile makes its temporaries itself with
 * O_EXCL. FolderLock::replace_together writes a pending record of renames, makes the renames and
 * flushes, in that order. acquire and acquire_shared replay any record left behind through
 * complete_pending before handing the lock back. The step hook and the temporary-name counter are
 * the only process-wide state.
 */
#include "logs/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/escape.hpp"
#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"

namespace movra::logs {

namespace fs = std::filesystem;
namespace json = core::json;
using core::Result;
using core::unexpected;

// ---------------------------------------------------------------- errors

IoError IoError::os(int code) { return {Kind::Os, code, std::strerror(code)}; }

// Anything that is not a FIFO, character device, block device or socket falls to "a special file";
// the code stays 0 because no errno applies.
IoError IoError::not_regular(const fs::path& path, unsigned mode) {
    const char* what = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    return {Kind::NotRegularFile, 0, path.string() + ": not a regular file but " + what};
}

std::string IoError::display() const {
    // Only Os errors carry a meaningful code; the other kinds leave it at 0 and show their message
    // alone.
    if (kind == Kind::Os) return message + " (os error " + std::to_string(code) + ")";
    return message;
}

// ---------------------------------------------------------------- names

std::string quote_name(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (const std::string_view e = core::escape::short_form(c); !e.empty())
            out += e;
        else if (c < 0x20 || c == 0x7f)
            core::escape::append_u00(out, c);
        else
            out += ch;
    }
    return out + "\"";
}

std::optional<std::string_view> entry_name_fault(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name == "." || name == "..") return "it names a relative directory";
    // The view is built with an explicit length of 3 so that NUL is one of the searched
    // characters; a plain literal would end at the NUL.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return "it holds a path separator or a NUL character";
    return std::nullopt;
}

bool resolves_inside(const fs::path& path, const fs::path& inside) {
    std::error_code ec;
    // canonical fails when the path or one of its parts does not exist or cannot be resolved;
    // either failure counts as inside.
    const fs::path real = fs::canonical(path, ec);
    if (ec) return true;
    const fs::path folder = fs::canonical(inside, ec);
    if (ec) return true;
    auto r = real.begin();
    // Compares component by component, so /a/bc is not inside /a/b; every folder component must
    // match, in order.
    for (auto f = folder.begin(); f != folder.end(); ++f, ++r)
        if (r == real.end() || *r != *f) return false;
    // At least one more component is needed: the folder itself is not below itself.
    return r != real.end();
}

namespace {

// ---------------------------------------------------------------- system calls

// open(2) that never waits on a FIFO and only hands back regular files.
Result<int, IoError> open_regular(const fs::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        // O_NONBLOCK makes opening a FIFO return at once (or fail) instead of waiting for the
        // other end. O_CLOEXEC keeps the descriptor from exec'd children, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(IoError::os(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        ::close(fd);
        return unexpected(IoError::os(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A directory gets EISDIR, the error open(2) itself gives when a directory is opened for
        // writing, rather than NotRegularFile.
        if (S_ISDIR(st.st_mode)) return unexpected(IoError::os(EISDIR));
        return unexpected(IoError::not_regular(path, st.st_mode));
    }
    // Blocking again for the writes to come (a regular file never blocks
    // anyway, but nothing should depend on that).
    const int fl = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor simply stays non-blocking.
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

Result<void, IoError> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes; the loop goes on from where it stopped, and EINTR
        // retries the same span.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(IoError::os(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

int lock_file(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    // Returns 0 on success or the failure's errno, so callers test it as an int and wrap it in
    // IoError::os.
    return rc == 0 ? 0 : errno;
}

// Takes a folder's lock, waiting while another writer or reader holds it.
// The wait looks at the thread's interrupt between tries: a stop asked
// meanwhile (Ctrl-C) ends it with core::Interrupted, the lock never taken.
int wait_for_lock(int fd, int operation) {
    // LOCK_NB keeps each try from blocking, so the interrupt can be checked between tries. Any
    // error other than EWOULDBLOCK ends the loop and is returned.
    int err = lock_file(fd, operation | LOCK_NB);
    auto pause = std::chrono::milliseconds(1);
    while (err == EWOULDBLOCK) {
        core::check_interrupt_now();
        std::this_thread::sleep_for(pause);
        // The pause doubles from 1 ms and is capped at 20 ms: 1, 2, 4, 8, 16, then 20 ms for every
        // later try.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
        err = lock_file(fd, operation | LOCK_NB);
    }
    return err;
}

// Unlocked explicitly: a child forked meanwhile shares the descriptor, and
// closing ours alone would leave the lock held until the child ends.
void unlock_and_close(int fd) {
    // -1 marks a lock that holds nothing: moved from, or a read-only folder without a lock file.
    if (fd < 0) return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

fs::path folder_of(const fs::path& p) {
    fs::path parent = p.parent_path();
    // A bare file name has an empty parent; "." sends the flush to the current folder instead of
    // opening an empty path.
    return parent.empty() ? fs::path(".") : parent;
}

// Flushes a folder's entries (new, renamed and removed names) to disk.
// File systems that cannot flush a folder say EINVAL; that is no failure.
Result<void, IoError> sync_folder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unexpected(IoError::os(errno));
    const int rc = ::fsync(fd);
    // errno is read right after fsync, before close can change it.
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL) return unexpected(IoError::os(err));
    return {};
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The target name of a temporary name ".<target>.tmp.<pid>.<n>", or nothing
// when `name` is no temporary name.
std::optional<std::string_view> temporary_target(std::string_view name) {
    const std::size_t last = name.rfind('.');
    // Works from the end. For ".log.json.tmp.4711.3", the last dot gives the counter "3" and the
    // dot before it gives the pid "4711", leaving ".log.json.tmp".
    if (last == std::string_view::npos || !all_digits(name.substr(last + 1))) return std::nullopt;
    // When last is 0, last - 1 wraps to npos and rfind searches the whole name; the dot it then
    // finds at index 0 is refused by pid == 0.
    const std::size_t pid = name.rfind('.', last - 1);
    if (pid == std::string_view::npos || pid == 0 ||
        !all_digits(name.substr(pid + 1, last - pid - 1)))
        return std::nullopt;
    constexpr std::string_view tag = ".tmp";
    const std::string_view head = name.substr(0, pid);
    // The size check keeps the target non-empty: ".a.tmp" (6 characters) gives "a", while "..tmp"
    // (5) would give nothing and is refused.
    if (head.size() <= tag.size() + 1 || head.front() != '.' ||
        head.substr(head.size() - tag.size()) != tag)
        return std::nullopt;
    // Drops the leading dot and the ".tmp" tag: ".log.json.tmp" gives "log.json".
    return head.substr(1, head.size() - tag.size() - 1);
}

// A temporary name beside `target`, unique within the process and between
// live processes.
fs::path temporary_beside(const fs::path& target) {
    // The pid keeps live processes apart and the counter keeps calls within one process apart.
    // Relaxed order suffices, since fetch_add hands each call a distinct value whatever the
    // ordering.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t k = counter.fetch_add(1, std::memory_order_relaxed);
    return target.parent_path() / ("." + target.filename().string() + ".tmp." +
                                   std::to_string(::getpid()) + "." + std::to_string(k));
}

// Relaxed loads and stores suffice: it carries only a function pointer, and no other data is
// published through it.
std::atomic<ReplaceStepHook> replace_step_hook{nullptr};

void step(std::string_view name) {
    if (const ReplaceStepHook hook = replace_step_hook.load(std::memory_order_relaxed)) hook(name);
}

// ---------------------------------------------------------------- the pending record
//
// {"format":"movra-pending v1","renames":[["<temporary>","<target>"],...]},
// both paths relative to the locked folder, in the order the renames are
// made. Read back, a rename is only made from a temporary name of its
// target, beside it, inside the folder.

constexpr std::string_view kPendingFormat = "movra-pending v1";

// Why `rel` cannot be a path inside the locked folder, or nothing.
std::optional<std::string> inside_fault(const fs::path& rel) {
    // Every component is checked, so a path such as a/../b is refused at its ".." part.
    if (rel.empty() || rel.is_absolute()) return "it does not lie inside the folder";
    for (const fs::path& part : rel)
        if (auto why = entry_name_fault(part.native())) return std::string(*why);
    return std::nullopt;
}

struct Rename {
    fs::path from;  // relative to the locked folder
    fs::path to;
};

std::string pending_text(const std::vector<Rename>& renames) {
    json::Array list;
    // Each rename is written as a two-element array [from, to] of native path strings.
    for (const Rename& r : renames)
        list.emplace_back(json::Array{json::Value(r.from.native()), json::Value(r.to.native())});
    return json::write(json::Value(json::Object{{"format", json::Value(kPendingFormat)},
                                                {"renames", json::Value(std::move(list))}}));
}

Result<std::vector<Rename>, std::string> parse_pending(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return unexpected(parsed.error().display());
    const json::Value* format = parsed->find("format");
    // The value is compared whole, so a format of any other text or type is refused.
    if (format == nullptr || !(*format == json::Value(kPendingFormat)))
        return unexpected(std::string("unknown format"));
    const json::Value* list = parsed->find("renames");
    if (list == nullptr || !list->is_array()) return unexpected(std::string("no list of renames"));
    std::vector<Rename> renames;
    for (const json::Value& item : list->as_array()) {
        if (!item.is_array() || item.as_array().size() != 2 || !item.as_array()[0].is_string() ||
            !item.as_array()[1].is_string())
            return unexpected(std::string("a rename is not a pair of paths"));
        Rename r{fs::path(item.as_array()[0].as_string()),
                 fs::path(item.as_array()[1].as_string())};
        // Both paths must be relative and free of "." and ".." components, so replaying the record
        // never reaches outside the folder.
        for (const fs::path* p : {&r.from, &r.to})
            if (auto why = inside_fault(*p))
                return unexpected("path " + quote_name(p->native()) + ": " + *why);
        // Only a temporary of the target, beside it, may take its place.
        const std::string from_name = r.from.filename().native();
        const auto target = temporary_target(from_name);
        // The temporary must sit in the same subfolder as its target, and its name must decode to
        // the target's file name (sub/.a.tmp.12.0 to sub/a). A record can only move a temporary
        // onto the file it was made for.
        if (r.from.parent_path() != r.to.parent_path() || !target ||
            *target != r.to.filename().native())
            return unexpected("path " + quote_name(r.from.native()) + " is no temporary of " +
                              quote_name(r.to.native()));
        renames.push_back(std::move(r));
    }
    return renames;
}

Result<void, IoError> sync_folders(const fs::path& folder, const std::vector<Rename>& renames) {
    std::vector<fs::path> done;
    for (const Rename& r : renames) {
        // Each target folder is flushed once, however many renames land in it; repeats are found
        // by a linear scan of the folders done so far.
        const fs::path dir = folder / r.to.parent_path();
        bool seen = false;
        for (const fs::path& d : done) seen = seen || d == dir;
        if (seen) continue;
        if (auto ok = sync_folder(dir); !ok) return ok;
        done.push_back(dir);
    }
    return {};
}

// Completes the replacement recorded in the folder's pending record, if any:
// renames whose temporary is gone were made before. Needs the lock alone.
Result<void, IoError> complete_pending(const fs::path& folder) {
    const fs::path record = folder / FolderLock::kPendingName;
    // A missing record means no unfinished replacement. A record that is not UTF-8 fails here as
    // InvalidData.
    auto text = read_text_if_present(record);
    if (!text) return unexpected(std::move(text).error());
    if (!*text) return {};
    auto renames = parse_pending(**text);
    // An unreadable record is not removed. Every later acquire through complete_pending fails the
    // same way until someone checks it and removes it.
    if (!renames)
        return unexpected(IoError::invalid_data(
            record.string() + ": unreadable record of an unfinished replacement (" +
            renames.error() + "); check the files it names, then remove it"));
    for (const Rename& r : *renames) {
        const fs::path from = folder / r.from;
        struct stat st;
        // lstat looks at the temporary itself. A missing temporary means its rename was already
        // made before the holder died, so replaying the same record again gives the same result.
        if (::lstat(from.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return unexpected(IoError::os(errno));
        }
        if (::rename(from.c_str(), (folder / r.to).c_str()) != 0)
            return unexpected(IoError::os(errno));
    }
    // The new names are flushed before the record goes, so a crash now still finds the record and
    // replays it harmlessly.
    if (auto ok = sync_folders(folder, *renames); !ok) return ok;
    // A record that is already gone counts as removed.
    if (::unlink(record.c_str()) != 0 && errno != ENOENT) return unexpected(IoError::os(errno));
    return {};
}

bool pending_exists(const fs::path& folder) {
    struct stat st;
    // Any entry under the record's name counts, whatever its type.
    return ::lstat((folder / FolderLock::kPendingName).c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------- reading

namespace {

// Reads to the end of the file, then closes it.
Result<std::string, IoError> read_and_close(int fd) {
    std::string bytes;
    struct stat st;
    // The size only presizes the buffer. Reading still goes to end of file, so a file that grows
    // or shrinks meanwhile is read as it is.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end of file; a negative result other than EINTR is an error. Both paths close the
        // descriptor, so it is closed on every return.
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            if (n < 0) return unexpected(IoError::os(err));
            return bytes;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

Result<std::string, IoError> checked_text(const fs::path& path,
                                          Result<std::string, IoError> bytes) {
    // Errors pass through unchanged; only bytes that were read are checked.
    if (bytes && !core::utf8::valid(*bytes))
        return unexpected(IoError::invalid_data(path.string() + ": file is not valid UTF-8 text"));
    return bytes;
}

}  // namespace

Result<std::string, IoError> read_file(const fs::path& path) {
    auto fd = open_regular(path, O_RDONLY);
    if (!fd) return unexpected(std::move(fd).error());
    return read_and_close(*fd);
}

Result<std::string, IoError> read_text(const fs::path& path) {
    return checked_text(path, read_file(path));
}

Result<std::optional<std::string>, IoError> read_text_if_present(const fs::path& path) {
    auto fd = open_regular(path, O_RDONLY);
    if (!fd) {
        // Only ENOENT means absent. Any other failure, including a directory or FIFO at the path,
        // is still an error.
        if (fd.error().kind == IoError::Kind::Os && fd.error().code == ENOENT)
            return std::optional<std::string>();
        return unexpected(std::move(fd).error());
    }
    auto text = checked_text(path, read_and_close(*fd));
    if (!text) return unexpected(std::move(text).error());
    return std::optional<std::string>(std::move(*text));
}

// ---------------------------------------------------------------- writing

Result<void, IoError> make_directories(const fs::path& dir) {
    if (dir.empty()) return {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The new folder's entry is flushed in its parent so it survives a crash; 0777 is reduced
        // by the process umask.
        if (::mkdir(dir.c_str(), 0777) == 0) return sync_folder(folder_of(dir));
        const int err = errno;
        if (err == EEXIST) {
            struct stat st;
            // stat follows links, so a symbolic link to a folder counts as existing. Anything else
            // under the name is ENOTDIR.
            if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
            return unexpected(IoError::os(ENOTDIR));
        }
        const fs::path parent = dir.parent_path();
        // Only a missing parent is repaired, and only once. For "a/b" with no "a", mkdir fails
        // with ENOENT, make_directories("a") creates "a", and the second mkdir of "a/b" succeeds.
        if (err != ENOENT || attempt > 0 || parent.empty() || parent == dir)
            return unexpected(IoError::os(err));
        if (auto ok = make_directories(parent); !ok) return ok;
    }
    return unexpected(IoError::os(ENOENT));
}

Result<void, IoError> check_below_root(const fs::path& root, const fs::path& below) {
    fs::path at = root;
    for (const fs::path& part : below) {
        // Builds each prefix in turn (root/a, then root/a/b); root itself is never looked at.
        at /= part;
        struct stat st;
        // Nothing more to look at where nothing is (or where the folders
        // cannot be made anyway; making them says why).
        if (::lstat(at.c_str(), &st) != 0) return {};
        // A link that resolves inside the root is allowed, and the later parts are then checked
        // through it.
        if (S_ISLNK(st.st_mode) && !resolves_inside(at, root))
            return unexpected(IoError::invalid_input(
                at.string() + ": a symbolic link leading outside the log root " + root.string() +
                "; nothing is written through it"));
    }
    return {};
}

Result<void, IoError> make_directories_below(const fs::path& root, const fs::path& below) {
    if (auto ok = check_below_root(root, below); !ok) return ok;
    // An empty below makes the root itself.
    return make_directories(below.empty() ? root : root / below);
}

Result<StagedFile, IoError> StagedFile::create(fs::path target) {
    struct stat st;
    // lstat looks at the target name itself. A symbolic link there is accepted because the rename
    // replaces the link and never writes through it.
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return unexpected(IoError::os(EISDIR));
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return unexpected(IoError::not_regular(target, st.st_mode));
    } else if (errno != ENOENT) {
        return unexpected(IoError::os(errno));
    }
    // A leftover of a dead process may hold the name; take the next one.
    for (int attempt = 0;; ++attempt) {
        fs::path temp = temporary_beside(target);
        // O_EXCL makes creation fail with EEXIST instead of opening an existing file, so a
        // leftover is never overwritten; 0666 is reduced by the umask.
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return StagedFile(std::move(target), std::move(temp), fd);
        // EEXIST and EINTR retry with a fresh name from the counter. After 65 tries (attempt 0 to
        // 64), the last errno is returned.
        if ((errno != EEXIST && errno != EINTR) || attempt == 64)
            return unexpected(IoError::os(errno));
    }
}

// The moved-from object gets fd -1 and released true, so its destructor neither closes nor unlinks
// what this one now owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      released_(std::exchange(other.released_, true)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The temporary this object held is closed and removed before the other's is taken over.
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        released_ = std::exchange(other.released_, true);
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
    // A released file's temporary has been renamed already, or belongs to a pending record, so
    // only an unreleased one is unlinked.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!released_ && !temp_.empty()) ::unlink(temp_.c_str());
    // Marking it released makes any later discard, such as the destructor's after a move
    // assignment, close and remove nothing.
    released_ = true;
}

Result<void, IoError> StagedFile::write(std::string_view bytes) {
    if (fd_ < 0) core::fault("StagedFile::write: the file is sealed");
    return write_all(fd_, bytes);
}

Result<void, IoError> StagedFile::seal() {
    if (fd_ < 0) return {};
    // fd_ is cleared first. After seal, whether or not it succeeds, write faults and a further
    // seal returns at once.
    const int fd = std::exchange(fd_, -1);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return unexpected(IoError::os(err));
    }
    // close can still report a delayed write error, so its result is checked too.
    if (::close(fd) != 0) return unexpected(IoError::os(errno));
    return {};
}

Result<void, IoError> StagedFile::commit() && {
    // Committing twice, or after replace_together placed the file, is an internal fault and not an
    // IoError.
    if (released_) core::fault("StagedFile::commit: the file is placed already");
    if (auto ok = seal(); !ok) return ok;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return unexpected(IoError::os(errno));
    // released_ is set only once the rename succeeds; if the rename fails, the destructor still
    // removes the temporary.
    released_ = true;
    // The folder flush makes the rename itself last through a crash. A failure here is reported
    // even though the new file is already in place.
    return sync_folder(folder_of(target_));
}

Result<void, IoError> write_file_atomic(const fs::path& target, std::string_view bytes) {
    auto staged = StagedFile::create(target);
    if (!staged) return unexpected(std::move(staged).error());
    // On any failure, staged is dropped unplaced and its temporary removed, leaving the old target
    // untouched.
    if (auto ok = staged->write(bytes); !ok) return ok;
    return std::move(*staged).commit();
}

// ---------------------------------------------------------------- folder lock

void set_replace_step_hook(ReplaceStepHook hook) {
    replace_step_hook.store(hook, std::memory_order_relaxed);
}

Result<FolderLock, IoError> FolderLock::acquire(const fs::path& folder) {
    // O_NOFOLLOW refuses a symbolic link under the lock file's name, and open_regular refuses
    // anything that is not a regular file.
    auto fd = open_regular(folder / kLockName, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (!fd) return unexpected(std::move(fd).error());
    // The lock object is built before waiting, so on every failure below its destructor closes the
    // descriptor and drops whatever lock was taken.
    FolderLock lock(folder, *fd, true);
    if (const int err = wait_for_lock(*fd, LOCK_EX)) return unexpected(IoError::os(err));
    // Under the exclusive lock, an unfinished replacement is completed before the caller sees the
    // folder. If that fails, the lock is dropped and the error returned.
    if (auto ok = complete_pending(folder); !ok) return unexpected(std::move(ok).error());
    return lock;
}

Result<FolderLock, IoError> FolderLock::acquire_shared(const fs::path& folder) {
    const fs::path path = folder / kLockName;
    auto fd = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (!fd && fd.error().kind == IoError::Kind::Os &&
        (fd.error().code == EACCES || fd.error().code == EROFS || fd.error().code == EPERM)) {
        fd = open_regular(path, O_RDONLY | O_NOFOLLOW);
        // A missing lock file in a folder that cannot be written leaves fd holding the value -1, a
        // lock that holds nothing.
        if (!fd && fd.error().kind == IoError::Kind::Os && fd.error().code == ENOENT) fd = -1;
    }
    if (!fd) return unexpected(std::move(fd).error());
    FolderLock lock(folder, *fd, false);
    if (*fd < 0) {
        // Nobody can have locked here; a record left all the same is
        // completed if the folder lets us.
        if (auto ok = complete_pending(folder); !ok) return unexpected(std::move(ok).error());
        return lock;
    }
    if (const int err = wait_for_lock(*fd, LOCK_SH)) return unexpected(IoError::os(err));
    // A killed writer's record needs the lock alone to be completed; another
    // writer may slip in while it is changed, so look again afterwards.
    while (pending_exists(folder)) {
        // Turns this descriptor's lock exclusive, waiting until other holders let go, then back to
        // shared below. exclusive_ stays false, and the object remains a reader's lock.
        if (const int err = wait_for_lock(*fd, LOCK_EX)) return unexpected(IoError::os(err));
        if (auto ok = complete_pending(folder); !ok) return unexpected(std::move(ok).error());
        if (const int err = wait_for_lock(*fd, LOCK_SH)) return unexpected(IoError::os(err));
    }
    return lock;
}

// exclusive_ is copied, not reset; the moved-from object's fd of -1 already makes it hold nothing.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)),
      exclusive_(other.exclusive_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // This object's own lock is released before it takes over the other's.
        unlock_and_close(fd_);
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
        exclusive_ = other.exclusive_;
    }
    return *this;
}

FolderLock::~FolderLock() { unlock_and_close(fd_); }

void FolderLock::require_exclusive(const char* what) const {
    // A shared lock, or one holding nothing, may not change files. Using one here is an internal
    // fault, not an IoError.
    if (!exclusive_ || fd_ < 0)
        core::fault(std::string("FolderLock::") + what + ": the lock is not held alone");
}

Result<std::size_t, IoError> FolderLock::remove_temporaries(const fs::path& dir) const {
    require_exclusive("remove_temporaries");
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        // A folder that does not exist has no temporaries to remove.
        if (errno == ENOENT) return std::size_t{0};
        return unexpected(IoError::os(errno));
    }
    std::vector<std::string> names;
    // Names are gathered first and removed after closedir, so the folder is not changed while it
    // is being read.
    while (const dirent* e = ::readdir(d))
        if (temporary_target(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::size_t removed = 0;
    for (const std::string& name : names) {
        const fs::path p = dir / name;
        struct stat st;
        // Leftovers that cannot be removed only take up room; they are no
        // reason to fail the caller.
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0)
            ++removed;
    }
    return removed;
}

Result<void, IoError> FolderLock::replace_together(std::span<StagedFile> files) const {
    require_exclusive("replace_together");
    if (files.empty()) return {};
    std::vector<Rename> renames;
    // Every file is checked before any is sealed or renamed, so a fault or refusal here changes
    // nothing on disk.
    for (const StagedFile& f : files) {
        if (f.released_) core::fault("FolderLock::replace_together: a file is placed already");
        // The record stores paths relative to the locked folder. A target outside it gives a path
        // starting with ".." (or an empty one), which inside_fault refuses.
        const fs::path to = f.target_.lexically_relative(folder_);
        if (inside_fault(to))
            core::fault("FolderLock::replace_together: a target outside the locked folder");
        // The record is read back through read_text_if_present, which refuses bytes that are not
        // UTF-8, so a record naming such a path could never be replayed.
        if (!core::utf8::valid(to.native()))
            return unexpected(IoError::invalid_input(
                f.target_.string() +
                ": a file name that is not UTF-8 cannot be replaced with others"));
        // The temporary is recorded beside its target: the target's relative folder joined with
        // the temporary's file name.
        renames.push_back({to.parent_path() / f.temp_.filename(), to});
    }
    for (StagedFile& f : files)
        if (auto ok = f.seal(); !ok) return ok;
    // The temporaries' names must be on disk before the record naming them;
    // those of the locked folder itself go with the record's own flush.
    {
        std::vector<Rename> below;
        for (const Rename& r : renames)
            if (!r.to.parent_path().empty()) below.push_back(r);
        // Only targets in subfolders are flushed here. The locked folder's own entries are flushed
        // when the record is committed there.
        if (auto ok = sync_folders(folder_, below); !ok) return ok;
    }

    step("record");
    {
        // The record itself goes through a StagedFile, so a crash leaves no record or a whole one,
        // and its commit flushes the locked folder.
        auto record = StagedFile::create(folder_ / kPendingName);
        if (!record) return unexpected(std::move(record).error());
        if (auto ok = record->write(pending_text(renames)); !ok) return ok;
        if (auto ok = std::move(*record).commit(); !ok) return ok;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        step("rename");
        StagedFile& f = files[i];
        // Renames follow the record's order, as complete_pending does. After a crash between two
        // renames, the earlier temporaries are missing, which tells the replay to skip them.
        if (::rename(f.temp_.c_str(), f.target_.c_str()) != 0) {
            const int err = errno;
            // When the first rename fails, the staged files stay unreleased, so their destructors
            // remove every temporary.
            if (i == 0) {
                // Nothing changed yet: the old files stay, the record goes.
                ::unlink((folder_ / kPendingName).c_str());
            } else {
                // Half done: the record and the remaining temporaries stay
                // for the next holder of the lock to complete.
                for (StagedFile& rest : files) rest.released_ = true;
            }
            return unexpected(IoError::os(err));
        }
        // After the rename the temporary name no longer exists, so the destructor must not unlink
        // it.
        f.released_ = true;
    }
    step("sync");
    // A flush failure returns with the record still there; the renames may not be on disk yet, and
    // the next acquire replays what remains.
    if (auto ok = sync_folders(folder_, renames); !ok) return ok;
    step("clear");
    // Should the record stay, the next holder finds its temporaries gone and
    // only removes it.
    ::unlink((folder_ / kPendingName).c_str());
    return {};
}

// ---------------------------------------------------------------- appending

Result<LineAppender, IoError> LineAppender::open(const fs::path& path, bool create) {
    // O_RDWR, not write-only, because append_line reads the last byte back with pread. O_APPEND
    // puts each write at the current end, whatever other writers have added.
    auto fd = open_regular(path, O_RDWR | O_APPEND | (create ? O_CREAT : 0), 0666);
    if (!fd) return unexpected(std::move(fd).error());
    return LineAppender(path, *fd);
}

// The mutex sits behind a unique_ptr because std::mutex cannot be moved; moving the pointer keeps
// the appender movable.
LineAppender::LineAppender(LineAppender&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      turn_(std::move(other.turn_)) {}

LineAppender& LineAppender::operator=(LineAppender&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        turn_ = std::move(other.turn_);
    }
    return *this;
}

LineAppender::~LineAppender() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void, IoError> LineAppender::append_line(std::string_view line) {
    if (line.find('\n') != std::string_view::npos)
        core::fault("LineAppender::append_line: the line holds a line feed");
    if (fd_ < 0) core::fault("LineAppender::append_line: the file is closed");
    // The mutex orders this process's threads first. flock locks belong to the open file, which
    // every thread shares through fd_, so flock alone would not keep them apart.
    std::lock_guard turn(*turn_);
    // A blocking flock without LOCK_NB, so this wait is not ended by an interrupt the way
    // FolderLock's is.
    if (const int err = lock_file(fd_, LOCK_EX)) return unexpected(IoError::os(err));
    // Releases the file lock on every return below, errors included. It unlocks the whole open
    // file, which is why a Hold on this appender ends here too.
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{fd_};
    struct stat st;
    if (::fstat(fd_, &st) != 0) return unexpected(IoError::os(errno));
    bool cut_short = false;
    if (st.st_size > 0) {
        char last = '\n';
        ssize_t n;
        do {
            // pread reads at the given offset regardless of O_APPEND and leaves the file offset
            // where it was.
            n = ::pread(fd_, &last, 1, st.st_size - 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return unexpected(IoError::os(errno));
        // A file holding "abc" (size 3) ends in 'c', so the line goes out as "\nline\n"; a file
        // ending in a line feed gets just "line\n". A read of 0 bytes (the file cut meanwhile)
        // adds no separator.
        cut_short = n == 1 && last != '\n';
    }
    std::string out;
    out.reserve(line.size() + 2);
    if (cut_short) out += '\n';
    out += line;
    out += '\n';
    // Separator, line and line feed go to write_all as one buffer, so under the lock they land
    // together at the end.
    return write_all(fd_, out);
}

LineAppender::Hold::~Hold() {
    // A moved-from Hold has fd -1 and unlocks nothing.
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Result<LineAppender::Hold, IoError> LineAppender::hold() {
    if (fd_ < 0) core::fault("LineAppender::hold: the file is closed");
    if (const int err = lock_file(fd_, LOCK_EX)) return unexpected(IoError::os(err));
    return Hold(fd_);
}

Result<void, IoError> LineAppender::truncate(const Hold& held, std::uint64_t length) {
    // Only the descriptor numbers are compared, to catch a hold taken on another appender.
    if (held.fd_ != fd_) core::fault("LineAppender::truncate: the hold is another file's");
    int rc;
    do {
        // Retried while a signal interrupts it; a length past the end extends the file with zero
        // bytes.
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return unexpected(IoError::os(errno));
    return {};
}

Result<void, IoError> LineAppender::sync() {
    if (fd_ < 0) core::fault("LineAppender::sync: the file is closed");
    // fdatasync flushes the data, and only the metadata needed to read it back such as the size,
    // not the times.
    if (::fdatasync(fd_) != 0) return unexpected(IoError::os(errno));
    return {};
}

}  // namespace movra::logs

// The one way run logs, archives, journals and exports touch files: whole-file
// reads that never block on a FIFO, replacement through a temporary and a
// rename, several files replaced as one step under a folder lock (a killed
// writer leaves the old files or, once the next holder has completed its
// work, the new ones, never a mix), and whole-line appends.
//
// Temporaries sit beside their target as ".<target name>.tmp.<pid>.<n>".
// A locked folder holds two bookkeeping files of its own: ".movra.lock" (the
// file flock(2) is taken on) and, only while a replacement is under way,
// ".movra.pending" (the renames still to make).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace movra::logs {

// A failure of a file operation. Operating-system errors display as
// "<system description> (os error <errno>)"; the others display their text.
struct IoError {
    enum class Kind {
        Os,             // `code` is the errno value
        InvalidData,    // a file whose contents cannot be used
        InvalidInput,   // a name that would leave its folder
        NotRegularFile  // a FIFO, device or socket where a file should be
    } kind = Kind::Os;
    int code = 0;
    std::string message;

    static IoError os(int code);
    static IoError invalid_data(std::string message) {
        return {Kind::InvalidData, 0, std::move(message)};
    }
    static IoError invalid_input(std::string message) {
        return {Kind::InvalidInput, 0, std::move(message)};
    }
    // "<path>: not a regular file but a FIFO" (or a character device, a block
    // device, a socket), from the file's st_mode.
    static IoError not_regular(const std::filesystem::path& path, unsigned mode);
    std::string display() const;
    bool operator==(const IoError&) const = default;
};

// ---------------------------------------------------------------- names

// `s` in double quotes, with quote, backslash and control characters escaped
// (\", \\, \n, \r, \t, \u00XX): how error texts show a name.
std::string quote_name(std::string_view s);

// Why `name` cannot be one entry directly inside a folder, or nothing when it
// can: "it is empty", "it names a relative directory" ("." and ".."), or "it
// holds a path separator or a NUL character" ('/', '\\', NUL; so no absolute
// path either). Callers put the reason into their own message.
std::optional<std::string_view> entry_name_fault(std::string_view name);

// Whether `path`, links followed, lies below the folder `inside` (links
// followed too). A path that cannot be resolved counts as inside: using it
// then fails on its own.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& inside);

// ---------------------------------------------------------------- reading

// The whole file at `path` (a symbolic link is followed). A directory is the
// operating system's EISDIR; a FIFO, device or socket is refused as
// NotRegularFile without waiting for a writer.
core::Result<std::string, IoError> read_file(const std::filesystem::path& path);
// The same, and bytes that are not UTF-8 are refused as InvalidData
// "<path>: file is not valid UTF-8 text".
core::Result<std::string, IoError> read_text(const std::filesystem::path& path);
// read_text, with nothing (rather than an error) when no file is there.
core::Result<std::optional<std::string>, IoError> read_text_if_present(
    const std::filesystem::path& path);

// ---------------------------------------------------------------- writing

// Creates `dir` and every missing parent (permission bits 0777 before the
// file-creation mask); folders that exist are fine. Each new folder's entry
// is flushed to disk with its parent.
core::Result<void, IoError> make_directories(const std::filesystem::path& dir);

// Refuses, as InvalidInput, a folder on the way from the log root `root`
// down to `root / below` (`below` relative, `root` itself not counted) that
// is a symbolic link leading outside `root`: "<link>: a symbolic link leading
// outside the log root <root>; nothing is written through it". A link that
// resolves below `root` is fine. Only looks: creates nothing.
core::Result<void, IoError> check_below_root(const std::filesystem::path& root,
                                             const std::filesystem::path& below);

// check_below_root, then make_directories(root / below). Every writer makes
// the folders below its log root here (IOH archives, evaluation session
// logs, COCO exports, multi-objective archives, logged experiments), so none
// writes through a link out of the root; refused, it creates nothing.
core::Result<void, IoError> make_directories_below(const std::filesystem::path& root,
                                                   const std::filesystem::path& below);

// A new file beside `target`, written in full before it takes the target's
// place, so that readers see the old file or the new one, never a part.
// Dropped before it is placed, it removes its temporary.
class StagedFile {
public:
    // Creates the temporary (permission bits 0666 before the mask). Refused
    // before anything is created: a target that is a directory (EISDIR) or a
    // FIFO, device or socket (NotRegularFile). A symbolic link at the target
    // is replaced, not followed.
    static core::Result<StagedFile, IoError> create(std::filesystem::path target);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Appends bytes to the temporary.
    core::Result<void, IoError> write(std::string_view bytes);
    // Flushes the temporary to disk and closes it; nothing more can be
    // written. Done by commit and FolderLock::replace_together when needed.
    core::Result<void, IoError> seal();
    // Seals, renames the temporary over the target and flushes the target's
    // folder. For files that stand alone; files that must change together go
    // through FolderLock::replace_together.
    core::Result<void, IoError> commit() &&;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temp_; }

private:
    friend class FolderLock;
    StagedFile(std::filesystem::path target, std::filesystem::path temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool released_ = false;  // placed, or handed to a pending record
};

// Replaces `target` with `bytes` through a StagedFile.
core::Result<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                              std::string_view bytes);

// ---------------------------------------------------------------- folder lock

// The advisory lock of one folder, shared by every process that writes
// there: flock(2) on "<folder>/.movra.lock" (created when missing), held
// until the lock is dropped. It also serialises threads (each acquire opens
// the lock file anew). Acquiring first completes a replacement that a
// holder killed mid-way left pending, so every holder sees whole files.
// While it waits for another holder, a stop of the thread's interrupt
// (Ctrl-C) ends the wait with core::Interrupted, nothing locked.
class FolderLock {
public:
    static constexpr std::string_view kLockName = ".movra.lock";
    static constexpr std::string_view kPendingName = ".movra.pending";

    // Waits for the lock, alone, for writers (read-merge-write included).
    static core::Result<FolderLock, IoError> acquire(const std::filesystem::path& folder);
    // Waits for the lock, shared with other readers, for reading. Where the
    // folder cannot be written, an existing lock file is locked read-only
    // and a missing one is not created (nothing is locked then).
    static core::Result<FolderLock, IoError> acquire_shared(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Removes the temporaries (".<name>.tmp.<pid>.<n>", regular files only)
    // in `dir`, the locked folder or one inside it: all writing there happens
    // under this lock, so any found were left by a killed process. Returns
    // how many went; a missing `dir` has none. Needs the lock alone.
    core::Result<std::size_t, IoError> remove_temporaries(const std::filesystem::path& dir) const;

    // Puts every staged file in its target's place as one step; targets lie
    // in the locked folder or below it. The temporaries are flushed, the
    // renames are recorded in ".movra.pending" (written whole, flushed), made
    // in order, flushed, and the record removed. A failure before the first
    // rename leaves the old files; a failure after it leaves the record, and
    // the next acquire completes it. Needs the lock alone.
    core::Result<void, IoError> replace_together(std::span<StagedFile> files) const;

    const std::filesystem::path& folder() const { return folder_; }
    bool exclusive() const { return exclusive_; }

private:
    FolderLock(std::filesystem::path folder, int fd, bool exclusive)
        : folder_(std::move(folder)), fd_(fd), exclusive_(exclusive) {}
    void require_exclusive(const char* what) const;

    std::filesystem::path folder_;
    int fd_ = -1;  // -1: nothing locked (read-only folder without a lock file)
    bool exclusive_ = false;
};

// For tests: called with the name of each step of replace_together, before
// the step ("record", "rename" once per file, "sync", "clear"), so that a
// test process can kill itself at any point. Null (the default) calls
// nothing.
using ReplaceStepHook = void (*)(std::string_view step);
void set_replace_step_hook(ReplaceStepHook hook);

// ---------------------------------------------------------------- appending

// A file that only ever grows by whole lines (journals). Each line goes out
// in one write(2) with O_APPEND under an exclusive flock(2) on the file, so
// lines of several threads and processes never interleave and none is lost.
class LineAppender {
public:
    // Opens `path` for appending, creating it when missing if `create` (0666
    // before the mask). A directory is EISDIR; a FIFO, device or socket is
    // refused as NotRegularFile without waiting for a reader.
    static core::Result<LineAppender, IoError> open(const std::filesystem::path& path, bool create);

    LineAppender(LineAppender&& other) noexcept;
    LineAppender& operator=(LineAppender&& other) noexcept;
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;
    ~LineAppender();

    // Appends `line` and a line feed. A file whose last byte is not a line
    // feed (a line cut short) gets one first, so the new line stands on its
    // own. `line` holding a line feed is an internal fault.
    core::Result<void, IoError> append_line(std::string_view line);
    // Flushes what was appended to disk.
    core::Result<void, IoError> sync();

    // The file's exclusive lock, held until the returned object goes: lines
    // of other appenders (other threads, other processes) wait meanwhile.
    // For reading the file and mending its end before lines go out. The
    // holder's own append_line ends the hold: append last.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
        Hold& operator=(Hold&&) = delete;
        ~Hold();

    private:
        friend class LineAppender;
        explicit Hold(int fd) : fd_(fd) {}
        int fd_;
    };
    core::Result<Hold, IoError> hold();
    // Cuts the file to `length` bytes (a torn last line), under a hold.
    core::Result<void, IoError> truncate(const Hold& held, std::uint64_t length);

    const std::filesystem::path& path() const { return path_; }

private:
    LineAppender(std::filesystem::path path, int fd)
        : path_(std::move(path)), fd_(fd), turn_(std::make_unique<std::mutex>()) {}

    std::filesystem::path path_;
    int fd_ = -1;
    std::unique_ptr<std::mutex> turn_;  // threads sharing this appender
};

}  // namespace movra::logs

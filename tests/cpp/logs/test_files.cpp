/*
 * Exercises the file layer under the logs. It covers reads limited to regular files, staged files
 * that replace a target by renaming, folder creation that refuses symbolic links leading out of a
 * log root, and folder locks with one writer or many readers. It also covers replacing several
 * files through a pending record, sweeping leftover temporaries, and line appenders. Writes are
 * judged both by their result and by what they leave on disk, through folder listings taken before
 * and after. Crash safety is tested by forking children and killing them at each named step, then
 * letting a later reader or writer complete what was left.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "core/fault.hpp"
#include "logs/files.hpp"
#include "whole_files.hpp"

namespace fs = std::filesystem;
namespace core = movra::core;
using namespace movra::logs;

namespace {

// Names only, not recursive. Comparing these sets before and after a call shows whether the call
// left any file, temporaries included.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Kills the test (SIGALRM) should a call block instead of refusing a FIFO.
struct Watchdog {
    // SIGALRM's default action ends the process, so a call stuck on a FIFO fails the run after 20
    // seconds instead of hanging it. The destructor cancels the pending alarm.
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

// Whether an open file description other than the lock's own could take
// the folder's lock right now.
bool lockable(const fs::path& folder, int operation) {
    // A fresh open gives a new open file description, so flock conflicts with a lock held
    // elsewhere even within this same process. A missing lock file counts as not lockable.
    const int fd = ::open((folder / FolderLock::kLockName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a conflict fail at once instead of waiting for the holder.
    const bool ok = ::flock(fd, operation | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_test_folder("movra-files");
    }
    void TearDown() override {
        // Owner rights are added back before removal, since remove_all cannot delete entries of a
        // folder that lacks write permission.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    fs::path dir;
};

}  // namespace

TEST(FileNames, EntryNamesStayInTheirFolder) {
    // Only exactly "." and ".." count as relative directories, so "..." and ".hidden" pass. A
    // backslash is refused like a slash. The NUL case needs the explicit length 3, which a C
    // string would cut at the NUL.
    const struct {
        std::string name;
        const char* fault;  // null: accepted
    } cases[] = {
        {"", "it is empty"},
        {".", "it names a relative directory"},
        {"..", "it names a relative directory"},
        {"/abs", "it holds a path separator or a NUL character"},
        {"a/b", "it holds a path separator or a NUL character"},
        {"a\\b", "it holds a path separator or a NUL character"},
        {std::string("a\0b", 3), "it holds a path separator or a NUL character"},
        {"...", nullptr},
        {".hidden", nullptr},
        {"a b", nullptr},
        {"\xC3\xA9t\xC3\xA9", nullptr},
    };
    // A null fault means the name must be accepted; otherwise the fault text must match exactly.
    // value_or turns an unexpected acceptance into a readable mismatch.
    for (const auto& c : cases) {
        const auto fault = entry_name_fault(c.name);
        if (c.fault == nullptr)
            EXPECT_FALSE(fault) << c.name;
        else
            EXPECT_EQ(fault.value_or("(accepted)"), c.fault) << c.name;
    }
    EXPECT_EQ(quote_name(std::string("a\"b\\c\n\r\t\x01\x7f\0z", 12)),
              "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u007f\\u0000z\"");
    // Non-ASCII UTF-8 bytes pass through unescaped.
    EXPECT_EQ(quote_name("\xC3\xA9"), "\"\xC3\xA9\"");
    EXPECT_EQ(quote_name("\b\f\x1f"), "\"\\u0008\\u000c\\u001f\"");
}

TEST_F(Files, ReadsTakeRegularFilesOnly) {
    // "bytes" ends in a lone 0xE9 byte, which is not valid UTF-8, so read_file accepts it while
    // read_text refuses it.
    put(dir / "text", "caf\xC3\xA9\n");
    put(dir / "bytes", "caf\xE9");
    put(dir / "empty", "");
    fs::create_symlink(dir / "text", dir / "link");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(read_text(dir / "text").value(), "caf\xC3\xA9\n");
    // Links are followed, so the link reads as its target.
    EXPECT_EQ(read_text(dir / "link").value(), "caf\xC3\xA9\n");
    EXPECT_EQ(read_text(dir / "empty").value(), "");
    EXPECT_EQ(read_file(dir / "bytes").value(), "caf\xE9");
    EXPECT_EQ(read_text_if_present(dir / "text").value(), "caf\xC3\xA9\n");
    // A missing file is no error here but an empty optional. Every other failure must equal
    // read_text's error, as the loop below checks.
    EXPECT_EQ(read_text_if_present(dir / "missing").value(), std::nullopt);

    const Watchdog watchdog;  // a FIFO without a writer must not hold us
    const struct {
        const char* name;
        IoError::Kind kind;
        std::string text;
    } refused[] = {
        {"missing", IoError::Kind::Os, "No such file or directory (os error 2)"},
        {"folder", IoError::Kind::Os, "Is a directory (os error 21)"},
        {"fifo", IoError::Kind::NotRegularFile,
         (dir / "fifo").string() + ": not a regular file but a FIFO"},
        {"bytes", IoError::Kind::InvalidData,
         (dir / "bytes").string() + ": file is not valid UTF-8 text"},
    };
    // Missing files and folders fail at the OS level and display errno text with its code. FIFOs
    // and invalid UTF-8 get their own kinds, with the path in front.
    for (const auto& c : refused) {
        auto text = read_text(dir / c.name);
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error().kind, c.kind) << c.name;
        EXPECT_EQ(text.error().display(), c.text);
        // Skipped for "missing", which read_text_if_present reports as absent rather than as an
        // error.
        if (std::string_view(c.name) != "missing") {
            auto maybe = read_text_if_present(dir / c.name);
            ASSERT_FALSE(maybe) << c.name;
            EXPECT_EQ(maybe.error(), text.error());
        }
    }
    // read_file refuses character devices as well, and names the device type.
    auto device = read_file("/dev/null");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().display(), "/dev/null: not a regular file but a character device");
}

TEST_F(Files, StagedFilesReplaceTheirTargetWhole) {
    ASSERT_TRUE(write_file_atomic(dir / "a", "first"));
    ASSERT_TRUE(write_file_atomic(dir / "a", "second"));
    EXPECT_EQ(slurp(dir / "a"), "second");
    {
        // Dropped before it is placed: the target stays, the temporary goes.
        auto staged = StagedFile::create(dir / "a");
        ASSERT_TRUE(staged);
        ASSERT_TRUE(staged->write("third"));
        // The temporary sits in the target's own folder, so placing it is a rename within that
        // folder.
        EXPECT_EQ(staged->temporary().parent_path(), dir);
        // rfind(prefix, 0) == 0 tests for a prefix. The name is a dot, the target's name, ".tmp.",
        // this process id and a further dot, e.g. ".a.tmp.4242." for pid 4242, followed by more
        // characters.
        EXPECT_EQ(staged->temporary().filename().string().rfind(
                      ".a.tmp." + std::to_string(::getpid()) + ".", 0),
                  0u);
        EXPECT_TRUE(fs::exists(staged->temporary()));
        // After seal, a further write is a programming error and throws core::Fault rather than
        // returning an error result.
        ASSERT_TRUE(staged->seal());
        EXPECT_THROW((void)staged->write("more"), core::Fault);
    }
    // Dropping the unplaced staged file deleted its temporary, leaving "a" alone with its earlier
    // contents.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"a"}));
    EXPECT_EQ(slurp(dir / "a"), "second");

    // A link in the target's place is replaced; what it pointed at stays.
    put(dir / "pointed", "kept");
    fs::create_symlink(dir / "pointed", dir / "link");
    // The rename goes over the link itself, so the link becomes a regular file while its former
    // target is untouched.
    ASSERT_TRUE(write_file_atomic(dir / "link", "new"));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(slurp(dir / "link"), "new");
    EXPECT_EQ(slurp(dir / "pointed"), "kept");

    // Targets that are no files are refused before anything is written.
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Snapshot used to show that the refusals below leave no temporary behind.
    const auto before = names_in(dir);
    const Watchdog watchdog;
    const struct {
        fs::path target;
        std::string text;
    } refused[] = {
        {dir / "folder", "Is a directory (os error 21)"},
        {dir / "fifo", (dir / "fifo").string() + ": not a regular file but a FIFO"},
        {dir / "none" / "a", "No such file or directory (os error 2)"},
    };
    // A target whose folder does not exist fails with the ENOENT text; folders and FIFOs are
    // refused by type.
    for (const auto& c : refused) {
        auto done = write_file_atomic(c.target, "x");
        ASSERT_FALSE(done) << c.target;
        EXPECT_EQ(done.error().display(), c.text);
    }
    EXPECT_EQ(names_in(dir), before);
}

TEST_F(Files, MakeDirectoriesCreatesEveryMissingParent) {
    ASSERT_TRUE(make_directories(dir / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    // An existing folder is no error, and a trailing empty component, i.e. a trailing separator,
    // is ignored.
    ASSERT_TRUE(make_directories(dir / "a" / "b"));  // there already
    ASSERT_TRUE(make_directories(dir / "a" / "b" / "d" / ""));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "d"));
    put(dir / "file", "x");
    // A regular file in the path fails with ENOTDIR, whether it is the last component or an
    // ancestor.
    for (const fs::path& p : {dir / "file", dir / "file" / "sub"}) {
        auto made = make_directories(p);
        ASSERT_FALSE(made) << p;
        EXPECT_EQ(made.error().display(), "Not a directory (os error 20)");
    }
}

// Every path below `top`, links not followed, as "path" or "path -> target".
std::set<std::string> tree(const fs::path& top) {
    std::set<std::string> out;
    // Paths are made relative so that snapshots compare. Links are listed with their stored target
    // and not descended, since recursive_directory_iterator does not follow them by default.
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        const std::string rel = fs::relative(e.path(), top).string();
        out.insert(e.is_symlink() ? rel + " -> " + fs::read_symlink(e.path()).string() : rel);
    }
    return out;
}

// Folders below a log root are made only where no link leads out of the
// root; a link that resolves below the root is followed.
TEST_F(Files, FoldersBelowALogRootNeverLeadOutOfIt) {
    const fs::path root = dir / "log", outside = dir / "outside";
    // A link counts by where it resolves. "../log/real" passes because it lands below the root,
    // while "." pointing back at the root itself is refused.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // below root -> target
        const char* refused;  // the link named by the refusal; null: made
        const char* made;     // where the folder lands, below root; null: refused
    } cases[] = {
        {"plain folders", {}, nullptr, "algo/data"},
        {"absolute link out", {{"algo", outside.string()}}, "algo", nullptr},
        {"relative link out", {{"algo", "../outside"}}, "algo", nullptr},
        {"link to the root itself", {{"algo", "."}}, "algo", nullptr},
        {"data folder out", {{"algo/data", "../../outside"}}, "algo/data", nullptr},
        {"link out through a link in", {{"real", "../outside"}, {"algo", "real"}}, "algo", nullptr},
        {"absolute link in", {{"algo", (root / "real").string()}}, nullptr, "real/data"},
        {"relative link in", {{"algo", "real"}}, nullptr, "real/data"},
        {"out by name, in by place", {{"algo", "../log/real"}}, nullptr, "real/data"},
        {"data link in, beside its folder", {{"algo/data", "../other"}}, nullptr, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds both trees from nothing, so links from an earlier case cannot leak
        // in.
        fs::remove_all(root);
        fs::remove_all(outside);
        fs::create_directories(root);
        fs::create_directories(outside);
        for (const auto& [link, target] : c.links) {
            fs::create_directories((root / link).parent_path());
            // Relative targets resolve from the link's own folder, as the kernel resolves them.
            // The target folder is created so that no link dangles, while the link stores the
            // target text as written.
            const fs::path t = fs::path(target).is_absolute()
                                   ? fs::path(target)
                                   : (root / link).parent_path() / target;
            fs::create_directories(t);
            fs::create_directory_symlink(target, root / link);
        }
        const auto before = tree(dir);
        const fs::path below = fs::path("algo") / "data";
        // check_below_root must reach the same verdict as make_directories_below, and on refusal
        // return the same error.
        const auto checked = check_below_root(root, below);
        const auto made = make_directories_below(root, below);
        if (c.refused != nullptr) {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().kind, IoError::Kind::InvalidInput);
            EXPECT_EQ(made.error().display(),
                      (root / c.refused).string() + ": a symbolic link leading outside the log root " +
                          root.string() + "; nothing is written through it");
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), made.error());
            // The whole test folder is unchanged, so the refusal came before anything was created.
            EXPECT_EQ(tree(dir), before);
        } else {
            ASSERT_TRUE(made) << made.error().display();
            EXPECT_TRUE(checked);
            EXPECT_TRUE(fs::is_directory(root / c.made));
            // Accepted cases must not have touched the outside folder, even through links.
            EXPECT_TRUE(fs::is_empty(outside));
        }
    }
    // The root itself may be a link: it is the caller's.
    fs::remove_all(root);
    fs::create_directory_symlink(outside, root);
    // Only links below the root are checked. A root that is itself a link is followed, and the
    // folders land in its target.
    ASSERT_TRUE(make_directories_below(root, fs::path("algo") / "data"));
    EXPECT_TRUE(fs::is_directory(outside / "algo" / "data"));
    // Nothing below the root: the root is made.
    ASSERT_TRUE(make_directories_below(dir / "fresh", {}));
    EXPECT_TRUE(fs::is_directory(dir / "fresh"));
}

TEST_F(Files, FolderLocksExcludeWritersAndShareReaders) {
    {
        auto lock = FolderLock::acquire(dir);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(lock->exclusive());
        EXPECT_TRUE(fs::is_regular_file(dir / FolderLock::kLockName));
        // While the lock is held exclusively, neither kind of lock can be taken through another
        // open.
        EXPECT_FALSE(lockable(dir, LOCK_EX));
        EXPECT_FALSE(lockable(dir, LOCK_SH));
        // Moving the lock keeps it held.
        FolderLock moved = std::move(*lock);
        EXPECT_FALSE(lockable(dir, LOCK_SH));
    }
    // Destroying the moved lock at the end of the block released it.
    EXPECT_TRUE(lockable(dir, LOCK_EX));
    {
        auto first = FolderLock::acquire_shared(dir);
        auto second = FolderLock::acquire_shared(dir);
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(first->exclusive());
        // Shared locks admit further readers but no writer.
        EXPECT_TRUE(lockable(dir, LOCK_SH));
        EXPECT_FALSE(lockable(dir, LOCK_EX));
        // Writing needs the lock alone.
        EXPECT_THROW((void)first->remove_temporaries(dir), core::Fault);
    }
    EXPECT_TRUE(lockable(dir, LOCK_EX));

    // A process waits for the lock another one holds. The child shares the
    // holder's descriptor (forked while it was held): dropping the lock
    // must release it all the same.
    auto held = FolderLock::acquire(dir);
    ASSERT_TRUE(held);
    // The child blocks in acquire until the parent lets go. Only then can it write "by-child" and
    // exit with 0.
    const pid_t waiter = child_process::start([&] {
        auto lock = FolderLock::acquire(dir);
        return lock && write_file_atomic(dir / "by-child", "x") ? 0 : 1;
    });
    ::usleep(50'000);
    EXPECT_FALSE(fs::exists(dir / "by-child"));
    { FolderLock released = std::move(*held); }
    EXPECT_TRUE(child_process::exited_ok(child_process::wait_for(waiter)));
    EXPECT_EQ(slurp(dir / "by-child"), "x");
}

namespace {

// A locked folder holding "a" and "sub/b".
class Replacing : public Files {
protected:
    // Each round starts from a folder holding only the old pair; any record, temporary or lock
    // file that an earlier round left is gone.
    void put_old() {
        fs::remove_all(dir);
        put(dir / "a", "old a");
        put(dir / "sub" / "b", "old b");
    }
    std::pair<std::string, std::string> contents() const {
        return {slurp(dir / "a"), slurp(dir / "sub" / "b")};
    }
    // New contents for both files, staged.
    std::vector<StagedFile> stage_both(std::string_view a, std::string_view b) const {
        std::vector<StagedFile> staged;
        for (const auto& [target, text] :
             {std::pair{dir / "a", a}, std::pair{dir / "sub" / "b", b}}) {
            staged.push_back(std::move(StagedFile::create(target).value()));
            EXPECT_TRUE(staged.back().write(text));
        }
        return staged;
    }
    core::Result<void, IoError> replace_both(const FolderLock& lock, std::string_view a = "new a",
                                             std::string_view b = "new b") const {
        auto staged = stage_both(a, b);
        // replace_together places both staged files as one replacement, as the kill tests below
        // check.
        return lock.replace_together(staged);
    }
    // Replaces both with "new" after a folder took the place of `blocked`
    // once they were staged.
    core::Result<void, IoError> replace_blocked(const fs::path& blocked) const {
        auto lock = FolderLock::acquire(dir);
        auto staged = stage_both("new", "new");
        // Putting a folder in the target's place after staging makes that target's rename fail
        // with EISDIR.
        fs::remove(blocked);
        fs::create_directories(blocked);
        return lock.value().replace_together(staged);
    }
    std::set<std::string> temporaries() const {
        std::set<std::string> found;
        // Any name containing ".tmp." counts, in any subfolder, so leftovers are found wherever a
        // staged file was made.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string().find(".tmp.") != std::string::npos)
                found.insert(fs::relative(e.path(), dir).string());
        return found;
    }
    bool pending() const { return fs::exists(dir / FolderLock::kPendingName); }
};

const std::pair<std::string, std::string> kOld{"old a", "old b"};
const std::pair<std::string, std::string> kNew{"new a", "new b"};

}  // namespace

TEST_F(Replacing, AKillAtAnyStepLeavesTheOldFilesOrTheNewOnes) {
    // Each step is tried twice: once the next reader completes what the
    // killed writer left, once the next writer does.
    std::vector<std::string> steps;
    // k is the step at which the child is killed. It rises until a run gets through unkilled.
    for (int k = 1;; ++k) {
        bool ran_through = false;
        for (const bool reader : {true, false}) {
            put_old();
            // run_killed_at reports whether the kill happened and, if so, the name of the step it
            // hit.
            const auto outcome = child_process::run_killed_at(k, [&] {
                auto lock = FolderLock::acquire(dir);
                return lock && replace_both(*lock) ? 0 : 1;
            });
            // Not killed means k passed the last step, so the replacement must have finished and
            // cleaned up.
            if (!outcome.killed) {
                EXPECT_TRUE(child_process::exited_ok(outcome.status));
                EXPECT_EQ(contents(), kNew);
                EXPECT_FALSE(pending());
                EXPECT_EQ(temporaries(), std::set<std::string>{});
                ran_through = true;
                break;
            }
            // Step names are collected once per k, from the reader pass only.
            if (reader) steps.push_back(outcome.step);
            // Killed before the renames were recorded: nothing is pending
            // and the old files stand; from then on the new ones win.
            const bool recorded = outcome.step != "record";
            EXPECT_EQ(pending(), recorded) << outcome.step;
            const auto expected = recorded ? kNew : kOld;
            if (reader) {
                auto lock = FolderLock::acquire_shared(dir);
                ASSERT_TRUE(lock) << lock.error().display();
                // A shared acquire must already complete a recorded replacement, so a reader never
                // sees a half-replaced pair.
                EXPECT_EQ(contents(), expected) << "reader after a kill at step " << k;
            } else {
                auto lock = FolderLock::acquire(dir);
                ASSERT_TRUE(lock) << lock.error().display();
                EXPECT_EQ(contents(), expected) << "writer after a kill at step " << k;
                // Killed at "record", the two staged temporaries were left with nothing naming
                // them, and the writer sweeps them: 1 + 1 = 2, one per folder. Any later kill
                // leaves none, since acquiring completed the record and renamed them into place.
                EXPECT_EQ(lock->remove_temporaries(dir).value() +
                              lock->remove_temporaries(dir / "sub").value(),
                          outcome.step == "record" ? 2u : 0u);
                // After that cleanup the writer can go on replacing as usual.
                ASSERT_TRUE(replace_both(*lock, "next a", "next b"));
                EXPECT_EQ(contents(), (std::pair<std::string, std::string>{"next a", "next b"}));
                EXPECT_EQ(temporaries(), std::set<std::string>{});
            }
            EXPECT_FALSE(pending());
        }
        if (ran_through) break;
        // Bounds the loop, should some kill point never be passed.
        ASSERT_LT(k, 20) << "the replacement never ran to its end";
    }
    // The step names seen, in order: the record, one rename per file, a sync, then clearing the
    // record.
    EXPECT_EQ(steps, (std::vector<std::string>{"record", "rename", "rename", "sync", "clear"}));
}

TEST_F(Replacing, AFailedRenameLeavesTheOldFilesOrARecordToComplete) {
    // The first target turns into a folder after staging: nothing has
    // changed, and nothing is left behind.
    put_old();
    auto done = replace_blocked(dir / "a");
    ASSERT_FALSE(done);
    // The error keeps the errno of the failed rename.
    EXPECT_EQ(done.error().code, EISDIR);
    EXPECT_FALSE(pending());
    EXPECT_EQ(slurp(dir / "sub" / "b"), "old b");
    EXPECT_EQ(temporaries(), std::set<std::string>{});

    // The second one does: the first is in place, so the record stays, and
    // every later holder tries to complete it until it can.
    put_old();
    done = replace_blocked(dir / "sub" / "b");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, EISDIR);
    EXPECT_TRUE(pending());
    // Only sub/b's temporary remains, since a's was already renamed into place.
    EXPECT_EQ(temporaries().size(), 1u);
    for (int round = 0; round < 2; ++round) {
        // Round 0 tries as a writer and round 1 as a reader. Both must complete the record first,
        // and both fail while the folder still blocks the rename.
        auto again = round == 0 ? FolderLock::acquire(dir) : FolderLock::acquire_shared(dir);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().display(), "Is a directory (os error 21)");
    }
    // Once the blocking folder is gone, even a shared acquire completes the record and removes it.
    fs::remove(dir / "sub" / "b");
    ASSERT_TRUE(FolderLock::acquire_shared(dir));
    EXPECT_EQ(contents(), (std::pair<std::string, std::string>{"new", "new"}));
    EXPECT_FALSE(pending());
    EXPECT_EQ(temporaries(), std::set<std::string>{});
}

TEST_F(Replacing, PendingRecordsRenameOnlyTemporariesBesideTheirTargets) {
    const std::string damaged = ": unreadable record of an unfinished replacement (";
    // The rejected records show the checks. The format and the list must be present, and each
    // rename must be a pair. Each path must be relative and inside the folder. The source must be
    // a temporary named for its own target, in the same subfolder.
    const struct {
        const char* record;
        const char* why;  // null: a sound record, completed
    } cases[] = {
        {R"({"format":"movra-pending v1","renames":[[".a.tmp.1.2","a"],["sub/.b.tmp.1.3","sub/b"]]})",
         nullptr},
        {R"({"format":"movra-pending v1","renames":[]})", nullptr},
        {R"({"format":"movra-pending v1","renames":[[".a.tmp.1.2","a"]})", "expected"},
        {R"({"format":"movra-pending v2","renames":[]})", "unknown format"},
        {R"({"format":"movra-pending v1"})", "no list of renames"},
        {R"({"format":"movra-pending v1","renames":[[".a.tmp.1.2"]]})",
         "a rename is not a pair of paths"},
        {R"({"format":"movra-pending v1","renames":[["../.a.tmp.1.2","../a"]]})",
         "path \"../.a.tmp.1.2\": it names a relative directory"},
        {R"({"format":"movra-pending v1","renames":[["/tmp/.a.tmp.1.2","/tmp/a"]]})",
         "path \"/tmp/.a.tmp.1.2\": it does not lie inside the folder"},
        {R"({"format":"movra-pending v1","renames":[["victim","a"]]})",
         "path \"victim\" is no temporary of \"a\""},
        {R"({"format":"movra-pending v1","renames":[[".a.tmp.1.2","sub/a"]]})",
         "path \".a.tmp.1.2\" is no temporary of \"sub/a\""},
        {R"({"format":"movra-pending v1","renames":[[".b.tmp.1.2","a"]]})",
         "path \".b.tmp.1.2\" is no temporary of \"a\""},
    };
    // Each case lays the same files down, including the decoy "victim" and ".b.tmp.1.2", a
    // temporary whose name matches no target it is paired with below.
    for (const auto& c : cases) {
        put_old();
        put(dir / "victim", "victim");
        put(dir / ".a.tmp.1.2", "new a");
        put(dir / ".b.tmp.1.2", "new b");
        put(dir / "sub" / ".b.tmp.1.3", "new b");
        put(dir / FolderLock::kPendingName, c.record);
        auto lock = FolderLock::acquire(dir);
        // A sound record is carried out and removed during acquire.
        if (c.why == nullptr) {
            ASSERT_TRUE(lock) << lock.error().display();
            EXPECT_FALSE(pending());
            continue;
        }
        // A damaged record refuses the lock and changes nothing. The message names the record
        // file, the reason, and what the user must do.
        ASSERT_FALSE(lock) << c.record;
        EXPECT_EQ(lock.error().kind, IoError::Kind::InvalidData);
        const std::string text = lock.error().display();
        EXPECT_EQ(text.rfind((dir / FolderLock::kPendingName).string() + damaged, 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("); check the files it names, then remove it"), std::string::npos)
            << text;
        EXPECT_EQ(contents(), kOld) << c.record;
        EXPECT_EQ(slurp(dir / "victim"), "victim");
        // The record is kept for the user to inspect, as the message asks.
        EXPECT_TRUE(pending());
    }
    // The sound record of the first case renamed both.
    put_old();
    put(dir / ".a.tmp.1.2", "new a");
    put(dir / "sub" / ".b.tmp.1.3", "new b");
    put(dir / FolderLock::kPendingName, cases[0].record);
    // A shared acquire is enough to carry the record out.
    ASSERT_TRUE(FolderLock::acquire_shared(dir));
    EXPECT_EQ(contents(), kNew);
    EXPECT_EQ(temporaries(), std::set<std::string>{});
}

TEST_F(Files, OnlyTemporariesAreSweptAway) {
    // Swept names have a leading dot, a non-empty name that may itself hold dots, ".tmp.", and two
    // dot-separated digit runs. Each kept name breaks one part of that shape, and the lock file is
    // kept.
    const char* swept[] = {".a.tmp.1.2", ".IOHprofiler_f1_DIM2.dat.tmp.4242.17", ".x.y.tmp.0.0",
                           ".movra.pending.tmp.9.9"};
    const char* kept[] = {"a.tmp.1.2", ".tmp.1.2",    "..tmp.1.2",  ".a.tmp.1.",
                          ".a.tmp..2", ".a.tmp.1.2x", ".a.tmp.x.2", ".a.tmpx.1.2",
                          ".a.tmp.1",  "a",           ".movra.lock"};
    auto lock = FolderLock::acquire(dir);
    ASSERT_TRUE(lock);
    for (const char* name : swept) put(dir / name, "x");
    for (const char* name : kept) put(dir / name, "x");
    fs::create_directories(dir / ".d.tmp.1.2");  // a folder is never a temporary
    auto removed = lock->remove_temporaries(dir);
    ASSERT_TRUE(removed);
    // The returned count is of removed files only, four here.
    EXPECT_EQ(*removed, std::size(swept));
    std::set<std::string> left(std::begin(kept), std::end(kept));
    left.insert(".d.tmp.1.2");
    EXPECT_EQ(names_in(dir), left);
    // A missing folder yields zero rather than an error.
    EXPECT_EQ(lock->remove_temporaries(dir / "missing").value(), 0u);
}

TEST_F(Files, ReadOnlyFoldersAreReadWithoutALockFile) {
    // The super-user ignores these permission bits, so the read-only folder would refuse nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    put(dir / "ro" / "a", "a");
    // Read and execute only: entries can be listed and read, but no lock file can be created.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // The shared lock is granted without creating the lock file, so reading needs no write access.
    auto shared = FolderLock::acquire_shared(dir / "ro");
    ASSERT_TRUE(shared) << shared.error().display();
    EXPECT_FALSE(fs::exists(dir / "ro" / FolderLock::kLockName));
    auto alone = FolderLock::acquire(dir / "ro");
    ASSERT_FALSE(alone);
    // The exclusive lock needs the lock file and so fails with EACCES.
    EXPECT_EQ(alone.error().code, EACCES);
    // Restored so that TearDown can delete the folder's contents.
    fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST_F(Files, AppendersOpenRegularFilesOnly) {
    const Watchdog watchdog;
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool create;
        std::string text;
    } refused[] = {
        {"missing", false, "No such file or directory (os error 2)"},
        {"folder", true, "Is a directory (os error 21)"},
        {"fifo", true, (dir / "fifo").string() + ": not a regular file but a FIFO"},
    };
    for (const auto& c : refused) {
        // Without create, a missing file fails with ENOENT; with create, folders and FIFOs are
        // still refused.
        auto appender = LineAppender::open(dir / c.name, c.create);
        ASSERT_FALSE(appender) << c.name;
        EXPECT_EQ(appender.error().display(), c.text);
    }
    // The refused open without create made no file.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(Files, AppendedLinesStandOnTheirOwn) {
    const struct {
        const char* before;  // null: no file
        std::vector<std::string> lines;
        const char* after;
    } cases[] = {
        {nullptr, {"a", "b"}, "a\nb\n"},
        {"", {"a"}, "a\n"},
        {"head\n", {"a"}, "head\na\n"},
        {"cut sh", {"a", ""}, "cut sh\na\n\n"},  // a torn line gets its line feed first
        {"\r", {"a"}, "\r\na\n"},
    };
    // A file not ending in a line feed, a lone "\r" included, gets one before the first appended
    // line, so the earlier partial line stays separate. An empty line is written as a bare line
    // feed.
    for (const auto& c : cases) {
        const fs::path p = dir / "journal";
        fs::remove(p);
        if (c.before != nullptr) put(p, c.before);
        auto appender = LineAppender::open(p, true);
        ASSERT_TRUE(appender) << appender.error().display();
        for (const std::string& line : c.lines) ASSERT_TRUE(appender->append_line(line));
        // The file's bytes are read back only after sync.
        ASSERT_TRUE(appender->sync());
        EXPECT_EQ(slurp(p), c.after);
    }
    auto appender = LineAppender::open(dir / "journal", false);
    ASSERT_TRUE(appender);
    // A line holding a line feed would not stay one line in the journal, so it is a programming
    // error and throws core::Fault.
    EXPECT_THROW((void)appender->append_line("two\nlines"), core::Fault);
}

TEST_F(Files, ConcurrentAppendsKeepEveryLineWhole) {
    // Four processes, each with its own appender, and two threads sharing
    // one, append lines of up to 40 kB (far beyond what one pipe write keeps
    // whole) to a journal whose last line was cut short.
    const fs::path p = dir / "journal";
    put(p, "torn");
    const int per_writer = 150;
    auto line_of = [](int writer, int i) {
        // Lengths range from 0 to 39,999 and vary with i: i = 1 gives 7919, i = 5 gives 39595, i =
        // 6 wraps to 7514, and i = 0 gives an empty tail.
        const std::size_t len = static_cast<std::size_t>(i * 7919 % 40'000);
        // Each line starts with "w<writer>:<i>:" and is padded with one letter per writer. A mixed
        // or torn line then no longer equals what line_of rebuilds from its head.
        return "w" + std::to_string(writer) + ":" + std::to_string(i) + ":" +
               std::string(len, static_cast<char>('a' + writer));
    };
    auto append_many = [&](LineAppender& out, int writer) {
        for (int i = 0; i < per_writer; ++i)
            if (!out.append_line(line_of(writer, i))) return false;
        return true;
    };
    std::vector<pid_t> children;
    for (int writer = 0; writer < 4; ++writer)
        children.push_back(child_process::start([&, writer] {
            // Each child opens its own appender on the existing journal, without create.
            auto out = LineAppender::open(p, false);
            return out && append_many(*out, writer) ? 0 : 1;
        }));
    {
        auto shared = LineAppender::open(p, false);
        ASSERT_TRUE(shared);
        std::vector<std::thread> threads;
        // char rather than bool, so each thread writes its own element; vector<bool> packs bits,
        // and the two writes would race.
        std::vector<char> ok(2, 0);
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] { ok[t] = append_many(*shared, 4 + t); });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(ok[0] && ok[1]);
    }
    for (const pid_t child : children)
        EXPECT_TRUE(child_process::exited_ok(child_process::wait_for(child)));

    const std::string text = slurp(p);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    // The text is split on line feeds. The trailing one ends the last line, so no empty line is
    // added.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    // 1 + 6 × 150 = 901: the torn head kept as its own line, plus every line of the six writers.
    ASSERT_EQ(lines.size(), 1u + 6u * per_writer);
    EXPECT_EQ(lines[0], "torn");
    std::set<std::pair<int, int>> seen;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        // Writer numbers are single digits, so in "w3:17:..." the writer is at index 1 and i runs
        // from index 3 up to the next colon.
        const int writer = line.size() > 1 ? line[1] - '0' : -1;
        const std::size_t colon = line.find(':', 3);
        ASSERT_TRUE(writer >= 0 && writer < 6 && colon != std::string::npos) << line.substr(0, 40);
        const int i = std::stoi(line.substr(3, colon - 3));
        EXPECT_EQ(line, line_of(writer, i)) << "line " << k << " is torn or mixed";
        // Together with the count check, this means no line was lost or duplicated.
        EXPECT_TRUE(seen.insert({writer, i}).second) << "line " << k << " appears twice";
    }
    EXPECT_EQ(seen.size(), 6u * per_writer);
}

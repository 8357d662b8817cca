/*
 * Exercises the folder that holds the sign-in state shared between processes: how its path is
 * chosen from the environment, the signed-out-at marker inside it, and the device.lock file that
 * serialises access. The tests work on real files in a TempFolder and plant links, old timestamps
 * or foreign owners before calling the library. Failures of the lock come in two kinds, told apart
 * by timed_out: the wait ran out, or the folder could not be used at all. The timing checks use
 * the steady clock, while the age of a lock is set through the wall clock that file timestamps
 * follow.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "shared_signin/shared_folder.h"
#include "temp_folder.h"

namespace {

using namespace pelun::signin;
using namespace std::chrono_literals;
using signin_test::TempFolder;

// Sets or unsets environment variables for one test and puts the old values back.
class EnvScope {
public:
    // A null value means unset, which differs from an empty value: the choice of the sign-in
    // folder is tested with both.
    void set(const char* name, const char* value) {
        remember(name);
        if (value == nullptr) ::unsetenv(name);
        else ::setenv(name, value, 1);
    }
    ~EnvScope() {
        // Undone newest first. If one name is set twice, the value saved first is the one from
        // before the test, so it has to be written last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    void remember(const char* name) {
        // The text is copied into a std::string because a later setenv or unsetenv may invalidate
        // the pointer from getenv. The nullopt keeps "was unset" apart from "was empty".
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Moves only the modification time back by the given age and leaves the access time at now. A
// negative age gives a time in the future: -60s puts it one minute ahead. The assertion returns
// from this helper only, so the calling test goes on after a failure.
void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {now, {now.tv_sec - age.count(), now.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Adds user and system time of the whole process, in seconds. Time spent asleep does not count,
// which lets a test tell a sleeping wait from a busy one.
double cpu_seconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HomeHash, KnownValues) {
    EXPECT_EQ(home_hash(""), 0x84222325u);
    EXPECT_EQ(home_hash("abc"), 0x0541574bu);
    EXPECT_EQ(home_hash("/home/user"), 0x09ba673du);
    EXPECT_EQ(home_hash("/root"), 0xd5b83f0au);
    // The folder name carries the hash as eight hex digits with leading zeros kept, so 0x0541574b
    // becomes 0541574b.
    EXPECT_EQ(shared_folder_name("abc"), "pelun-signin-0541574b");
    EXPECT_EQ(shared_folder_name(""), "pelun-signin-84222325");
}

TEST(SharedSigninDir, ChoiceOfBase) {
    struct Case {
        const char* name;
        const char* signin_dir;
        const char* runtime_dir;
        const char* tmpdir;
        const char* home;
        const char* expected;
    };
    // An explicit folder is used as it stands, trailing slash included and without a hash.
    // Otherwise the base is the runtime folder, then TMPDIR, then /tmp, and an empty runtime
    // folder counts as unset. With an empty runtime folder, TMPDIR "/t" and HOME "abc" the result
    // is /t/pelun-signin-0541574b. A missing HOME and one that is not UTF-8 both give the hash of
    // the empty string.
    const Case cases[] = {
        {"explicit_dir", "/x/y/", "/run/user/1", "/t", "/root", "/x/y/"},
        {"explicit_empty_is_ignored", "", "/run/user/1", "/t", "/root", "/run/user/1/pelun-signin-d5b83f0a"},
        {"runtime_dir", nullptr, "/run/user/1", "/t", "/home/user", "/run/user/1/pelun-signin-09ba673d"},
        {"runtime_empty_then_tmpdir", nullptr, "", "/t", "abc", "/t/pelun-signin-0541574b"},
        {"no_tmpdir_then_tmp", nullptr, "", nullptr, "/root", "/tmp/pelun-signin-d5b83f0a"},
        {"no_home", nullptr, nullptr, nullptr, nullptr, "/tmp/pelun-signin-84222325"},
        {"home_not_utf8", nullptr, nullptr, nullptr, "/home/\xff", "/tmp/pelun-signin-84222325"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so the real environment is back before the next row saves it.
        EnvScope env;
        env.set("PELUN_SIGNIN_DIR", c.signin_dir);
        env.set("XDG_RUNTIME_DIR", c.runtime_dir);
        env.set("TMPDIR", c.tmpdir);
        env.set("HOME", c.home);
        EXPECT_EQ(shared_signin_dir().string(), c.expected) << c.name;
    }
}

TEST(SignedOutAt, ReadingRule) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t value;
    };
    // Text that is not exactly one integer reads as 0, the same value as a missing marker. Blanks
    // around the number and a single sign are allowed. The two ends of the 64-bit range are read
    // exactly, while 9223372036854775808, one above the maximum, gives 0 and is not clamped.
    const Case cases[] = {
        {"plain", "1700000000000\n", 1700000000000},
        {"blanks_around", "  1700000000000 \r\n", 1700000000000},
        {"plus", "+5", 5},
        {"minus", "-5", -5},
        {"max", "9223372036854775807", INT64_MAX},
        {"min", "-9223372036854775808", INT64_MIN},
        {"empty", "", 0},
        {"blank", " \n", 0},
        {"letters", "abc", 0},
        {"fraction", "1.5", 0},
        {"two_numbers", "12 34", 0},
        {"beyond_range", "9223372036854775808", 0},
        {"sign_alone", "+", 0},
        {"two_signs", "+-5", 0},
        {"minus_plus", "-+5", 0},
        {"unicode_blank_around", "\u00a07\u3000", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << c.name;
}

TEST(SignedOutAt, FileReadAndWrite) {
    TempFolder temp;
    const auto folder = temp.path();
    EXPECT_EQ(read_signed_out_at(folder), 0) << "missing marker";
    ASSERT_TRUE(write_signed_out_at(folder, 1700000000000));
    EXPECT_EQ(read_file(folder / "signed-out-at"), "1700000000000\n");
    EXPECT_EQ(read_signed_out_at(folder), 1700000000000);
    // The literal is split because a hex escape takes in every hex digit that follows, so "\xff12"
    // would be one oversized escape.
    write_file(folder / "signed-out-at", "\xff" "12");
    EXPECT_EQ(read_signed_out_at(folder), 0) << "not UTF-8";
    EXPECT_EQ(read_signed_out_at(folder / "missing"), 0) << "no folder";
}

TEST(SignedOutAt, PlantedSymlinksAreNotFollowed) {
    TempFolder temp;
    const auto folder = temp.path() / "shared";
    std::filesystem::create_directory(folder);
    // The target lies outside the shared folder and holds a valid number. Following the link would
    // therefore return 99 on reading and replace the text on writing, and both would show.
    write_file(temp.path() / "elsewhere", "99\n");
    std::filesystem::create_symlink(temp.path() / "elsewhere", folder / "signed-out-at");
    EXPECT_EQ(read_signed_out_at(folder), 0);
    EXPECT_FALSE(write_signed_out_at(folder, 5));
    EXPECT_EQ(read_file(temp.path() / "elsewhere"), "99\n");

    // A folder that is itself a symlink is not used either.
    std::filesystem::create_directory(temp.path() / "real");
    write_file(temp.path() / "real" / "signed-out-at", "7\n");
    std::filesystem::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    EXPECT_EQ(read_signed_out_at(temp.path() / "link"), 0);
}

TEST(DeviceLock, FreeLockIsCreatedWithPidAndReleased) {
    TempFolder temp;
    const auto folder = temp.path() / "a" / "b";  // missing parents are made
    auto lock = acquire_device_lock(folder, 3s);
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), folder / "device.lock");
    EXPECT_EQ(read_file(folder / "device.lock"), std::to_string(::getpid()) + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask 07777 also covers the set-id and sticky bits, so the folder must have exactly mode
    // 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    release_device_lock(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(std::filesystem::exists(folder / "device.lock"));

    // Releasing again must not touch a lock somebody else holds now.
    write_file(folder / "device.lock", "other\n");
    release_device_lock(*lock);
    EXPECT_TRUE(std::filesystem::exists(folder / "device.lock"));
}

TEST(DeviceLock, DestructionReleases) {
    TempFolder temp;
    {
        auto lock = acquire_device_lock(temp.path(), 3s);
        ASSERT_TRUE(lock);
        // Moving hands over the duty to release. The source no longer holds the lock, so the file
        // goes away once, when the new owner leaves the block.
        DeviceLock moved = std::move(*lock);
        EXPECT_FALSE(lock->held());
        EXPECT_TRUE(moved.held());
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "device.lock"));
}

TEST(DeviceLock, HeldLockTimesOutAfterTheWait) {
    TempFolder temp;
    auto first = acquire_device_lock(temp.path(), 3s);
    ASSERT_TRUE(first);
    const auto start = std::chrono::steady_clock::now();
    const auto second = acquire_device_lock(temp.path(), 300ms);
    const double waited = seconds_since(start);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().timed_out);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 0.45);  // at most one pause of 40 ms past the time-out
    // A caller that gave up must leave the file alone, since it still belongs to the first holder.
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "device.lock"));
}

TEST(DeviceLock, StalenessByAge) {
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool taken;
    };
    // The ages lie one second to either side of the 20 s limit. A file dated in the future has a
    // negative age and counts as fresh, so it is waited for and not taken over.
    const Case cases[] = {
        {"older_than_20_s", 21s, true},
        {"younger_than_20_s", 19s, false},
        {"in_the_future", -60s, false},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        write_file(temp.path() / "device.lock", "4242\n");
        set_age(temp.path() / "device.lock", c.age);
        const auto start = std::chrono::steady_clock::now();
        const auto lock = acquire_device_lock(temp.path(), 200ms);
        const double waited = seconds_since(start);
        EXPECT_EQ(lock.has_value(), c.taken) << c.name;
        if (c.taken) {
            EXPECT_LT(waited, 0.1) << c.name << ": a stale lock is taken without a pause";
            // The lock is still held here, so the file is present, and our own pid has replaced
            // the planted 4242.
            EXPECT_EQ(read_file(temp.path() / "device.lock"), std::to_string(::getpid()) + "\n");
        } else {
            EXPECT_TRUE(lock.error().timed_out) << c.name;
            EXPECT_GE(waited, 0.2) << c.name;
        }
    }
}

TEST(DeviceLock, StaleLockThatCannotBeDeletedStillPausesAndTimesOut) {
    TempFolder temp;
    // A directory at the lock's path is old enough to be stale, yet unlink() cannot remove it.
    std::filesystem::create_directory(temp.path() / "device.lock");
    set_age(temp.path() / "device.lock", 60s);
    // A retry loop without a pause would burn close to the full 0.5 s of processor time, while a
    // sleeping one stays far below the limit of 0.1 s.
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const auto lock = acquire_device_lock(temp.path(), 500ms);
    const double waited = seconds_since(start);
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().timed_out);
    EXPECT_GE(waited, 0.5);
    EXPECT_LT(cpu_seconds() - cpu_before, 0.1) << "the wait must sleep, not spin";
}

TEST(DeviceLock, FolderThatCannotBeMadeFailsAtOnce) {
    TempFolder temp;
    // A regular file stands where a parent folder is needed. Waiting cannot cure that, so the call
    // has to return at once, with the system's error in its text and timed_out false, although 3 s
    // were allowed.
    write_file(temp.path() / "file", "x");
    const auto start = std::chrono::steady_clock::now();
    const auto lock = acquire_device_lock(temp.path() / "file" / "shared", 3s);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    EXPECT_NE(lock.error().text.find("os error"), std::string::npos) << lock.error().text;
    EXPECT_LT(seconds_since(start), 0.1);
}

TEST(DeviceLock, SymlinkedFolderIsRefused) {
    TempFolder temp;
    std::filesystem::create_directory(temp.path() / "target");
    std::filesystem::create_directory_symlink(temp.path() / "target", temp.path() / "shared");
    const auto lock = acquire_device_lock(temp.path() / "shared", 3s);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    // The refusal has to come before the lock file is created, or a file would be left in the
    // folder behind the link.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "target" / "device.lock"));
}

TEST(DeviceLock, SymlinkAtTheLockPathIsNotFollowed) {
    TempFolder temp;
    // The link dangles: its target does not exist. Creating the lock through it would bring
    // "victim" into being, which is what the last check looks for.
    std::filesystem::create_symlink(temp.path() / "victim", temp.path() / "device.lock");
    const auto lock = acquire_device_lock(temp.path(), 200ms);
    EXPECT_FALSE(lock);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "victim"));
}

TEST(DeviceLock, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    TempFolder temp;
    const auto folder = temp.path() / "shared";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    const auto lock = acquire_device_lock(folder, 3s);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    EXPECT_FALSE(std::filesystem::exists(folder / "device.lock"));
    EXPECT_FALSE(write_signed_out_at(folder, 5));
    // The marker is planted by the test itself, after the refused write. Without it the read would
    // give 0 merely because the file is missing, and the ownership rule would go untested.
    write_file(folder / "signed-out-at", "5\n");
    EXPECT_EQ(read_signed_out_at(folder), 0);
}

}  // namespace

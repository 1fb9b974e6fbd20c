// tests/shell/resources/KCStResCacheFile_test.cpp: resources copied into the cache folder
// as files, rewritten only when out of date, replaced whole.
#include "shell/resources/KCStResCacheFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

using namespace kvKorvel;
using namespace kvrestest;

namespace {

// Converts the holder's UTF-8 Windows-style path to UTF-16 and then to a host path, so
// std::filesystem can check the file the cache writer actually produced.
std::filesystem::path HostOf(const FM::KCStPath& path) {
    std::u16string wide;
    kvplat::Utf8ToUtf16(path.GetPathString().c_str(), wide);
    std::string host;
    kvplat::ToHostPath(wide, host);
    return host;
}

// Reads the whole file as raw bytes, so the test can compare it exactly with the resource content.
std::string ReadHost(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CacheFiles : public ResourcesTest {
protected:
    // Writes one resource of type "AVXProcessor", the type that gets ".dll", and one plain "TXT_"
    // resource, then opens the container once for the test to share.
    void SetUp() override {
        ResourcesTest::SetUp();
        bundle = MakeBundle("Cached");
        Write(Resources(bundle) / "AVXProcessor" / "Main", "dll bytes");
        Write(Resources(bundle) / "TXT_" / "note", "first");
        container = Open(bundle);
    }
    void TearDown() override {
        // Open can leave the reference null when opening fails, so it is closed only if it is set.
        if (container) RM::CloseResContainer(&container);
        ResourcesTest::TearDown();
    }
    /// The cache path that mirrors the resource's full path.
    FM::KCStPath MirrorOf(const KCResKey& key) {
        // Builds the expected cache location separately, from the resource's full path through
        // KCStCachePath, so the tests compare against it and not against the holder's own answer.
        FM::KCStPath full;
        EXPECT_EQ(RM::GetResourceFullPath(container, key, full), 0);
        return FM::KCStCachePath(full);
    }
    std::filesystem::path bundle;
    RM::KTResContainerRef container = nullptr;
};

}  // namespace

TEST_F(CacheFiles, ProcessCodeGetsDllAndMissingFoldersAreMade) {
    RM::KCStResCacheFile cached(container, Key("AVXProcessor", "Main"));
    ASSERT_EQ(cached.GetError(), 0);
    const std::string mirror = MirrorOf(Key("AVXProcessor", "Main")).GetPathString().c_str();
    // Only the "AVXProcessor" type gets ".dll" added to the mirrored path; the "TXT_" resource
    // below keeps the mirrored path unchanged.
    EXPECT_EQ(std::string(cached.GetCacheFilePath().GetPathString().c_str()), mirror + ".dll");
    EXPECT_EQ(ReadHost(HostOf(cached.GetCacheFilePath())), "dll bytes");

    RM::KCStResCacheFile text(container, Key("TXT_", "note"));
    ASSERT_EQ(text.GetError(), 0);
    EXPECT_EQ(std::string(text.GetCacheFilePath().GetPathString().c_str()),
              MirrorOf(Key("TXT_", "note")).GetPathString().c_str());  // no ".dll"
    // Nothing but the cache files is left in their folder (no temporary files).
    size_t files = 0;
    // Counting the folder's entries checks that the copy went in whole and left no temporary
    // sibling behind.
    for (const auto& entry : std::filesystem::directory_iterator(HostOf(text.GetCacheFilePath()).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// The ".dll" suffix depends on an exact type match: "avxprocessor" in lower case stays a plain
// file.
TEST_F(CacheFiles, ProcessCodeTypeIsCaseSensitive) {
    Write(Resources(bundle) / "avxprocessor" / "Lower", "lower");
    RM::KCStResCacheFile cached(container, Key("avxprocessor", "Lower"));
    ASSERT_EQ(cached.GetError(), 0);
    EXPECT_FALSE(cached.GetCacheFilePath().GetCachedPathString().ends_with(".dll"));
    EXPECT_EQ(ReadHost(HostOf(cached.GetCacheFilePath())), "lower");
}

// The cache copy is kept only if its write time is strictly later than the resource's. An equal
// time counts as out of date.
TEST_F(CacheFiles, RewrittenOnlyWhenNotNewer) {
    const KCResKey key = Key("TXT_", "note");
    RM::KCStResCacheFile first(container, key);
    ASSERT_EQ(first.GetError(), 0);
    const auto file = HostOf(first.GetCacheFilePath());
    const auto resourceTime = std::filesystem::last_write_time(Resources(bundle) / "TXT_" / "note");

    struct Case {
        const char* name;
        std::filesystem::file_time_type cacheTime;
        bool rewritten;
    } cases[] = {
        {"newer cache file is kept", resourceTime + std::chrono::hours(1), false},
        {"same time rewrites", resourceTime, true},
        {"older cache file is rewritten", resourceTime - std::chrono::hours(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a "stale" copy stamped with the case's time. For example,
        // resourceTime plus one hour must still read "stale", while resourceTime itself must read
        // "first".
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "stale";
        std::filesystem::last_write_time(file, c.cacheTime);
        RM::KCStResCacheFile again(container, key);
        EXPECT_EQ(again.GetError(), 0);
        EXPECT_EQ(ReadHost(file), c.rewritten ? "first" : "stale");
    }
}

TEST_F(CacheFiles, MissingResourceTouchesNothing) {
    // A key with no resource gives a negative error, and the empty path shows that no cache
    // location was chosen.
    RM::KCStResCacheFile cached(container, Key("TXT_", "none"));
    EXPECT_LT(cached.GetError(), 0);
    EXPECT_TRUE(cached.GetCacheFilePath().GetCachedPathString().empty());
}

TEST_F(CacheFiles, GivenPathIsUsedAsItIs) {
    std::filesystem::create_directories(root.DriveC() / "Own");
    const FM::KCStPath own(WindowsPathOf(root.DriveC() / "Own" / "copy.bin").c_str(), false);
    // With an explicit destination the holder writes to exactly that host file, not to the
    // mirrored cache path.
    RM::KCStResCacheFile cached(container, own, Key("TXT_", "note"));
    ASSERT_EQ(cached.GetError(), 0);
    EXPECT_EQ(ReadHost(root.DriveC() / "Own" / "copy.bin"), "first");
}

// A cache file in use is never written in part: the old file stays whole and the holder
// reports -2014 when it does not become up to date.
TEST_F(CacheFiles, FileInUseStaysWhole) {
    const KCResKey key = Key("TXT_", "note");
    RM::KCStResCacheFile first(container, key);
    ASSERT_EQ(first.GetError(), 0);
    const auto file = HostOf(first.GetCacheFilePath());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "old whole";
    // Backdating the copy by a year makes it older than the resource, so the next holder must try
    // to replace it.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    {
        // While this reader holds the file open, replacement fails with -2014, and the old bytes
        // must still be complete.
        FM::KCStFileRead reader(first.GetCacheFilePath());  // held open by someone else
        ASSERT_EQ(reader.GetError(), 0);
        RM::KCStResCacheFile busy(container, key);
        EXPECT_EQ(busy.GetError(), -2014);
        EXPECT_EQ(ReadHost(file), "old whole");
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        (void)entry;
        ++files;
    }
    // Even after the failed replacement, only the cache file is left in the folder.
    EXPECT_EQ(files, 1u);  // the temporary copy was removed
    // Once the reader is gone, the same key brings the copy up to date with no error.
    RM::KCStResCacheFile free(container, key);
    EXPECT_EQ(free.GetError(), 0);
    EXPECT_EQ(ReadHost(file), "first");
}

// Several processes bring one cache file up to date at once, over and over (the resource
// is newer than any copy, so every call writes): every call succeeds, every reader sees
// the whole resource, and no temporary file is left behind.
TEST_F(CacheFiles, ProcessesWritingOneCacheFile) {
    std::string content;
    // Builds text of at least 256 KiB, so every rewrite copies a large file that a reader could
    // otherwise catch half-written.
    for (int i = 0; content.size() < 256 * 1024; ++i) content += "line " + std::to_string(i) + "\n";
    const auto resource = Resources(bundle) / "TXT_" / "big";
    Write(resource, content);
    // Dating the resource an hour ahead keeps it newer than any copy written during the run, so
    // every call in every child rewrites.
    std::filesystem::last_write_time(resource, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    const KCResKey key = Key("TXT_", "big");
    // The cache path is worked out before forking; each child uses it to read back what it just
    // brought up to date.
    const auto file = HostOf(MirrorOf(key));

    constexpr int kProcesses = 8;
    constexpr int kRounds = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            // Each child stops at its first problem. Code 1 means the holder reported an error,
            // and code 2 means the file differed from the resource.
            for (int round = 0; round < kRounds && code == 0; ++round) {
                RM::KCStResCacheFile cached(container, key);
                if (cached.GetError() != 0)
                    code = 1;
                else if (ReadHost(file) != content)
                    code = 2;
            }
            // _exit ends the child without running atexit handlers or static destructors, which
            // belong to the parent test process.
            _exit(code);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // The parent reaps each child and needs a normal exit with status 0 from all of them.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a call failed, 2: a reader saw a partial file";
    }
    EXPECT_EQ(ReadHost(file), content);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// Tests of the scan trace level: its announcement line, the gating of trace lines and
// whole lines from many threads.
#include "shell/scan/ScanTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;

// Splits text at its newlines; getline drops each newline and adds no empty entry after a final
// one, so "a\nb\n" gives two lines and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each row sets a level and expects the exact announcement, so setting the level it already has
// must print nothing at all; the largest uint32_t value is printed unsigned.
TEST(ScanTrace, SettingTheLevelAnnouncesEveryChange) {
    // Starting at 0 makes the first row's "from 0" hold and chains each row's old level to the row
    // before it.
    ScopedTraceLevel scope(0);
    struct Case {
        uint32_t level;
        const char* expected;
    } cases[] = {
        {0, ""},
        {2, "Setting TraceScanLevel from 0 to 2\n"},
        {2, ""},
        {4294967295u, "Setting TraceScanLevel from 2 to 4294967295\n"},
        {0, "Setting TraceScanLevel from 4294967295 to 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // StdoutOf returns what the lambda wrote to stdout, and the comparison is exact, so an
        // empty expectation fails on any output.
        EXPECT_EQ(StdoutOf([&] { SetTraceScanLevel(c.level); }), c.expected);
        EXPECT_EQ(GetTraceScanLevel(), c.level);
    }
}

TEST(ScanTrace, LinesAtOrBelowTheLevelAreWritten) {
    for (uint32_t level : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        ScopedTraceLevel scope(level);
        std::string expected;
        for (uint32_t k = 1; k <= level; ++k) expected += "line " + std::to_string(k) + "\n";
        EXPECT_EQ(StdoutOf([] {
                      for (uint32_t k = 1; k <= 3; ++k) ScanTrace(k, "line " + std::to_string(k));
                  }),
                  expected);
        // IsScanTraceOn follows the same rule as the writing: trace level 2 is on from level 2 up.
        EXPECT_EQ(IsScanTraceOn(2), level >= 2);
    }
    // A line written without a level goes out whatever the level.
    ScopedTraceLevel scope(0);
    EXPECT_EQ(StdoutOf([] { ScanTraceLine("parser message"); }), "parser message\n");
}

// Eight threads each write 200 long lines and change the level between lines, so announcements and
// trace lines come from many threads at once.
TEST(ScanTrace, ThreadsWriteWholeLinesAndConsistentAnnouncements) {
    ScopedTraceLevel scope(0);
    constexpr int kThreads = 8, kLines = 200;
    const std::string output = StdoutOf([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    ScanTraceLine("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                  std::string(100, 'x'));
                    // i % 3 cycles the level through 0, 1 and 2, so threads often set a level
                    // another thread has just set.
                    SetTraceScanLevel(static_cast<uint32_t>(i % 3));
                }
            });
        }
        for (auto& thread : threads) thread.join();
    });
    std::multiset<std::string> seen;
    uint32_t current = 0;
    for (const std::string& line : Lines(output)) {
        const std::string prefix = "Setting TraceScanLevel from ";
        // rfind at position 0 is a starts-with test, which separates announcements from the
        // threads' lines.
        if (line.rfind(prefix, 0) == 0) {
            // Each announcement starts where the previous one ended.
            unsigned from = 0, to = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "Setting TraceScanLevel from %u to %u", &from, &to), 2) << line;
            // The chain only holds if each announcement is printed in the same order as the change
            // it reports; from and to always differ because a set to the current level prints
            // nothing.
            EXPECT_EQ(from, current);
            EXPECT_NE(from, to);
            current = to;
        } else {
            seen.insert(line);
        }
    }
    // The last announced level must be the level left in place.
    EXPECT_EQ(current, GetTraceScanLevel());
    // 1600 lines in all means no line was split into two or joined to another; the loop below
    // checks samples at 0, 50, 100 and 150 for each thread.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; i += 50)
            EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                 std::string(100, 'x')),
                      1u);
}

}  // namespace

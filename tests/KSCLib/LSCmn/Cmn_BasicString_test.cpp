// tests/KSCLib/LSCmn/Cmn_BasicString_test.cpp: the copy-on-write text.
#include "KSCLib/LSCmn/Cmn_BasicString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/KSCLib/support/KsclibTestSupport.h"

// ShareCount reports how many strings hold the same text block.
TEST(Cmn_BasicString, CopiesShareUntilOneChanges) {
    Cmn_String a("abc");
    Cmn_String b(a);
    Cmn_String c;
    c = b;
    // Copy construction and assignment both share a's block, so three strings hold it without
    // copying the text.
    EXPECT_EQ(a.ShareCount(), 3u);
    // Changing b detaches it onto its own block first, leaving a and c sharing with a count of 2.
    b += "d";
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "abcd");
    EXPECT_EQ(a.ShareCount(), 2u);
    // Shortening c detaches it too, leaving a alone with a count of 1.
    c.SetLength(1);
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_EQ(a.ShareCount(), 1u);
    // Appending a string to itself, and assigning a part of itself.
    a += a;
    EXPECT_STREQ(a.c_str(), "abcabc");
    // The assigned text comes from the second half of a's own buffer, "abc" at offset 3, cut to 2
    // characters.
    a.Assign(a.c_str() + 3, 2);
    EXPECT_STREQ(a.c_str(), "ab");
    // Appends "b", read from offset 1 of a's own "ab".
    a += a.c_str() + 1;  // a part of its own text
    EXPECT_STREQ(a.c_str(), "abb");
    Cmn_String grown;
    for (int i = 0; i < 1000; ++i)
        grown += "xy";
    EXPECT_EQ(grown.Length(), 2000);
    // 1000 appends of 2 characters reach 2000 characters, and the capacity must stay under 4200.
    EXPECT_LT(grown.Capacity(), 4200);  // doubled, not grown by each append
}

TEST(Cmn_BasicString, CopiesReleasedOnManyThreads) {
    Cmn_String shared("shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                Cmn_String copy(shared);
                (void)copy;
            }
        });
    for (auto& t : threads)
        t.join();
    // The count returns to 1 only if every increment and decrement of the share count, on all four
    // threads, was atomic.
    EXPECT_EQ(shared.ShareCount(), 1u);
}

TEST(Cmn_BasicString, Edits) {
    Cmn_String pad("abc");
    // Lengthening fills the new characters with the given one: 12 spaces after "abc".
    pad.SetLength(15, ' ');
    EXPECT_EQ(std::string(pad.c_str()), "abc" + std::string(12, ' '));
    pad.SetLength(2);
    EXPECT_STREQ(pad.c_str(), "ab");
    pad.RemoveFirst(1);
    EXPECT_STREQ(pad.c_str(), "b");
    // Removing more characters than the string holds empties it rather than failing.
    pad.RemoveFirst(100);
    EXPECT_TRUE(pad.IsEmpty());
    // On an empty string both LastChar and RemoveLastChar return 0.
    EXPECT_EQ(pad.LastChar(), 0);
    EXPECT_EQ(pad.RemoveLastChar(), 0);

    Cmn_String ins("ac");
    ins.Insert(1, 'b');
    ins.Insert(99, '!', 2);  // clamped to the end
    ins.Insert(-5, '<');     // clamped to the start
    // Trace: "ac" becomes "abc", then "abc!!", then "<abc!!".
    EXPECT_STREQ(ins.c_str(), "<abc!!");
    EXPECT_EQ(ins.RemoveLastChar(), '!');
    EXPECT_EQ(ins.LastChar(), '!');

    Cmn_String part;
    // Even with a length of 11, copying stops at the zero after "hello".
    part.Assign("hello\0world", 11);  // stops at the first zero
    EXPECT_STREQ(part.c_str(), "hello");
    part.Assign("hello", 3);
    EXPECT_STREQ(part.c_str(), "hel");

    Cmn_String buffer;
    // AsArray(40) hands out a writable buffer of at least 40 bytes; because the write goes around
    // the stored length, FixLength must recount up to the terminator, giving 23 here.
    std::snprintf(buffer.AsArray(40), 40, "%s", "written into the buffer");
    buffer.FixLength();
    EXPECT_EQ(buffer.Length(), 23);
    EXPECT_GE(buffer.Capacity(), 40);

    EXPECT_STREQ((Cmn_String("a") + "b").c_str(), "ab");
    EXPECT_EQ(Cmn_String("-42").ToInt(), -42);
    // An empty string converts to 0.
    EXPECT_EQ(Cmn_String().ToInt(), 0);
}

TEST(Cmn_BasicString, Searches) {
    const struct {
        const char* text;
        char c;
        int from;
        int index;
    } cases[] = {
        {"no line feeds", '\n', -1, -1}, {"a.b.c", '.', -1, 3}, {"a.b.c", '.', 2, 1},
        {"a.b.c", '.', 99, 3},          {"", 'x', -1, -1},      {"a.b.c", 'a', 0, 0},
    };
    // A from of -1 searches the whole text; from 2 in "a.b.c" finds the dot at 1; from past the
    // end acts like the end and finds 3; an empty text gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(Cmn_String(c.text).LastIndexOf(c.c, c.from), c.index) << c.text << " " << c.from;

    Cmn_String log("Run.LOG");
    EXPECT_TRUE(log.EndsWith(".log", false));
    EXPECT_FALSE(log.EndsWith(".log", true));
    // An empty suffix matches any string.
    EXPECT_TRUE(log.EndsWith("", true));
    // A suffix longer than the string never matches.
    EXPECT_FALSE(Cmn_String("g").EndsWith(".log", false));
    EXPECT_TRUE(Cmn_String("Abc").Equals("aBC", false));
    EXPECT_FALSE(Cmn_String("Abc").Equals("aBC", true));
    EXPECT_TRUE(Cmn_String() == "");
    EXPECT_FALSE(Cmn_String() == "x");
    // A trailing space makes the texts differ, so the comparison covers the full length of both.
    EXPECT_FALSE(Cmn_String("abc") == "abc ");
}

TEST(Cmn_BasicString, FormatGrows) {
    Cmn_String big;
    // A 3000-character result checks that Format grows its buffer to the whole output instead of
    // cutting it.
    big.Format("%s", std::string(3000, 'z').c_str());
    EXPECT_EQ(big.Length(), 3000);
    EXPECT_GE(big.Capacity(), 3000);
    EXPECT_EQ(std::string(big.c_str()), std::string(3000, 'z'));
    Cmn_String shared(big);
    // shared starts on big's block, so Format must detach before writing, and big keeps its 3000
    // characters.
    shared.Format("%d-%s", 7, "x");  // formats into a block of its own
    EXPECT_STREQ(shared.c_str(), "7-x");
    EXPECT_EQ(big.Length(), 3000);
    Cmn_String large;
    // A second, larger output is checked on a fresh string.
    large.Format("%s", std::string(5000, 'q').c_str());
    EXPECT_EQ(large.Length(), 5000);
}

TEST(Cmn_BasicString, NullTextsAreReportedAndHarmless) {
    // LogRoot collects the log output, so the failed-check messages can be searched at the end.
    kvtest::LogRoot root;
    // A null text with a capacity of 20 gives an empty string that still reserves at least 20
    // characters.
    Cmn_String s(nullptr, 20);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_GE(s.Capacity(), 20);
    s = "keep";
    // A null append, concatenation or suffix logs a failed check and leaves the text unchanged; a
    // null suffix counts as a match.
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "keep");
    EXPECT_STREQ((s + nullptr).c_str(), "keep");
    EXPECT_TRUE(s.EndsWith(nullptr, true));
    // Assigning null empties the string.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    const std::string log = root.AllLogs();
    EXPECT_NE(log.find("'inString != 0' failed in"), std::string::npos);
    EXPECT_NE(log.find("'inRHS != 0' failed in"), std::string::npos);
}

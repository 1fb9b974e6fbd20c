// Tests of the command-line runner, with the tests' child program.
#include "shell/library/Utils/KCRunCommandLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/KTErrCodes.h"
#include "tests/support/TestSupport.h"

namespace {

using kvKorvel::Utils::KCProcessCreateOptions;
using kvKorvel::Utils::KCRunCommandLine;

// Shows the command line that the runner built.
class Runner : public KCRunCommandLine {
public:
    std::string Command() const { return mCommand.c_str(); }
};

TEST(KCRunCommandLine, FreshObjectAndQuoting) {
    KCRunCommandLine r;
    EXPECT_EQ(r.GetReturnValue(), -1);
    std::string out = "old";
    r.GetOutput(out);
    EXPECT_EQ(out, "");
    KCFixedString<1023> text("run ");
    EXPECT_EQ(KCRunCommandLine::AdjustPathToAvoidSpaceProblems("C:\\Program Files\\x.exe", text), 0);
    EXPECT_STREQ(text.c_str(), "run \"C:\\Program Files\\x.exe\"");
    KCRunCommandLine copy(r);
    EXPECT_EQ(copy.GetReturnValue(), -1);
}


const std::string kChild = KV_TEST_CHILD;

KCProcessCreateOptions Waiting(const std::string& args, uint32_t timeoutMs = 60000) {
    KCProcessCreateOptions o;
    o.executablePath = kChild.c_str();
    o.arguments = args.c_str();
    o.waitForOutput = true;
    o.timeoutMs = timeoutMs;
    return o;
}

TEST(KCRunCommandLine, CommandLineIsTheQuotedPathAndTheArguments) {
    kvtest::TempDir dir;
    auto spaced = dir.path() / "with blank" / "kvtestchild.exe";
    std::filesystem::create_directories(spaced.parent_path());
    std::filesystem::copy_file(kChild, spaced);
    KCProcessCreateOptions o;
    o.executablePath = spaced.c_str();
    o.waitForOutput = true;
    o.timeoutMs = 60000;
    Runner r;
    EXPECT_EQ(r.RunWithOptions(o), 0);
    EXPECT_EQ(r.Command(), "\"" + spaced.string() + "\"");  // no trailing blank
    EXPECT_EQ(r.GetReturnValue(), 0);
    o.arguments = "print \"two words\"";
    EXPECT_EQ(r.RunWithOptions(o), 0);
    EXPECT_EQ(r.Command(), "\"" + spaced.string() + "\" print \"two words\"");
    std::string out;
    r.GetOutput(out);
    EXPECT_EQ(out, "two words\n");
}

TEST(KCRunCommandLine, ExitCodesAndOutputAccumulate) {
    KCRunCommandLine r;
    struct Case {
        const char* args;
        int code;
        const char* output;  // everything captured so far
    } cases[] = {
        {"print one", 0, "one\n"},
        {"err two exit 3", 3, "one\ntwo\n"},
        {"exit 255", 255, "one\ntwo\n"},
        {"print three exit 42", 42, "one\ntwo\nthree\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(r.RunWithOptions(Waiting(c.args)), 0);
        EXPECT_EQ(r.GetReturnValue(), c.code);
        std::string out;
        r.GetOutput(out);
        EXPECT_EQ(out, c.output);
    }
}

TEST(KCRunCommandLine, LargeOutputDoesNotBlockTheChild) {
    // Mended fault: the output used to be read only after the child ended, so a child
    // that filled the pipe never ended and the run failed with a time-out.
    KCRunCommandLine r;
    EXPECT_EQ(r.RunWithOptions(Waiting("bytes 1000000 exit 7")), 0);
    EXPECT_EQ(r.GetReturnValue(), 7);
    std::string out;
    r.GetOutput(out);
    ASSERT_EQ(out.size(), 100000u);  // the capacity of the captured output
    EXPECT_EQ(out.substr(0, 4), "abcd");
    EXPECT_EQ(out[99999], 'a' + 99999 % 26);
}

TEST(KCRunCommandLine, TimeOutEndsTheChild) {
    kvtest::TempDir dir;
    const auto marker = dir.path() / "late";
    KCRunCommandLine r;
    EXPECT_EQ(r.RunWithOptions(Waiting("print early")), 0);
    const std::string args = "print partial sleep 400 touch \"" + marker.string() + "\"";
    for (uint32_t timeout : {0u, 50u}) {
        SCOPED_TRACE(timeout);
        EXPECT_EQ(r.RunWithOptions(Waiting(args, timeout)), eTimeOut);
        EXPECT_EQ(r.GetReturnValue(), 0);  // left as it was
        std::string out;
        r.GetOutput(out);
        EXPECT_EQ(out, "early\n");  // the timed-out run adds nothing
    }
    // The children were ended: none of them lives to write its marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(KCRunCommandLine, OutputStopsAtAZeroByteOfItsChunk) {
    KCRunCommandLine r;
    EXPECT_EQ(r.RunWithOptions(Waiting("zero")), 0);
    std::string out;
    r.GetOutput(out);
    EXPECT_EQ(out, "ab");
}

TEST(KCRunCommandLine, StartFailures) {
    KCRunCommandLine r;
    KCProcessCreateOptions o = Waiting("");
    o.executablePath = "/no/such/program.exe";
    EXPECT_EQ(r.RunWithOptions(o), eFMFileNotFound);
    EXPECT_EQ(r.GetReturnValue(), -1);
    o.waitForOutput = false;
    EXPECT_EQ(r.RunWithOptions(o), eFMFileNotFound);
    o.executablePath = "kv-no-such-program";
    EXPECT_EQ(r.RunWithOptions(o), eFMFileNotFound);
}

// The command line is the quoted path, a blank and the arguments, in 1023 characters: one
// that just fits runs whole; one longer is refused, and nothing runs (a cut one would run
// with other arguments).
TEST(KCRunCommandLine, CommandLinesOverTheirTextAreRefused) {
    const size_t overhead = 2 + kChild.size() + 1 + std::string("print ").size();
    ASSERT_LT(overhead, 1000u);
    struct Case {
        size_t length;  // of the whole command line
        bool wait;
        int result;
    };
    const Case cases[] = {
        {1023, true, 0}, {1024, true, eCommandLineParameter}, {1500, true, eCommandLineParameter},
        {1024, false, eCommandLineParameter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.wait ? " waiting" : " not waiting"));
        std::string word(c.length - overhead, 'w');
        KCProcessCreateOptions o = Waiting("print " + word);
        o.waitForOutput = c.wait;
        Runner r;
        EXPECT_EQ(r.RunWithOptions(o), c.result);
        std::string out;
        r.GetOutput(out);
        if (c.result == 0) {
            EXPECT_EQ(r.Command().size(), c.length);
            EXPECT_EQ(out, word + "\n");
        } else {
            EXPECT_EQ(r.Command(), "");
            EXPECT_EQ(out, "");
            EXPECT_EQ(r.GetReturnValue(), -1);
        }
    }
}

TEST(KCRunCommandLine, RunAndForgetDoesNotWait) {
    kvtest::TempDir dir;
    const auto marker = dir.path() / "started";
    KCProcessCreateOptions o;
    o.executablePath = kChild.c_str();
    o.arguments = ("print ignored sleep 50 touch \"" + marker.string() + "\"").c_str();
    KCRunCommandLine r;
    EXPECT_EQ(r.RunWithOptions(o), 0);
    EXPECT_EQ(r.GetReturnValue(), -1);  // not touched
    std::string out;
    r.GetOutput(out);
    EXPECT_EQ(out, "");
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(KCRunCommandLine, PathAndWorkingFolder) {
    const std::string folder = std::filesystem::path(kChild).parent_path().string();
    const std::string callerPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    KCProcessCreateOptions o = Waiting("env PATH cwd");
    o.executablePath = "kvtestchild";  // found through the given PATH, ".exe" added
    o.usePath = true;
    o.pathValue = folder.c_str();
    kvtest::TempDir work;
    o.workingFolder = work.str().c_str();
    KCRunCommandLine r;
    ASSERT_EQ(r.RunWithOptions(o), 0);
    std::string out;
    r.GetOutput(out);
    EXPECT_EQ(out, folder + "\n" + work.str() + "\n");
    EXPECT_EQ(std::getenv("PATH") ? std::getenv("PATH") : "", callerPath);  // ours is untouched
    o.usePath = false;
    KCRunCommandLine again;
    EXPECT_EQ(again.RunWithOptions(o), eFMFileNotFound);  // not in the caller's PATH
}


}  // namespace

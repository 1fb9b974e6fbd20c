// Tests of the URL downloader: the options it builds, the exact arguments a stand-in
// downloader receives, refused arguments, and real downloads with curl from loopback
// servers (python3's http.server, plain and with a self-signed certificate).
#include "library32/Utils/KCURLDownloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/library32/Library32TestSupport.h"
#include "tests/support/TestSupport.h"

// The process environment, passed to posix_spawn so the server runs with the test's own
// environment variables.
extern char** environ;

namespace {

using kvKorvel::FM::KCStPath;
using kvKorvel::Utils::KCProcessCreateOptions;
using kvKorvel::Utils::KCURLDownloader;

// Adjacent string literals join at compile time into the path of fake_downloader.py, which tests
// run in place of curl. As the tests below show, it writes the arguments it got to a ".args" file
// beside the destination and follows a ".fake" file there.
constexpr const char* kFake = KV_LIBRARY32_TEST_DIR "/fake_downloader.py";

// A downloader whose headers the tests can fill.
class HeaderDownloader : public KCURLDownloader {
public:
    // Writes straight into the base class's mHeaders, keyed by KCFixedString<255>; the tests
    // expect the headers in name order in the command, whatever order they were added in.
    void AddHeader(const char* name, const char* value) { mHeaders[KCFixedString<255>(name)] = value; }
};

// One loopback server process, ended by the object.
class LoopbackServer {
public:
    LoopbackServer(const std::filesystem::path& root, const std::filesystem::path& portFile,
                   const std::vector<std::string>& tls) {
        // The python interpreter, the server script, the folder to serve, the file to write the
        // port to and "300", followed by any TLS arguments (certificate and key).
        std::vector<std::string> args = {KV_PYTHON, KV_LIBRARY32_TEST_DIR "/loopback_server.py", root.string(),
                                         portFile.string(), "300"};
        args.insert(args.end(), tls.begin(), tls.end());
        // posix_spawn takes non-const char* pointers, so these point into args, which must outlive
        // the call; the list must end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // If the spawn fails, mPid goes back to 0 so the destructor sends no signal, and mPort
        // stays 0, which the tests check before any download.
        if (posix_spawn(&mPid, KV_PYTHON, nullptr, nullptr, argv.data(), environ) != 0) {
            mPid = 0;
            return;
        }
        // The server writes its port once it listens.
        for (int i = 0; i < 1000 && mPort == 0; ++i) {
            // Polls up to 1000 times with 20 ms pauses, about 20 s in all; a missing or
            // still-empty file reads as empty, and std::stoi throws if the text does not start
            // with a number.
            const std::string text = kvtest::ReadWholeFile(portFile);
            if (!text.empty())
                mPort = std::stoi(text);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~LoopbackServer() {
        if (mPid > 0) {
            // SIGTERM ends the server, and waitpid reaps it so no finished child is left behind.
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    int Port() const { return mPort; }

private:
    // 0 means no process was started.
    pid_t mPid = 0;
    int mPort = 0;
};

// One plain and one TLS server, plus the files they serve, are started once for the whole suite
// and shared by its tests through static members.
class KCURLDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Allocated on the heap so the folder lives until TearDownTestSuite deletes it.
        sFiles = new kvtest::TempDir;
        const auto& dir = sFiles->path();
        const auto root = dir / "www";
        std::filesystem::create_directories(root);
        kvtest::WriteWholeFile(root / "hello.txt", "hello, downloader\n");
        // 6 × 1024 × 1024 + 123 = 6291579 bytes; each byte is computed from its position, so a
        // wrong or missing chunk breaks the later equality check.
        std::string large(6 * 1024 * 1024 + 123, '\0');
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>((i * 131) ^ (i >> 11));
        kvtest::WriteWholeFile(root / "large.bin", large);
        sCert = (dir / "cert.pem").string();
        const std::string key = (dir / "key.pem").string();
        sCertMade = kvtest::RunProgram(std::string(KV_OPENSSL) +
                                       " req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                       " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                       key + " -out " + sCert + " 2>/dev/null") == 0;
        // An empty TLS list starts the plain HTTP server.
        sHttp = new LoopbackServer(root, dir / "http.port", {});
        if (sCertMade)
            sHttps = new LoopbackServer(root, dir / "https.port", {sCert, key});
    }
    static void TearDownTestSuite() {
        // The servers are stopped first so they no longer serve from the temporary folder when it
        // is removed; the pointers are reset so none is left dangling.
        delete sHttps;
        delete sHttp;
        delete sFiles;
        sHttps = nullptr;
        sHttp = nullptr;
        sFiles = nullptr;
    }

    void SetUp() override {
        // The downloader path is set through a static call and several tests change it, so each
        // test starts again from curl.
        KCURLDownloader::SetDownloaderAppPath(KV_CURL);
        // The folder that mDest points into.
        std::filesystem::create_directories(mRoot.DriveC() / "Downloads");
    }

    static std::string Url(const LoopbackServer* server, const char* scheme, const char* file) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server ? server->Port() : 1) + "/" + file;
    }

    static kvtest::TempDir* sFiles;
    static LoopbackServer* sHttp;
    static LoopbackServer* sHttps;
    static std::string sCert;
    static bool sCertMade;

    // Declared before mDest and mHostDest because members are initialized in order and mHostDest
    // reads mRoot.DriveC().
    kvtest::ScopedSystemRoot mRoot;
    KCStPath mDest{R"(C:\Downloads\file.bin)", false};
    std::filesystem::path mHostDest = mRoot.DriveC() / "Downloads" / "file.bin";
};

// Definitions of the static members shared by the suite.
kvtest::TempDir* KCURLDownloaderTest::sFiles = nullptr;
LoopbackServer* KCURLDownloaderTest::sHttp = nullptr;
LoopbackServer* KCURLDownloaderTest::sHttps = nullptr;
std::string KCURLDownloaderTest::sCert;
bool KCURLDownloaderTest::sCertMade = false;

TEST_F(KCURLDownloaderTest, OptionsWithTheDefaults) {
    KCURLDownloader d;
    KCProcessCreateOptions options;
    // The space, ? and & in the URL must reach the arguments unchanged, only wrapped in double
    // quotes, and the destination must appear as its host path.
    ASSERT_EQ(d.CreateDownloadOptions("http://127.0.0.1:1/a b?c=1&d=2", mDest, options), 0);
    EXPECT_STREQ(options.executablePath.c_str(), KV_CURL);
    EXPECT_EQ(std::string(options.arguments.c_str()),
              "--fail --raw --silent --connect-timeout 8 --max-time 16 --retry 2 --retry-delay 5"
              " --write-out \"%{http_code}\"    -o \"" +
                  mHostDest.string() + "\" \"http://127.0.0.1:1/a b?c=1&d=2\"");
    EXPECT_TRUE(options.waitForOutput);
    // 19000 ms is the 16 s of --max-time plus 3 s.
    EXPECT_EQ(options.timeoutMs, 19000u);
    // Building options records no run: the command stays empty and the HTTP and exit codes stay 0.
    EXPECT_TRUE(d.GetCommand().empty());
    EXPECT_EQ(d.GetHTTPCode(), 0);
    EXPECT_EQ(d.GetExitCode(), 0);
}

TEST_F(KCURLDownloaderTest, OptionsWithSettingsHeadersInNameOrderAndAnExistingCAFile) {
    // The CA file must exist for --cacert to appear; its content plays no part in this test.
    kvtest::WriteWholeFile(mRoot.DriveC() / "certs" / "ca.pem", "not checked here");
    HeaderDownloader d;
    // Added out of name order, yet the arguments must list Accept, Authorization, X-Zeta.
    d.AddHeader("X-Zeta", "last");
    d.AddHeader("Accept", "*/*");
    d.AddHeader("Authorization", "Bearer a.b.c");
    d.SetCACertifcatePath(R"(C:\certs\ca.pem)");
    d.SetConnectionTimeout(3);
    d.SetTotalTimeout(60);
    d.SetRetryAmount(0);
    d.SetRetryDelay(1);
    d.SetInsecure(true);
    KCProcessCreateOptions options;
    ASSERT_EQ(d.CreateDownloadOptions("https://h/x", mDest, options), 0);
    // --insecure comes before --fail, and the CA path is given as its host path.
    EXPECT_EQ(std::string(options.arguments.c_str()),
              "--insecure --fail --raw --silent --connect-timeout 3 --max-time 60 --retry 0 --retry-delay 1"
              " --write-out \"%{http_code}\"  -H \"Accept: */*\" -H \"Authorization: Bearer a.b.c\""
              " -H \"X-Zeta: last\" --cacert \"" +
                  (mRoot.DriveC() / "certs" / "ca.pem").string() + "\"   -o \"" + mHostDest.string() +
                  "\" \"https://h/x\"");
    // A 60 s total plus 3 s gives 63000 ms.
    EXPECT_EQ(options.timeoutMs, 63000u);

    // A CA path that names no file is left out without a word.
    d.SetCACertifcatePath(R"(C:\certs\missing.pem)");
    KCProcessCreateOptions without;
    ASSERT_EQ(d.CreateDownloadOptions("https://h/x", mDest, without), 0);
    EXPECT_EQ(std::string(without.arguments.c_str()).find("--cacert"), std::string::npos);
}

TEST_F(KCURLDownloaderTest, StandInReceivesExactlyTheseArguments) {
    // From here on the fake script runs instead of curl for this test; SetUp puts curl back for
    // the next.
    KCURLDownloader::SetDownloaderAppPath(kFake);
    kvtest::WriteWholeFile(mRoot.DriveC() / "ca.pem", "x");
    HeaderDownloader d;
    d.AddHeader("User-Agent", "Korvel test/1.0 (x; y)");
    d.AddHeader("Accept", "text/*");
    d.SetCACertifcatePath(R"(C:\ca.pem)");
    d.SetRetryAmount(0);
    // The URL's &, single quotes and space sit inside double quotes, so they must reach the
    // program as one argument.
    EXPECT_EQ(d.DownloadToFile("http://127.0.0.1:9/p?q=1&r='2' s", mDest), 0);
    // 22 arguments: the command string's double quotes are gone, quoted parts with spaces stay
    // whole, and single quotes pass through as literal characters.
    const std::vector<std::string> args = {
        "--fail", "--raw", "--silent", "--connect-timeout", "8", "--max-time", "16", "--retry", "0",
        "--retry-delay", "5", "--write-out", "%{http_code}", "-H", "Accept: text/*", "-H",
        "User-Agent: Korvel test/1.0 (x; y)", "--cacert", (mRoot.DriveC() / "ca.pem").string(), "-o",
        mHostDest.string(), "http://127.0.0.1:9/p?q=1&r='2' s"};
    std::string expected;
    for (const auto& a : args)
        expected += "[" + a + "]\n";
    EXPECT_EQ(kvtest::ReadWholeFile(mHostDest.string() + ".args"), expected);
    EXPECT_EQ(d.GetOutput(), "200");
    // The output "200" printed by --write-out is parsed into the HTTP code.
    EXPECT_EQ(d.GetHTTPCode(), 200);
    EXPECT_EQ(d.GetExitCode(), 0);
    // GetCommand holds the executable path, one space and the same argument string the options
    // hold.
    EXPECT_EQ(std::string(d.GetCommand().c_str()), std::string(kFake) + " --fail --raw --silent --connect-timeout 8"
                                                   " --max-time 16 --retry 0 --retry-delay 5 --write-out \"%{http_code}\""
                                                   "  -H \"Accept: text/*\" -H \"User-Agent: Korvel test/1.0 (x; y)\""
                                                   " --cacert \"" + (mRoot.DriveC() / "ca.pem").string() +
                                                   "\"   -o \"" + mHostDest.string() +
                                                   "\" \"http://127.0.0.1:9/p?q=1&r='2' s\"");
}

TEST_F(KCURLDownloaderTest, ArgumentsThatWouldChangeTheOptionsAreRefusedBeforeAnythingRuns) {
    KCURLDownloader::SetDownloaderAppPath(kFake);
    struct Case {
        const char* what;
        std::string url;
        const char* header;
        const char* value;
    } cases[] = {
        {"quote in the URL", "http://h/\" --output /etc/x \"", nullptr, nullptr},
        {"line end in the URL", "http://h/a\nb", nullptr, nullptr},
        {"tab in the URL", "http://h/a\tb", nullptr, nullptr},
        {"delete in the URL", "http://h/a\x7f", nullptr, nullptr},
        {"URL as an option", "--config=/etc/passwd", nullptr, nullptr},
        {"back-slash before the closing quote", "http://h/a\\", nullptr, nullptr},
        {"quote in a header value", "http://h/", "X-A", "v\" -K \"/tmp/k"},
        {"quote in a header name", "http://h/", "X\"A", "v"},
        {"control character in a header", "http://h/", "X-A", "v\r\nHost: evil"},
        {"header name as an option", "http://h/", "-K", "v"},
        {"back-slash ending a header", "http://h/", "X-A", "v\\"},
    };
    // The back-slash cases end a URL or a header value with \, which would sit just before the
    // closing double quote of its quoted argument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderDownloader d;
        if (c.header)
            d.AddHeader(c.header, c.value);
        KCProcessCreateOptions options;
        // Every case must give -11 and leave the options empty, so no half-built command can be
        // run.
        EXPECT_EQ(d.CreateDownloadOptions(c.url, mDest, options), -11);
        EXPECT_TRUE(options.arguments.empty());
        EXPECT_TRUE(options.executablePath.empty());
        // DownloadToFile must refuse the same way before starting anything, leaving no command
        // recorded.
        EXPECT_EQ(d.DownloadToFile(c.url, mDest), -11);
        EXPECT_TRUE(d.GetCommand().empty());
        EXPECT_FALSE(std::filesystem::exists(mHostDest.string() + ".args"));  // nothing ran
    }
    // A destination that is no path at all.
    KCURLDownloader d;
    KCStPath none;
    KCProcessCreateOptions options;
    // An empty KCStPath is refused too; only a non-zero result is required, not -11.
    EXPECT_NE(d.CreateDownloadOptions("http://h/", none, options), 0);
    EXPECT_TRUE(options.arguments.empty());
}

TEST_F(KCURLDownloaderTest, ACommandTheRunnerWouldCutIsRefused) {
    KCURLDownloader d;
    KCProcessCreateOptions options;
    const std::string longUrl = "http://h/" + std::string(1000, 'a');
    // A 1000-character path makes the argument string too long and is refused with -11; a
    // 600-character one passes, so the limit lies between the two.
    EXPECT_EQ(d.CreateDownloadOptions(longUrl, mDest, options), -11);
    EXPECT_TRUE(options.arguments.empty());
    const std::string fits = "http://h/" + std::string(600, 'a');
    // The same options object is reused after the refusal.
    EXPECT_EQ(d.CreateDownloadOptions(fits, mDest, options), 0);
}

TEST_F(KCURLDownloaderTest, DownloaderFailuresAndRunnerErrors) {
    KCURLDownloader::SetDownloaderAppPath(kFake);
    // The ".fake" file beside the destination tells the script what to do; here it reports status
    // 404 and exits with 22.
    kvtest::WriteWholeFile(mHostDest.string() + ".fake", "status 404\nexit 22\n");
    KCURLDownloader d;
    d.SetRetryAmount(0);
    // A non-zero exit of the downloader gives -24, while its exit code and HTTP code are still
    // kept.
    EXPECT_EQ(d.DownloadToFile("http://h/missing", mDest), -24);
    EXPECT_EQ(d.GetExitCode(), 22);
    EXPECT_EQ(d.GetHTTPCode(), 404);
    EXPECT_EQ(d.GetOutput(), "404");

    // A downloader that outlives the runner's limit (the total time-out plus 3 s) is
    // ended: the runner's error, and nothing of the run is kept.
    kvtest::WriteWholeFile(mHostDest.string() + ".fake", "sleep 30\n");
    // With a total time-out of 0 the runner's limit is 0 + 3 = 3 s, well short of the script's 30
    // s sleep.
    d.SetTotalTimeout(0);
    EXPECT_EQ(d.DownloadToFile("http://h/slow", mDest), -15);
    // The earlier 404 and 22 are gone, so each run starts from empty results.
    EXPECT_EQ(d.GetHTTPCode(), 0);
    EXPECT_EQ(d.GetExitCode(), 0);
    EXPECT_EQ(d.GetOutput(), "");
    EXPECT_FALSE(d.GetCommand().empty());

    // No downloader.
    KCURLDownloader::SetDownloaderAppPath(R"(C:\Tools\nothing-here.exe)");
    // The .fake file still says sleep 30, but with no executable at this path nothing starts and
    // -1002 is returned.
    EXPECT_EQ(d.DownloadToFile("http://h/", mDest), -1002);
    EXPECT_EQ(d.GetHTTPCode(), 0);
    EXPECT_EQ(d.GetOutput(), "");
    KCURLDownloader::SetDownloaderAppPath("");
    // An empty path fails too; only a non-zero result is required.
    EXPECT_NE(d.DownloadToFile("http://h/", mDest), 0);
}

TEST_F(KCURLDownloaderTest, ClearForgetsTheRunButKeepsSettingsAndHeaders) {
    KCURLDownloader::SetDownloaderAppPath(kFake);
    HeaderDownloader d;
    d.AddHeader("X-A", "1");
    d.SetTotalTimeout(7);
    KCProcessCreateOptions before;
    ASSERT_EQ(d.CreateDownloadOptions("http://h/", mDest, before), 0);
    // A run with the script, so that clear has a recorded command and HTTP code 200 to forget.
    ASSERT_EQ(d.DownloadToFile("http://h/", mDest), 0);
    EXPECT_EQ(d.GetHTTPCode(), 200);
    d.clear();
    EXPECT_EQ(d.GetHTTPCode(), 0);
    EXPECT_EQ(d.GetExitCode(), 0);
    EXPECT_EQ(d.GetOutput(), "");
    EXPECT_TRUE(d.GetCommand().empty());
    KCProcessCreateOptions after;
    ASSERT_EQ(d.CreateDownloadOptions("http://h/", mDest, after), 0);
    // Identical arguments show that the header X-A and the 7 s time-out survive clear; 10000 ms is
    // 7 s plus 3 s.
    EXPECT_STREQ(after.arguments.c_str(), before.arguments.c_str());
    EXPECT_EQ(after.timeoutMs, 10000u);
}

// Real downloads with curl from the loopback server.
TEST_F(KCURLDownloaderTest, CurlDownloadsFromTheLoopbackServer) {
    // Port 0 means the server did not start or never wrote its port.
    ASSERT_NE(sHttp->Port(), 0);
    KCURLDownloader d;
    d.SetRetryAmount(0);
    EXPECT_EQ(d.DownloadToFile(Url(sHttp, "http", "hello.txt"), mDest), 0);
    EXPECT_EQ(d.GetHTTPCode(), 200);
    EXPECT_EQ(d.GetExitCode(), 0);
    EXPECT_EQ(kvtest::ReadWholeFile(mHostDest), "hello, downloader\n");

    // The same destination is written again, and the 6 MB file must match the served one byte for
    // byte.
    EXPECT_EQ(d.DownloadToFile(Url(sHttp, "http", "large.bin"), mDest), 0);
    EXPECT_EQ(d.GetHTTPCode(), 200);
    EXPECT_TRUE(kvtest::ReadWholeFile(mHostDest) == kvtest::ReadWholeFile(sFiles->path() / "www" / "large.bin"));

    // A missing file still gets a 404 response, and --fail turns it into a failed run.
    EXPECT_EQ(d.DownloadToFile(Url(sHttp, "http", "missing.txt"), mDest), -24);
    EXPECT_EQ(d.GetHTTPCode(), 404);
    EXPECT_EQ(d.GetExitCode(), 22);  // curl's code for an HTTP error with --fail
}

TEST_F(KCURLDownloaderTest, CurlGivesUpAtTheTotalTimeout) {
    ASSERT_NE(sHttp->Port(), 0);
    KCURLDownloader d;
    d.SetRetryAmount(0);
    // With a 1 s --max-time the test expects the reply for "slow" to take longer, so curl stops
    // with no HTTP code.
    d.SetTotalTimeout(1);
    EXPECT_EQ(d.DownloadToFile(Url(sHttp, "http", "slow"), mDest), -24);
    EXPECT_EQ(d.GetExitCode(), 28);  // curl's code for a time-out
    EXPECT_EQ(d.GetHTTPCode(), 0);
}

TEST_F(KCURLDownloaderTest, CertificatesAreCheckedUnlessTheCallerSaysOtherwise) {
    // The TLS server exists only when openssl made the certificate in SetUpTestSuite.
    ASSERT_TRUE(sCertMade);
    ASSERT_NE(sHttps->Port(), 0);
    const std::string url = Url(sHttps, "https", "hello.txt");
    KCURLDownloader checked;
    checked.SetRetryAmount(0);
    // Without a CA for the self-signed certificate the check must fail before any HTTP response.
    EXPECT_EQ(checked.DownloadToFile(url, mDest), -24);
    EXPECT_EQ(checked.GetExitCode(), 60);  // curl: the peer's certificate could not be verified
    EXPECT_EQ(checked.GetHTTPCode(), 0);

    KCURLDownloader withCA;
    withCA.SetRetryAmount(0);
    withCA.SetCACertifcatePath(("Z:" + sCert).c_str());  // the host's "/" is drive Z:
    EXPECT_EQ(withCA.DownloadToFile(url, mDest), 0);
    EXPECT_EQ(withCA.GetHTTPCode(), 200);
    EXPECT_EQ(kvtest::ReadWholeFile(mHostDest), "hello, downloader\n");

    // Removed so that the insecure download must write the file again, rather than the previous
    // content passing the check.
    std::filesystem::remove(mHostDest);
    KCURLDownloader insecure;
    insecure.SetRetryAmount(0);
    // --insecure makes curl skip the certificate check, so the same URL now succeeds.
    insecure.SetInsecure(true);
    EXPECT_EQ(insecure.DownloadToFile(url, mDest), 0);
    EXPECT_EQ(insecure.GetHTTPCode(), 200);
    EXPECT_EQ(kvtest::ReadWholeFile(mHostDest), "hello, downloader\n");
}

}  // namespace

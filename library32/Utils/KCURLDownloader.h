// library32/Utils/KCURLDownloader.h: downloading one URL into one file with an external
// command-line downloader that takes curl's options (curl itself, for instance).
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/library/Utils/KCRunCommandLine.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// KCURLDownloader: builds the downloader's options, runs it through the command-line
/// runner (no shell) and keeps what the last run gave: the downloader's output (the
/// HTTP status code it prints), the status code as a number, its exit code and the
/// command text.
/// \code
///   Utils::KCURLDownloader::SetDownloaderAppPath("/usr/bin/curl");
///   Utils::KCURLDownloader d;
///   FM::KCStPath dest(R"(C:\Users\Public\page.html)", false);
///   int err = d.DownloadToFile("https://example.org/", dest);   // 0, or see below
/// \endcode
/// TLS certificates are checked unless the caller asks otherwise with SetInsecure(true).
/// Errors:  CreateDownloadOptions refuses with -11 (eCommandLineParameter), before
///          anything runs, a URL, header, destination or CA path holding '"' or a control
///          character, beginning with '-', or ending with '\' (each would change the
///          downloader's options), and a destination without a host path (its path
///          error, or -11). DownloadToFile returns the runner's error (-1002 no
///          downloader, -15 out of time ...), -24 (eAppReturnedError) when the downloader
///          exits with a code other than 0 (the HTTP code then still holds what it
///          printed), or -4 for an exception.
/// Threads: one thread at a time per object; the downloader path is shared by all
///          objects and set once, before downloads start.
/// Owner:   its creator.
class KCURLDownloader {
public:
    KCURLDownloader();
    virtual ~KCURLDownloader();

    /// SetDownloaderAppPath: the downloader program for every object (cut at 1023).
    static void SetDownloaderAppPath(const char* path);
    /// SetCACertifcatePath: a file of CA certificates to check the server with (cut at
    /// 1023); used when it names an existing file, absolute or relative to the current
    /// folder.
    void SetCACertifcatePath(const char* path);
    void SetConnectionTimeout(unsigned seconds) { mConnectionTimeout = seconds; }
    void SetTotalTimeout(unsigned seconds) { mTotalTimeout = seconds; }
    void SetRetryAmount(unsigned count) { mRetryAmount = count; }
    void SetRetryDelay(unsigned seconds) { mRetryDelay = seconds; }
    /// SetInsecure: true downloads without checking the server's certificate.
    void SetInsecure(bool insecure) { mInsecure = insecure; }

    /// CreateDownloadOptions: appends the downloader's arguments for url and destination
    /// to options, names the downloader and asks the runner to wait (the total time-out
    /// plus 3 s) and capture the output. 0, or -11 (options untouched) for refused input.
    int CreateDownloadOptions(std::string_view url, FM::KCStPath& destination, KCProcessCreateOptions& options);
    /// DownloadToFile: runs the options; see the class's errors.
    int DownloadToFile(KCProcessCreateOptions& options);
    /// DownloadToFile: CreateDownloadOptions, then the run; the first code that is not 0.
    int DownloadToFile(std::string_view url, FM::KCStPath& destination);

    /// GetCommand: the program and the arguments of the last run.
    const KCFixedString<1023>& GetCommand() const { return mCommand; }
    /// GetOutput, GetHTTPCode, GetExitCode: what the last run gave (empty and 0 before
    /// a run, or after a run that could not start).
    const std::string& GetOutput() const { return mOutput; }
    int GetHTTPCode() const { return mHTTPCode; }
    int GetExitCode() const { return mExitCode; }
    /// clear: forgets the last run (the settings and headers stay).
    void clear();

protected:
    /// ExtractHTTPRespnse: the HTTP code read from the output.
    void ExtractHTTPRespnse();

    using HeaderMap = std::map<KCFixedString<255>, KCFixedString<255>>;

    std::string mOutput;
    int mHTTPCode = 0;
    int mExitCode = 0;
    HeaderMap mHeaders;  // name -> value, sent in name order
    KCFixedString<1023> mCACertificatePath;
    KCFixedString<1023> mCommand;
    unsigned mConnectionTimeout = 8;
    unsigned mTotalTimeout = 16;
    unsigned mRetryAmount = 2;
    unsigned mRetryDelay = 5;
    bool mInsecure = false;

    static KCFixedString<1023> sDownloaderAppPath;
};

}  // namespace Utils
KV_END_NAMESPACE

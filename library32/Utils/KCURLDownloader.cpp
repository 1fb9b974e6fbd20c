// library32/Utils/KCURLDownloader.cpp: one URL into one file through an external
// downloader with curl's options.
#include "library32/Utils/KCURLDownloader.h"

#include <cstdint>
#include <exception>

#include "foundation/KUTextUtils.h"
#include "foundation/KUValidatable.h"
#include "platform/Drives.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace Utils {

KCFixedString<1023> KCURLDownloader::sDownloaderAppPath;

namespace {

// The longest command line the runner starts without cutting it.
constexpr size_t kCommandLineCapacity = 1023;

// An argument that goes between double quotes. The runner's command line is split by
// the Windows rules, so a quote, or a back-slash just before the closing quote, would
// end the argument early and turn the rest into options; control characters have no
// place in any of them and a leading '-' would make the downloader take the argument
// for an option.
bool IsSafeQuotedArgument(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.back() == '\\'))
        return false;
    for (unsigned char c : text)
        if (c == '"' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The host form of a path, as the downloader (a program of the host) needs it.
int HostPathOf(const FM::KCStPath& path, std::string& host) {
    if (!path.IsValid())
        return path.GetError() != eNoErr ? path.GetError() : eCommandLineParameter;
    const KCFixedString<1023> native = path.GetNativePathString();
    std::u16string wide;
    if (native.empty() || !kvplat::Utf8ToUtf16(native.c_str(), wide) || kvplat::ToHostPath(wide, host) != 0)
        return eCommandLineParameter;
    return eNoErr;
}

}  // namespace

KCURLDownloader::KCURLDownloader() = default;

KCURLDownloader::~KCURLDownloader() = default;

void KCURLDownloader::SetDownloaderAppPath(const char* path) { sDownloaderAppPath = path ? path : ""; }

void KCURLDownloader::SetCACertifcatePath(const char* path) { mCACertificatePath = path ? path : ""; }

int KCURLDownloader::CreateDownloadOptions(std::string_view url, FM::KCStPath& destination,
                                           KCProcessCreateOptions& options) {
    if (!IsSafeQuotedArgument(url))
        return eCommandLineParameter;
    for (const auto& [name, value] : mHeaders)
        if (!IsSafeQuotedArgument(name) || !IsSafeQuotedArgument(value))
            return eCommandLineParameter;
    std::string destinationText;
    if (int err = HostPathOf(destination, destinationText); err != eNoErr)
        return err;
    if (!IsSafeQuotedArgument(destinationText))
        return eCommandLineParameter;
    std::string caText;
    if (!mCACertificatePath.empty()) {
        FM::KCStPathAbsoluteOrRelative ca(mCACertificatePath.c_str());
        if (ca.IsValid() && ca.IsFile(true)) {
            if (HostPathOf(ca, caText) != eNoErr || !IsSafeQuotedArgument(caText))
                return eCommandLineParameter;
        }
    }

    std::string args = mInsecure ? "--insecure --fail --raw --silent" : "--fail --raw --silent";
    args += " --connect-timeout " + std::to_string(mConnectionTimeout);
    args += " --max-time " + std::to_string(mTotalTimeout);
    args += " --retry " + std::to_string(mRetryAmount);
    args += " --retry-delay " + std::to_string(mRetryDelay);
    args += " --write-out \"%{http_code}\" ";
    for (const auto& [name, value] : mHeaders) {
        args += " -H \"";
        args += std::string_view(name);
        args += ": ";
        args += std::string_view(value);
        args += "\"";
    }
    if (!caText.empty())
        args += " --cacert \"" + caText + "\"";
    args += "   -o \"" + destinationText + "\" \"";
    args += url;
    args += "\"";

    // The runner starts "executable" and the arguments, cut at its capacity: a cut
    // command would fetch another URL or write another file, so it is refused whole.
    const std::string_view existing(options.arguments);
    const size_t commandLength =
        sDownloaderAppPath.size() + 3 + existing.size() + args.size();
    if (commandLength > kCommandLineCapacity)
        return eCommandLineParameter;

    options.executablePath = sDownloaderAppPath;
    options.arguments.append(args);
    options.waitForOutput = true;
    const uint64_t limit = static_cast<uint64_t>(mTotalTimeout) * 1000 + 3000;
    options.timeoutMs = limit < 0xFFFFFFFEULL ? static_cast<uint32_t>(limit) : 0xFFFFFFFEU;
    return eNoErr;
}

int KCURLDownloader::DownloadToFile(KCProcessCreateOptions& options) {
    int result = eNoErr;
    try {
        clear();
        KCRunCommandLine runner;
        result = runner.RunWithOptions(options);
        mCommand = options.executablePath;
        mCommand.append(" ");
        mCommand.append(options.arguments.c_str());
        if (result == eNoErr) {
            runner.GetOutput(mOutput);
            ExtractHTTPRespnse();
            mExitCode = runner.GetReturnValue();
            if (mExitCode != 0)
                result = eAppReturnedError;
        }
    } catch (const std::exception&) {
        if (result == eNoErr)
            result = eExceptionErr;
    }
    return result;
}

int KCURLDownloader::DownloadToFile(std::string_view url, FM::KCStPath& destination) {
    try {
        KCProcessCreateOptions options;
        int result = CreateDownloadOptions(url, destination, options);
        if (result != eNoErr)
            return result;
        return DownloadToFile(options);
    } catch (const std::exception&) {
        return eExceptionErr;
    }
}

void KCURLDownloader::ExtractHTTPRespnse() { mHTTPCode = KUAtol(mOutput.c_str()); }

void KCURLDownloader::clear() {
    mOutput.clear();
    mCommand.clear();
    mHTTPCode = 0;
    mExitCode = 0;
}

}  // namespace Utils
KV_END_NAMESPACE

// shell/services/ServerClient/KCServerClient.cpp: finding, starting and talking to the
// plug-in server and the local server.
#include "shell/services/ServerClient/KCServerClient.h"

#include <cstdio>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/FM/KCStFile.h"
#include "shell/library/Utils/KCRunCommandLine.h"
#include "shell/services/ServerClient/KCRequestAndResponse.h"

KV_BEGIN_NAMESPACE
namespace ServerClient {

namespace {
constexpr int kNotConnected = -11004;     // no connection attempt has ended yet
constexpr int kUnreachable = -11003;      // not reached, even after starting the server
constexpr int kSettingsUnusable = -1039;  // the settings file holds no usable host and port
}  // namespace

// The code starts at -11004 and is replaced by the outcome of the connection attempt made here.
KCServerClient::KCServerClient(int32_t kind, bool startIfNeeded) : KUValidatable(kNotConnected), mKind(kind) {
    if (startIfNeeded)
        ConnectOrStart();
    else
        Connect();
}

// The connection is closed first, then the code becomes -11002, as after Disconnect.
KCServerClient::~KCServerClient() {
    mWebsocketsClient.reset();
    SetError(eCommSocketDisconnected);
}

// ---- per-kind facts

const char* KCServerClient::GetServerName() const {
    // Kinds other than the two servers get a placeholder name; the per-kind functions below
    // likewise give null, empty or zero values for them.
    switch (mKind) {
    case kPluginServer: return "KORVEL_PLUGIN_SERVER";
    case kLocalServer: return "KORVEL_LOCAL_SERVER";
    default: return "UKNOWN SERVER";
    }
}

const char* KCServerClient::GetPingAction() const {
    switch (mKind) {
    case kPluginServer: return "kps.ping";
    case kLocalServer: return "kls.ping";
    default: return nullptr;
    }
}

// Send writes this text in place of an empty request text.
const char* KCServerClient::GetErrorText() const {
    switch (mKind) {
    case kPluginServer: return "{\"action\": \"kps.error\"}";
    case kLocalServer: return "{\"action\": \"kls.error\"}";
    default: return nullptr;
    }
}

// Only the plug-in server has a suffix, and it goes into both its bundle name and its settings
// folder name. For example, "KorvelPluginServerV15" + ".2" + ".bundle\\..." gives
// "KorvelPluginServerV15.2.bundle\\...".
const char* KCServerClient::GetVersionSuffix() const { return mKind == kPluginServer ? ".2" : ""; }

KCFixedString<31> KCServerClient::GetHostKey() const {
    switch (mKind) {
    case kPluginServer: return KCFixedString<31>("url");
    case kLocalServer: return KCFixedString<31>("dravik_url");
    default: return KCFixedString<31>();
    }
}

KCFixedString<31> KCServerClient::GetPortKey() const {
    switch (mKind) {
    case kPluginServer: return KCFixedString<31>("port");
    case kLocalServer: return KCFixedString<31>("dravik_port");
    default: return KCFixedString<31>();
    }
}

// The path is relative to the application-data folder. For unknown kinds it stays empty, which
// StartServer reports as -1002.
KCFixedString<127> KCServerClient::GetServerExecutablePath() const {
    KCFixedString<127> path;
    switch (mKind) {
    case kPluginServer:
        path.append("KorvelPluginServer\\KorvelPluginServerV15");
        path.append(GetVersionSuffix());
        path.append(".bundle\\Contents\\Win64\\KorvelPluginServer.exe");
        break;
    case kLocalServer: path.append("KorvelLocalServer\\KorvelLocalServer.bundle\\Contents\\Win64\\KorvelLocalServer.exe"); break;
    default: break;
    }
    return path;
}

// Unknown kinds get the default path back, with neither suffix nor file name.
FM::KCStPath KCServerClient::GetSettingsPath() const {
    FM::KCStPath path;
    switch (mKind) {
    case kPluginServer: path = FM::KCStPath(eUserLocalDomain, eKorvelPluginServerConfigFolder); break;
    case kLocalServer: path = FM::KCStPath(eUserLocalDomain, eKorvelLocalServerConfigFolder); break;
    default: return path;
    }
    // The suffix is empty for the local server, so only the plug-in server's folder name is
    // extended, by ".2".
    if (*GetVersionSuffix())
        path.ExtendLeafName(GetVersionSuffix());
    path.Append("settings.txt");
    return path;
}

// ConnectOrStart sleeps 100 ms between attempts. That is about 60 s of waiting for the plug-in
// server and about 5 s for the local server, plus the time each connection attempt takes.
int KCServerClient::GetNumberOfAttempts() const {
    switch (mKind) {
    case kPluginServer: return 600;
    case kLocalServer: return 50;
    default: return 0;
    }
}

// ---- connecting

int KCServerClient::ReadSettings() {
    FM::KCStPath path = GetSettingsPath();
    if (!path.IsValid() || !path.IsFile(true))
        return eFMFileNotFound;
    std::string text;
    {
        FM::KCStFileRead file(path);
        if (!file.IsValid())
            return file.GetError();
        // Read errors of the file are returned as they are.
        if (int r = file.ReadToStdString(text))
            return r;
    }
    const KCFixedString<31> hostKey = GetHostKey();
    const KCFixedString<31> portKey = GetPortKey();
    // Kinds without keys stop here, before any parsing.
    if (hostKey.empty() || portKey.empty())
        return kSettingsUnusable;
    try {
        const nlohmann::json settings = nlohmann::json::parse(text);
        // The keys are checked first so that the at() calls below cannot throw for a missing key.
        // A host that is not a string still throws nlohmann's type error, which is caught below as
        // -1039.
        if (!settings.is_object() || !settings.contains(hostKey.c_str()) || !settings.contains(portKey.c_str()))
            return kSettingsUnusable;
        const std::string host = settings.at(hostKey.c_str()).get<std::string>();
        const nlohmann::json& port = settings.at(portKey.c_str());
        if (!port.is_number_integer())
            return kSettingsUnusable;  // a text or a fraction names no port
        const int64_t number = port.get<int64_t>();
        // A port outside 0..65535 is refused; for example, 70000 gives -1039.
        if (number < 0 || number > 65535)
            return kSettingsUnusable;
        // Host and port are assigned only after every check has passed, so on any failure they
        // keep their earlier values.
        mHost.clear();
        mHost.append(host);
        mPortNumber = static_cast<int32_t>(number);
        // "%i" of any int32_t needs at most 11 characters plus the terminator.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%i", mPortNumber);
        mPortText.clear();
        mPortText.append(buffer);
        return eNoErr;
    } catch (const std::exception&) {
        return kSettingsUnusable;  // no JSON, or a value of the wrong type
    }
}

int KCServerClient::Connect() {
    // On a settings failure the existing connection, if any, is left as it was.
    if (int r = ReadSettings()) {
        SetError(r);
        return r;
    }
    // Resetting first closes the old connection before the new one is opened.
    mWebsocketsClient.reset();
    mWebsocketsClient = std::make_unique<KCWebsocketsClient>(mHost.sv(), mPortText.sv(), "/");
    SetError(mWebsocketsClient->IsOpen() ? eNoErr : eGenericErr);
    return GetError();
}

int KCServerClient::ConnectOrStart() {
    int r = ReadSettings();
    // The settings code stands only until the connection result below replaces it.
    SetError(r);
    mWebsocketsClient.reset();
    // Without settings the endpoint is empty and the connection fails at once.
    mWebsocketsClient = std::make_unique<KCWebsocketsClient>(r == eNoErr ? mHost.sv() : std::string_view(),
                                                             r == eNoErr ? mPortText.sv() : std::string_view(), "/");
    if (mWebsocketsClient->IsOpen()) {
        SetError(eNoErr);
        return eNoErr;
    }
    // When the server cannot be started there is no waiting, and the result is -11003.
    if (StartServer() == eNoErr) {
        const int attempts = GetNumberOfAttempts();
        for (int i = 0; i < attempts; ++i) {
            // The server writes its address and port once it has started.
            if (ReadSettings() == eNoErr) {
                // The same client object is reused; each attempt closes its stream and connects to
                // the address just read.
                mWebsocketsClient->ResetEndpointAndConnect(mHost.sv(), mPortText.sv(), "/");
                if (mWebsocketsClient->IsOpen())
                    break;
            }
            // No sleep follows the last attempt.
            if (i + 1 < attempts)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // This one check covers a connection made in the loop, a loop that never connected, and a
    // start that failed.
    if (mWebsocketsClient->IsOpen()) {
        SetError(eNoErr);
        return eNoErr;
    }
    SetError(kUnreachable);
    return kUnreachable;
}

int KCServerClient::StartServer() {
    FM::KCStPath executable(eLocalDomain, eKorvelAppDataFolder);
    const KCFixedString<127> relative = GetServerExecutablePath();
    if (relative.empty())
        return eFMFileNotFound;
    executable.Append(relative.c_str());
    if (!executable.IsValid() || !executable.IsExist())
        return eFMFileNotFound;
    Utils::KCProcessCreateOptions options;
    options.executablePath = executable.GetNativePathString().c_str();
    options.workingFolder = executable.GetParent().GetNativePathString().c_str();
    options.pathValue = "";
    options.usePath = true;  // the server starts with an empty PATH
    options.waitForOutput = false;
    options.showWindow = false;
    Utils::KCRunCommandLine runner;
    // The runner's code is returned without waiting for the server to come up.
    return runner.RunWithOptions(options);
}

// ---- exchanging

int KCServerClient::Send(const char* text) { return Send(std::string_view(text ? text : "")); }

int KCServerClient::Send(std::string_view text) {
    // For a kind without an error text, an empty text returns 0 without any check of the
    // connection.
    if (text.empty()) {
        const char* error = GetErrorText();
        if (!error)
            return eNoErr;  // nothing to send for a kind without an error text
        text = error;
    }
    if (!mWebsocketsClient)
        return eCommSocketDisconnected;
    return mWebsocketsClient->Write(text);
}

void KCServerClient::ReadReply(std::string& reply, std::chrono::milliseconds timeout) {
    // Read's code is dropped. Read assigns reply only on success, so a caller that wants to detect
    // a missing reply should pass an empty string.
    if (mWebsocketsClient)
        (void)mWebsocketsClient->Read(reply, timeout);
}

void KCServerClient::Exchange(std::string_view text, std::string& reply, std::chrono::milliseconds timeout) {
    // The lock spans the write and the read. A failed write leaves the stream closed, so the read
    // that follows returns at once.
    std::lock_guard<std::mutex> lock(mExchangeMutex);
    (void)Send(text);
    ReadReply(reply, timeout);
}

// The reply is still waited for, then discarded.
void KCServerClient::Exchange(std::string_view text) {
    std::string reply;
    Exchange(text, reply);
}

bool KCServerClient::Ping() {
    // A client whose code is not 0 is not pinged; it needs Connect or ConnectOrStart first.
    if (GetError() != eNoErr)
        return false;
    const char* action = GetPingAction();
    if (!action)
        return false;
    KCRequestAndResponse511 request(action, "");
    request.Execute(*this);
    SetError(request.GetError());
    // No reply at all (the server went away, or it stayed silent past the time-out) is no
    // answer, although an empty reply leaves the request's code at 0.
    if (GetError() == eNoErr && request.GetReplyText().empty())
        SetError(eCommSocketDisconnected);
    return GetError() == eNoErr;
}

void KCServerClient::Disconnect() {
    mWebsocketsClient.reset();
    SetError(eCommSocketDisconnected);
}

fixed::fstring_base<127, char> KCServerClient::BuildURL() const {
    char port[16];
    std::snprintf(port, sizeof port, "%i", mPortNumber);
    return fixed::fstring_base<127, char>("ws://", mHost.sv(), ":", std::string_view(port));
}

// ---- the process-wide clients

KCServerClient& GetLocalServerClient() {
    // This function-local static is constructed once, and concurrent first callers block while
    // ConnectOrStart runs, which can take several seconds.
    static KCServerClient client(kLocalServer, true);
    return client;
}

KCServerClient& GetServerClient(int32_t kind) {
    if (kind == kLocalServer)
        return GetLocalServerClient();
    if (kind == kPluginServer) {
        // The same holds here, with up to 600 start attempts.
        static KCServerClient client(kPluginServer, true);
        return client;
    }
    // Other kinds reach no server; each still gets a client of its own kind.
    static std::mutex mutex;
    // Map nodes never move and entries are never erased, so a returned reference stays valid.
    // Construction happens under the lock, so other unknown kinds wait for it. Such a client has
    // no host or port keys and no executable, so its code ends at -11003.
    static std::map<int32_t, std::unique_ptr<KCServerClient>> others;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<KCServerClient>& client = others[kind];
    if (!client)
        client = std::make_unique<KCServerClient>(kind, true);
    return *client;
}

}  // namespace ServerClient
KV_END_NAMESPACE

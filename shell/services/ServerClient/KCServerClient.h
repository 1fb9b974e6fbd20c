// shell/services/ServerClient/KCServerClient.h: the client of the plug-in server and of the
// local server: finds the server through its settings file, starts it from its bundle when
// nobody answers, and exchanges one JSON request text for one reply text at a time.
//
//     ServerClient::KCServerClient& client = ServerClient::GetLocalServerClient();
//     if (client.Ping()) { ... requests of KCRequestAndResponse.h ... }
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"
#include "shell/services/ServerClient/KCWebsocketsClient.h"

KV_BEGIN_NAMESPACE
namespace ServerClient {

/// The kinds of server.
enum : int32_t {
    kPluginServer = 0,
    kLocalServer = 1,
};

/// KCServerClient: one client of one kind of server.
/// Settings: "settings.txt" (one JSON object) in the kind's configuration folder of the
/// user's local domain; "url"/"port" for the plug-in server (folder name + ".2"),
/// "dravik_url"/"dravik_port" for the local server. The server executable lies in the
/// maker's application-data folder of the machine; it is started without a shell, with an
/// empty PATH, and waited for: 600 attempts 100 ms apart for the plug-in server, 50 for
/// the local server.
/// Errors:  the KUValidatable code: -11004 until the first connection attempt ends; 0
///          connected; -11003 unreachable even after a start; -1 (eGenericErr) a plain
///          Connect found no open stream; -1002 (eFMFileNotFound) no settings file; -1039
///          unusable settings; -11002 (eCommSocketDisconnected) after Disconnect. Ping may
///          set the code of its request. A connected client keeps 0 when the server goes
///          away later: its exchanges then read empty replies.
/// Threads: Exchange [any thread]; the other operations one thread at a time.
/// Locks:   mExchangeMutex is held from the write of a request to the read of its reply,
///          so exchanges through one client never interleave. Send and ReadReply alone do
///          not take it.
/// Owner:   its creator; the process-wide clients live until the process ends.
class KCServerClient : public KUValidatable {
public:
    /// Connects at once: ConnectOrStart when startIfNeeded, else Connect.
    KCServerClient(int32_t kind, bool startIfNeeded);
    KCServerClient(const KCServerClient&) = delete;
    KCServerClient& operator=(const KCServerClient&) = delete;
    ~KCServerClient() override;

    /// ReadSettings: host and port from the settings file. 0, -1002 (no file), a read
    /// error, or -1039 (not JSON, a key missing or of the wrong type; host and port stay).
    int ReadSettings();
    /// Connect: ReadSettings, then a new WebSocket connection to host:port "/"; -1 when it
    /// did not open. Returns the code.
    int Connect();
    /// ConnectOrStart: connects; when that fails, starts the server and retries with the
    /// settings read again each time. 0 or -11003.
    int ConnectOrStart();
    /// StartServer: runs the kind's server executable without waiting. 0 when the process
    /// was created, -1002 when the executable does not exist, or the runner's code.
    int StartServer();

    /// Send: one message; an empty text is replaced by the kind's error text. 0 or -11002.
    int Send(const char* text);
    int Send(std::string_view text);
    /// ReadReply: one message into reply; a failed read leaves reply as it was.
    void ReadReply(std::string& reply, std::chrono::milliseconds timeout = KCWebsocketsClient::kReadTimeout);
    /// Exchange: Send and ReadReply under the exchange mutex. [any thread]
    void Exchange(std::string_view text, std::string& reply,
                  std::chrono::milliseconds timeout = KCWebsocketsClient::kReadTimeout);
    void Exchange(std::string_view text);
    /// Ping: when the code is 0, the kind's ping request; its code becomes the client's,
    /// and -11002 (eCommSocketDisconnected) when no reply came at all. True while the code
    /// stays 0.
    bool Ping();
    /// Disconnect: closes and deletes the connection; the code becomes -11002.
    void Disconnect();
    /// BuildURL: "ws://" host ":" port.
    fixed::fstring_base<127, char> BuildURL() const;

    int32_t GetKind() const { return mKind; }
    bool HasWebsocketsClient() const { return mWebsocketsClient != nullptr; }
    std::string_view GetHost() const { return mHost.sv(); }
    int32_t GetPortNumber() const { return mPortNumber; }
    std::string_view GetPortText() const { return mPortText.sv(); }

    // ---- per-kind facts
    const char* GetServerName() const;
    const char* GetPingAction() const;   // null for kinds without a ping
    const char* GetErrorText() const;    // null for kinds without one
    const char* GetVersionSuffix() const;
    KCFixedString<31> GetHostKey() const;
    KCFixedString<31> GetPortKey() const;
    /// GetServerExecutablePath: the executable below the maker's application-data folder.
    KCFixedString<127> GetServerExecutablePath() const;
    /// GetSettingsPath: "settings.txt" in the kind's configuration folder (an invalid path
    /// for kinds without one).
    FM::KCStPath GetSettingsPath() const;
    int GetNumberOfAttempts() const;

private:
    std::unique_ptr<KCWebsocketsClient> mWebsocketsClient;  // null before the first attempt
    int32_t mKind;
    int32_t mPortNumber = 0;
    std::mutex mExchangeMutex;
    fixed::fstring_base<63, char> mHost;
    fixed::fstring_base<15, char> mPortText;
};

/// GetLocalServerClient: the process's client of the local server, made on first use with
/// ConnectOrStart (every other caller waits for that); never reconnected. [any thread]
KCServerClient& GetLocalServerClient();
/// GetServerClient: the process's client of that kind (the local server's is the one of
/// GetLocalServerClient), made on first use with ConnectOrStart. [any thread]
KCServerClient& GetServerClient(int32_t kind);

}  // namespace ServerClient
KV_END_NAMESPACE

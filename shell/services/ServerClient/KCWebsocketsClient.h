// shell/services/ServerClient/KCWebsocketsClient.h: a small synchronous WebSocket client
// over TCP (Boost.Beast over Boost.Asio) that sends and reads one text message at a time.
//
//     KCWebsocketsClient client("127.0.0.1", "7001", "/");   // connects at once
//     if (client.IsOpen() && client.Write(R"({"action": "kls.ping"})") == eNoErr)
//         client.Read(reply);
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/KTErrCodes.h"
#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"

namespace boost::asio {
class io_context;
}

KV_BEGIN_NAMESPACE

/// KCWebsocketsClient: one WebSocket connection to host:port with the request target path.
/// Every wait has a time-out, so that a server that accepts and never answers cannot hold
/// the caller: resolving, connecting and the handshake together 5 s, a write 5 s, a read
/// 60 s unless the caller gives its own.
/// Errors:  Connect reports nothing: IsOpen() tells the outcome. Read and Write return 0, or
///          -11002 (eCommSocketDisconnected) on a closed or broken stream, a close frame
///          from the server or a time-out; a stream that failed stays closed.
/// Threads: one thread at a time, no internal lock (the server client serialises its use).
///          Every operation runs to completion on the calling thread.
/// Owner:   its creator; the destructor closes the stream (close code 1000).
class KCWebsocketsClient {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kWriteTimeout{5000};
    static constexpr std::chrono::milliseconds kReadTimeout{60000};

    KCWebsocketsClient();
    /// Copies the texts (cut at 2047, 15 and 63 characters) and connects.
    KCWebsocketsClient(std::string_view host, std::string_view port, std::string_view path);
    KCWebsocketsClient(const KCWebsocketsClient&) = delete;
    KCWebsocketsClient& operator=(const KCWebsocketsClient&) = delete;
    virtual ~KCWebsocketsClient();

    /// ResetEndpointAndConnect: closes any open stream, replaces the three texts and connects.
    void ResetEndpointAndConnect(std::string_view host, std::string_view port, std::string_view path);
    /// Connect: resolves, connects to the first endpoint that accepts, then performs the
    /// handshake with "host:port" as its Host header. Errors are dropped (IsOpen is false).
    void Connect();
    bool IsOpen() const;
    /// Read: one whole message into out (assigned only on success); 0 or -11002.
    int Read(std::string& out, std::chrono::milliseconds timeout = kReadTimeout);
    /// WriteText, Write: the bytes as one text message (an empty one too); 0 or -11002.
    int WriteText(const std::string& text) { return Write(std::string_view(text)); }
    int Write(std::string_view text);
    /// Close: a normal closure (1000, no reason) when the stream is open; errors dropped.
    void Close();

    std::string_view GetHost() const { return mHost.sv(); }
    std::string_view GetPort() const { return mPort.sv(); }
    std::string_view GetPath() const { return mPath.sv(); }

private:
    struct Impl;
    // Runs the context until the operation started before has completed.
    void RunUntilDone(bool& done);
    void Fail();

    fixed::fstring_base<2047, char> mHost;
    fixed::fstring_base<15, char> mPort;
    fixed::fstring_base<63, char> mPath;
    std::unique_ptr<Impl> mImpl;  // the I/O context, the resolver and the stream
};

KV_END_NAMESPACE

// shell/services/ServerClient/KCWebsocketsClient.cpp: the synchronous WebSocket client.
//
// Every operation is started asynchronously and the I/O context is run on the calling
// thread until it completes or its deadline passes; past the deadline the socket is closed,
// which ends the operation with an error, and the stream stays closed.
#include "shell/services/ServerClient/KCWebsocketsClient.h"

#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

KV_BEGIN_NAMESPACE

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
// The close handshake is not worth a long wait: the stream goes either way.
constexpr std::chrono::milliseconds kCloseTimeout{2000};
}  // namespace

struct KCWebsocketsClient::Impl {
    asio::io_context context;
    tcp::resolver resolver{context};
    std::optional<websocket::stream<tcp::socket>> stream;

    Impl() { stream.emplace(context); }

    // Run: runs the context until done is set or the deadline passes; then abort() is
    // called and the context runs until the aborted operation has completed. True when
    // the operation completed in time.
    template <class Abort>
    bool Run(bool& done, Clock::time_point deadline, Abort abort) {
        context.restart();
        while (!done && Clock::now() < deadline) {
            if (context.run_one_until(deadline) == 0 && context.stopped())
                break;
        }
        if (done)
            return true;
        abort();
        context.restart();
        while (!done && context.run_one() != 0) {
        }
        return false;
    }
    void CloseSocket() {
        boost::system::error_code ignored;
        beast::get_lowest_layer(*stream).close(ignored);
    }
};

KCWebsocketsClient::KCWebsocketsClient() : mImpl(std::make_unique<Impl>()) {}

KCWebsocketsClient::KCWebsocketsClient(std::string_view host, std::string_view port, std::string_view path)
    : mHost(host), mPort(port), mPath(path), mImpl(std::make_unique<Impl>()) {
    Connect();
}

KCWebsocketsClient::~KCWebsocketsClient() { Close(); }

void KCWebsocketsClient::ResetEndpointAndConnect(std::string_view host, std::string_view port, std::string_view path) {
    Close();
    mHost.clear();
    mHost.append(host);
    mPort.clear();
    mPort.append(port);
    mPath.clear();
    mPath.append(path);
    Connect();
}

void KCWebsocketsClient::Fail() {
    mImpl->CloseSocket();
    // A fresh stream: the old one may hold the state of a failed operation.
    mImpl->stream.emplace(mImpl->context);
}

void KCWebsocketsClient::Connect() {
    Impl& impl = *mImpl;
    try {
        if (impl.stream->is_open() || beast::get_lowest_layer(*impl.stream).is_open())
            Fail();
        const Clock::time_point deadline = Clock::now() + kConnectTimeout;
        boost::system::error_code ec;

        // 1. Resolve.
        bool done = false;
        tcp::resolver::results_type endpoints;
        impl.resolver.async_resolve(std::string(mHost.sv()), std::string(mPort.sv()),
                                    [&](const boost::system::error_code& e, tcp::resolver::results_type r) {
                                        ec = e;
                                        endpoints = std::move(r);
                                        done = true;
                                    });
        if (!impl.Run(done, deadline, [&] { impl.resolver.cancel(); }) || ec)
            return Fail();

        // 2. Connect to the first endpoint that accepts.
        done = false;
        tcp::endpoint accepted;
        asio::async_connect(beast::get_lowest_layer(*impl.stream), endpoints,
                            [&](const boost::system::error_code& e, const tcp::endpoint& endpoint) {
                                ec = e;
                                accepted = endpoint;
                                done = true;
                            });
        if (!impl.Run(done, deadline, [&] { impl.CloseSocket(); }) || ec)
            return Fail();

        // 3. The handshake, with "host:port" of the endpoint that accepted as Host header.
        std::string hostHeader(mHost.sv());
        hostHeader += ':';
        hostHeader += std::to_string(accepted.port());
        impl.stream->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "Boost.Beast/351 websocket-client-coro");
        }));
        done = false;
        impl.stream->async_handshake(hostHeader, std::string(mPath.sv()), [&](const boost::system::error_code& e) {
            ec = e;
            done = true;
        });
        if (!impl.Run(done, deadline, [&] { impl.CloseSocket(); }) || ec)
            return Fail();
    } catch (...) {
        // Any failure leaves the stream closed; IsOpen reports it.
        Fail();
    }
}

bool KCWebsocketsClient::IsOpen() const { return mImpl->stream->is_open(); }

int KCWebsocketsClient::Read(std::string& out, std::chrono::milliseconds timeout) {
    Impl& impl = *mImpl;
    if (!impl.stream->is_open())
        return eCommSocketDisconnected;
    try {
        beast::flat_buffer buffer;
        boost::system::error_code ec;
        bool done = false;
        impl.stream->async_read(buffer, [&](const boost::system::error_code& e, std::size_t) {
            ec = e;
            done = true;
        });
        if (!impl.Run(done, Clock::now() + timeout, [&] { impl.CloseSocket(); }) || ec) {
            Fail();
            return eCommSocketDisconnected;
        }
        out = beast::buffers_to_string(buffer.data());
        return eNoErr;
    } catch (...) {
        Fail();
        return eCommSocketDisconnected;
    }
}

int KCWebsocketsClient::Write(std::string_view text) {
    Impl& impl = *mImpl;
    if (!impl.stream->is_open())
        return eCommSocketDisconnected;
    try {
        boost::system::error_code ec;
        bool done = false;
        impl.stream->text(true);
        impl.stream->async_write(asio::buffer(text.data(), text.size()),
                                 [&](const boost::system::error_code& e, std::size_t) {
                                     ec = e;
                                     done = true;
                                 });
        if (!impl.Run(done, Clock::now() + kWriteTimeout, [&] { impl.CloseSocket(); }) || ec) {
            Fail();
            return eCommSocketDisconnected;
        }
        return eNoErr;
    } catch (...) {
        Fail();
        return eCommSocketDisconnected;
    }
}

void KCWebsocketsClient::Close() {
    Impl& impl = *mImpl;
    try {
        if (impl.stream->is_open()) {
            bool done = false;
            impl.stream->async_close(websocket::close_code::normal, [&](const boost::system::error_code&) { done = true; });
            impl.Run(done, Clock::now() + kCloseTimeout, [&] { impl.CloseSocket(); });
        }
    } catch (...) {
        // Errors of the close are dropped.
    }
    if (beast::get_lowest_layer(*impl.stream).is_open())
        Fail();
}

KV_END_NAMESPACE

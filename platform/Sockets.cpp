// platform/Sockets.cpp: socket services.
#include "platform/Sockets.h"

#include <sys/socket.h>

namespace kvplat {

// Negative descriptors fail without a call. shutdown ends both directions but leaves the
// descriptor open for its owner.
bool ShutdownSocket(int socket) noexcept { return socket >= 0 && ::shutdown(socket, SHUT_RDWR) == 0; }

}  // namespace kvplat

#include <signal.h>

#include <mutex>

namespace kvplat {

void IgnoreBrokenPipes() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // The current action is read first and only SIG_DFL is replaced. call_once runs this once
        // per process, even with concurrent callers.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

}  // namespace kvplat

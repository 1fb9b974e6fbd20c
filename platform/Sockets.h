// platform/Sockets.h: socket services that the Redis connection needs beyond its client
// library.
#pragma once

namespace kvplat {

/// ShutdownSocket: shuts both directions of a connected socket down (shutdown, SD_BOTH),
/// so that a thread blocked reading from it returns; the socket stays open for its owner
/// to close. False for a descriptor that is not a socket. [any thread]
bool ShutdownSocket(int socket) noexcept;

}  // namespace kvplat

namespace kvplat {

/// IgnoreBrokenPipes: a write to a socket whose peer has gone answers an error (as
/// Windows sockets do) instead of ending the process with SIGPIPE. Sets SIGPIPE to be
/// ignored when it still has its default action; a handler the host installed stays.
/// [any thread]
void IgnoreBrokenPipes() noexcept;

}  // namespace kvplat

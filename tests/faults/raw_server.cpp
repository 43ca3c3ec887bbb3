/*
 * Runs a loopback TCP server on a port the kernel picks, so tests can answer a client with
 * arbitrary bytes. One acceptor thread takes connections and starts a thread per socket. That
 * thread reads the request head, then hands the socket to the behaviour through a RawConnection.
 * Every wait polls the read end of a shared pipe as well. Stop closes its write end, which wakes
 * the acceptor, the head reads, Send and Pause together.
 */
#include "tests/faults/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace faults {
namespace {

// Waits for `fd` to become ready for `events` or for the wake pipe to close; true when `fd` is
// ready.
bool WaitFor(int fd, short events, int wake, int timeoutMs) {
    // Returns false on timeout, on a poll error, or whenever the wake pipe reports anything.
    // POLLHUP and POLLERR on `fd` count as ready, so the caller's recv or send meets the error
    // itself.
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    return ready > 0 && fds[1].revents == 0 && (fds[0].revents & (events | POLLHUP | POLLERR));
}

}  // namespace

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (Stopping() || !WaitFor(fd_, POLLOUT, server_.wake_[0], -1))
            return false;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A send interrupted by a signal is retried without waiting again.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

bool RawConnection::Pause(int milliseconds) {
    pollfd wake{server_.wake_[0], POLLIN, 0};
    // Only a timeout (0) returns true; once the wake pipe's write end is closed, poll reports the
    // read end at once.
    return ::poll(&wake, 1, milliseconds) == 0;
}

void RawConnection::Reset() {
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::shutdown(fd_, SHUT_RDWR);  // with a zero linger the close below sends RST
}

bool RawConnection::Stopping() const {
    return server_.stopping_;
}

RawServer::RawServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so bind picks a free port and getsockname reads it back; any failure
    // here aborts the test process.
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("faults::RawServer cannot listen on 127.0.0.1");
        std::abort();
    }
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, once port_, listener_ and wake_ are all set.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() {
    Stop();
}

std::string RawServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RawServer::Stop() {
    // The exchange lets only the first call proceed, so the destructor's call after an explicit
    // Stop does nothing.
    if (stopping_.exchange(true))
        return;
    ::close(wake_[1]);  // every poll on wake_[0] returns now
    // The acceptor is joined before the swap, so no connection thread can be added after the list
    // is taken.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(connections_);
    }
    // The listener and wake_[0] close only after every thread has left its polls on them.
    for (std::thread& thread : threads)
        thread.join();
    ::close(listener_);
    ::close(wake_[0]);
}

void RawServer::AcceptLoop() {
    while (WaitFor(listener_, POLLIN, wake_[0], -1)) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++accepted_;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    // The head only: a request body, if any, is left unread.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (!WaitFor(fd, POLLIN, wake_[0], 5000))
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, std::size_t(got));
    }
    RawConnection connection(*this, fd);
    // After Stop the behaviour is skipped, but the socket is still closed.
    if (!stopping_)
        behaviour_(connection, request);
    ::close(fd);
}

}  // namespace faults

/*
 * Wraps an accepted socket, switched to non-blocking mode, as the byte stream cpp-httplib reads
 * requests from and writes answers to. Reads go through a 16 KiB buffer whose unread part runs
 * from begin_ to end_, and Fill refills it only once it is empty. Every wait goes through WaitFor,
 * which polls in 20 ms slices and checks the shared stopping flag between them. A 30 s I/O timeout
 * is thus some 1500 short polls that end as soon as the server stops. Bytes read can be copied
 * aside for tests, and a reason set beforehand replaces the one in the next status line written.
 */
#include "tools/sample-forum/connection_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sample_forum {
namespace {

constexpr std::chrono::milliseconds kSlice{20};
constexpr std::chrono::milliseconds kIoTimeout{30000};

// For families other than IPv4 and IPv6, port is left untouched and ip becomes the empty string.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, const std::atomic<bool>& stopping)
    : fd_(fd), stopping_(stopping) {
    // If the flags cannot be read, the socket stays blocking.
    const int flags = fcntl(fd_, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

ConnectionStream::~ConnectionStream() {
    // shutdown ends both directions for the peer before the descriptor is released.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
}

bool ConnectionStream::WaitFor(short events, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stopping_) {
        pollfd entry{fd_, events, 0};
        // Each poll waits at most one slice, so the loop notices stopping_ within about 20 ms;
        // EINTR just starts another slice.
        const int ready = poll(&entry, 1, static_cast<int>(kSlice.count()));
        if (ready > 0)
            return true;  // readable, writable, or an error the next call will see
        if (ready < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return false;
}

// Precondition: the buffer is fully consumed, because a successful recv replaces begin_ and end_.
// Returns false on the peer's orderly close (recv gives 0), on a hard socket error, after 30 s of
// silence, or when the server stops.
bool ConnectionStream::Fill() {
    while (WaitFor(POLLIN, kIoTimeout)) {
        const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return false;
}

bool ConnectionStream::WaitForRequest(std::chrono::milliseconds idle) {
    // Bytes left over from a pipelined request count as the next request at once.
    if (begin_ < end_)
        return true;
    if (!WaitFor(POLLIN, idle))
        return false;
    return Fill();
}

bool ConnectionStream::is_readable() const {
    // Buffered bytes count as readable even when the socket has nothing new; otherwise this waits
    // one slice only.
    return begin_ < end_ || WaitFor(POLLIN, kSlice);
}

bool ConnectionStream::is_writable() const {
    return !stopping_ && WaitFor(POLLOUT, kIoTimeout);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (begin_ == end_ && !Fill())
        return -1;
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    // Only the bytes handed to cpp-httplib are captured, so the capture follows exactly what it
    // parsed.
    if (capturing_)
        capture_.append(buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    std::string rewritten;
    const char* data = ptr;
    std::size_t length = size;
    // cpp-httplib writes the status line and headers of an answer in one piece.
    if (!reason_.empty() && size > 13 && std::memcmp(ptr, "HTTP/1.1 ", 9) == 0) {
        const std::string_view head(ptr, size);
        const auto lineEnd = head.find("\r\n");
        if (lineEnd != std::string_view::npos) {
            rewritten.assign(head.substr(0, 13));  // "HTTP/1.1 NNN "
            rewritten += reason_;
            rewritten += head.substr(lineEnd);
            data = rewritten.data();
            length = rewritten.size();
        }
        // The reason is dropped after the first status-line write, even when no CRLF was found, so
        // it affects one answer only.
        reason_.clear();
    }
    std::size_t sent = 0;
    while (sent < length) {
        if (stopping_)
            return -1;
        // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the send fails with an
        // error instead.
        const ssize_t done = send(fd_, data + sent, length - sent, MSG_NOSIGNAL);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(POLLOUT, kIoTimeout))
                return -1;
        } else {
            return -1;
        }
    }
    // The caller's own length is reported, not the rewritten one, because cpp-httplib counts
    // progress in the bytes it passed in.
    return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

socket_t ConnectionStream::socket() const {
    return fd_;
}

bool ConnectionStream::PeerClosed() const {
    // A zero timeout makes this a check that never blocks; POLLRDHUP reports the peer's shutdown
    // on Linux.
    pollfd entry{fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&entry, 1, 0) <= 0)
        return false;
    if (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    // Peeking leaves any pending byte for the next read, and recv returning 0 means the peer
    // closed in order.
    char byte = 0;
    return recv(fd_, &byte, 1, MSG_PEEK) == 0;
}

void ConnectionStream::StartCapture() {
    capture_.clear();
    capturing_ = true;
}

std::string ConnectionStream::TakeCapture() {
    capturing_ = false;
    // Moving the capture out leaves capture_ for the next StartCapture to clear.
    return std::move(capture_);
}

void ConnectionStream::SetReason(std::string reason) {
    reason_ = std::move(reason);
}

}  // namespace sample_forum

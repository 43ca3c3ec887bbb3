#pragma once

// One accepted connection as cpp-httplib reads and writes it. Every wait is cut into short
// slices so a stopping server leaves at once, and the bytes of each request head are kept so
// that tests see the header lines in the order they were sent.

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>

namespace sample_forum {

class ConnectionStream final : public httplib::Stream {
  public:
    // Takes ownership of the accepted socket `fd`; the destructor closes it.
    ConnectionStream(int fd, const std::atomic<bool>& stopping);
    ~ConnectionStream() override;
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override;

    // Waits for the next request's first byte; false when the peer closed the connection, it
    // stayed idle for `idle`, or the server stops.
    bool WaitForRequest(std::chrono::milliseconds idle);
    // True once the client has closed or reset the connection.
    bool PeerClosed() const;
    // Starts keeping the bytes read; TakeCapture gives them and stops keeping.
    void StartCapture();
    std::string TakeCapture();
    // The status line of the next answer carries `reason` instead of the usual text.
    void SetReason(std::string reason);

  private:
    bool WaitFor(short events, std::chrono::milliseconds timeout) const;
    bool Fill();

    int fd_;
    const std::atomic<bool>& stopping_;
    std::array<char, 16384> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool capturing_ = false;
    std::string capture_;
    std::string reason_;
};

}  // namespace sample_forum

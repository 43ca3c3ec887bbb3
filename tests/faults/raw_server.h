#pragma once

// A loopback server that misbehaves on purpose: it accepts on 127.0.0.1, reads the request head
// of each connection and hands the socket to a behaviour that writes whatever it likes. The
// sample forum speaks proper HTTP; this one is for replies no proper server would send.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace faults {

class RawServer;

// One accepted connection, handed to the behaviour on a thread of its own.
class RawConnection {
  public:
    RawConnection(RawServer& server, int fd) : server_(server), fd_(fd) {}

    // Writes all of `bytes`; false once the peer has gone or the server is stopping.
    bool Send(std::string_view bytes);
    // Waits up to `milliseconds`, returning early (false) when the server stops.
    bool Pause(int milliseconds);
    // Ends the connection with a reset instead of an orderly close.
    void Reset();
    bool Stopping() const;

  private:
    RawServer& server_;
    int fd_;
};

class RawServer {
  public:
    // `request` is the head the client sent, up to and including the blank line.
    using Behaviour = std::function<void(RawConnection& connection, const std::string& request)>;

    explicit RawServer(Behaviour behaviour);
    ~RawServer();  // Stop()
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string Url() const;
    int Port() const { return port_; }
    // Connections accepted so far.
    int Accepted() const { return accepted_; }
    // Closes the listener and every connection, and joins every thread.
    void Stop();

  private:
    friend class RawConnection;
    void AcceptLoop();
    void Serve(int fd);

    Behaviour behaviour_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a pipe whose closing wakes every poll at once
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace faults

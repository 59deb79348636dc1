#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Tokenless clients that keep opening connections, each from a loopback address of its own, as
// devices on a Wi-Fi would; the owner is measured meanwhile. Silent connections are opened
// one after another as fast as the server takes them. With an opening (a request) each address
// holds as many connections as the server lets it, sends it on each, never reads, and opens
// another only when the server closed one.
class Flood
{
public:
    Flood(unsigned short port, const std::vector<std::string> &sources, std::string opening = {});
    ~Flood();
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    long opened() const { return m_opened; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<long> m_opened = 0;
    std::vector<std::thread> m_threads;
};

// What the owner asks for on a new connection of its own.
enum class OwnerAsks { State, Page, Live };

// The owner opens a new connection from source, waits delay as a phone on the Wi-Fi does, asks
// and counts the answers that came whole; one ask every pause.
int ownerAnswered(unsigned short port, const std::string &token, const char *source,
                  std::chrono::milliseconds delay, OwnerAsks asks, int count,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(20));

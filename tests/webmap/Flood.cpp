/*
 * Loads the server with tokenless clients while the owner's own requests are counted. Each Flood
 * source has a thread that drops clients the server has closed and then opens new ones. Silent
 * clients are capped at 24, oldest first; clients that send an opening are capped at 8 and
 * replaced only once one closes. m_stop and m_opened are atomics shared with the threads, and the
 * destructor stops and joins them all. ownerAnswered makes count tries, each on a fresh
 * connection, and counts those whose answer came whole.
 */
#include "tests/webmap/Flood.h"

#include "tests/webmap/TestClient.h"

#include <deque>
#include <memory>

Flood::Flood(unsigned short port, const std::vector<std::string> &sources, std::string opening)
{
    for (const std::string &source : sources) {
        // port, source and opening are captured by value, so each thread has its own copies. this
        // is captured too, which is why the destructor must join before members go away.
        m_threads.emplace_back([this, port, source, opening] {
            std::deque<std::unique_ptr<TestClient>> held;
            while (!m_stop) {
                // Clients that the server closed, or that never connected, are removed first, so
                // held counts only live connections.
                std::erase_if(held,
                              [](const auto &c) { return !c->connected() || c->closedNow(); });
                // Silent ones: enough to keep every slot an address may have, and to replace them
                // at once. Those that asked: the slots of one address.
                if (!opening.empty() && held.size() >= 8) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                // Silent clients only: at 24 the oldest is destroyed before a new one opens, so
                // one source never holds more than 24.
                if (held.size() >= 24)
                    held.pop_front();
                // A small receive buffer: a file asked for stays in the server's hands.
                held.push_back(std::make_unique<TestClient>(port, 4096, source.c_str()));
                if (!opening.empty())
                    held.back()->send(opening);
                ++m_opened;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
}

Flood::~Flood()
{
    // Each thread checks m_stop once per pass, so join may wait out the current pass, including
    // its 2 ms sleep.
    m_stop = true;
    for (std::thread &thread : m_threads)
        thread.join();
}

int ownerAnswered(unsigned short port, const std::string &token, const char *source,
                  std::chrono::milliseconds delay, OwnerAsks asks, int count,
                  std::chrono::milliseconds pause)
{
    const std::string host = "127.0.0.1:" + std::to_string(port);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        // A new TestClient on every try means each ask goes on its own connection, as a phone
        // reconnecting would.
        TestClient owner(port, 0, source);
        std::this_thread::sleep_for(delay);
        switch (asks) {
        case OwnerAsks::State: {
            const bool sent =
                owner.send("GET /state HTTP/1.1\r\nHost: " + host + "\r\nX-Velmap-Token: " + token +
                           "\r\nConnection: close\r\n\r\n");
            const std::string answer = sent ? owner.readResponse(std::chrono::seconds(3)) : "";
            // The bool adds 1 only for status 200 with a body that starts with '{'.
            answered += statusOf(answer) == 200 && bodyOf(answer).starts_with("{");
            break;
        }
        case OwnerAsks::Page: {
            const bool sent = owner.send("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
            const std::string answer = sent ? owner.readResponse(std::chrono::seconds(3)) : "";
            answered +=
                statusOf(answer) == 200 && bodyOf(answer).find("</html>") != std::string::npos;
            break;
        }
        case OwnerAsks::Live: {
            // The upgrade request and then the token as a client text frame are both sent before
            // anything is read.
            const bool sent = owner.send(upgradeRequest(host)) && owner.send(clientText(token));
            const std::string answer = sent ? owner.readResponse(std::chrono::seconds(3)) : "";
            // The whole state follows the handshake: a text frame that opens a JSON object.
            const std::string first = owner.readAtLeast(5, std::chrono::seconds(3));
            // In WebSocket framing, a first byte of 0x81 is a final text frame.
            answered += statusOf(answer) == 101 && first.size() >= 5 &&
                        static_cast<unsigned char>(first[0]) == 0x81 &&
                        first.find('{') != std::string::npos;
            break;
        }
        }
        std::this_thread::sleep_for(pause);
    }
    return answered;
}

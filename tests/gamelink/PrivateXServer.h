#pragma once

#include <string>
#include <vector>

// An Xvfb of the test's own, on a display number no other server uses, which the test may stop
// and start again under the same name.
class PrivateXServer
{
public:
    explicit PrivateXServer(std::vector<std::string> extraArguments = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Starts the server and waits until it accepts connections.
    bool start();
    void stop();
    // Stops the server's process where it stands (SIGSTOP), as a server that hangs, and lets it
    // go on again.
    void freeze();
    void thaw();
    const std::string &display() const { return m_display; }

private:
    std::vector<std::string> m_arguments;
    std::string m_display;
    int m_pid = -1;
};

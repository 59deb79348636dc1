#pragma once

#include <string>
#include <vector>

// velmap-serve started as a real process with its own token folder; it reports where it listens
// on its first line.
class ServeProcess
{
public:
    // configHome holds the token; extra options follow --port 0 and the committed images.
    // program: another build's velmap-serve (a benchmark's "before"), this build's when empty.
    ServeProcess(const std::string &configHome, const std::vector<std::string> &options,
                 const std::string &program = {});
    ~ServeProcess();
    ServeProcess(const ServeProcess &) = delete;
    ServeProcess &operator=(const ServeProcess &) = delete;

    bool ready() const { return m_port != 0; }
    int pid() const { return m_pid; }
    unsigned short port() const { return m_port; }
    const std::string &token() const { return m_token; }
    const std::string &firstLine() const { return m_line; }
    // Whether the process still runs (it must survive every bad client).
    bool running();
    // Ctrl+C at its console (SIGINT on Linux); its exit status once it has ended.
    int interrupt();

    struct Result
    {
        int status = -1;
        std::string output; // stdout and stderr together
    };
    // Runs the program to its end with these arguments alone.
    static Result run(const std::string &configHome, const std::vector<std::string> &arguments);

private:
    int m_pid = -1;
    int m_out = -1;
    unsigned short m_port = 0;
    std::string m_token;
    std::string m_line;
};

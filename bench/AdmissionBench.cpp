// The owner beside tokenless flooders: how many of the owner's requests velmap-serve answers
// while two other addresses keep opening connections that send nothing, with the owner waiting
// a while between his connect and his request as a phone on the Wi-Fi does. A program that
// prints a table, not a test. Usage: admission_bench [--before PROGRAM]
// --before PROGRAM measures another build's velmap-serve too and prints both.
#include "tests/gamelink/StandinProcess.h"
#include "tests/webmap/Flood.h"
#include "tests/webmap/ServeProcess.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Row
{
    const char *name;
    const char *owner;
    std::chrono::milliseconds delay;
    OwnerAsks asks;
    int count;
    // The flood asks for the map on each of its connections from the owner's address, and
    // reads nothing.
    bool bigFiles = false;
};

const Row rows[] = {
    {"/state, 0 ms", "127.0.0.1", 0ms, OwnerAsks::State, 100},
    {"/state, 5 ms", "127.0.0.1", 5ms, OwnerAsks::State, 100},
    {"/state, 20 ms", "127.0.0.1", 20ms, OwnerAsks::State, 100},
    {"/state, 50 ms", "127.0.0.1", 50ms, OwnerAsks::State, 100},
    {"/state, 20 ms, from a flooder's address", "127.0.0.2", 20ms, OwnerAsks::State, 100},
    {"GET /, 20 ms", "127.0.0.1", 20ms, OwnerAsks::Page, 50},
    {"/live, 20 ms", "127.0.0.1", 20ms, OwnerAsks::Live, 50},
    {"/state, 20 ms, map.png asked for and not read from his address", "127.0.0.1", 20ms,
     OwnerAsks::State, 100, true},
};

std::vector<int> measure(const std::string &program, const std::string &configHome)
{
    std::vector<int> out;
    StandinProcess game;
    ServeProcess serve(configHome, {}, program);
    if (!game.ready() || !serve.ready()) {
        std::fprintf(stderr, "admission_bench: %s did not start\n",
                     program.empty() ? "velmap-serve" : program.c_str());
        return out;
    }
    for (const Row &row : rows) {
        const std::string host = "127.0.0.1:" + std::to_string(serve.port());
        auto flood = row.bigFiles
                         ? std::make_unique<Flood>(
                               serve.port(), std::vector<std::string>{row.owner},
                               "GET /images/map.png HTTP/1.1\r\nHost: " + host + "\r\n\r\n")
                         : std::make_unique<Flood>(
                               serve.port(), std::vector<std::string>{"127.0.0.2", "127.0.0.3"});
        std::this_thread::sleep_for(500ms);
        out.push_back(
            ownerAnswered(serve.port(), serve.token(), row.owner, row.delay, row.asks, row.count));
        flood.reset();
        // The server's slots empty before the next row.
        std::this_thread::sleep_for(4s);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    std::string before;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else {
            std::fprintf(stderr, "usage: admission_bench [--before PROGRAM]\n");
            return 2;
        }
    }
    const auto configHome =
        std::filesystem::temp_directory_path() / ("admission-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(configHome);
    const std::vector<int> old = before.empty() ? std::vector<int>() : measure(before, configHome);
    const std::vector<int> now = measure({}, configHome);
    std::filesystem::remove_all(configHome);
    std::printf(
        "| the owner's request, delay before it | answered before | now |\n|---|---|---|\n");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string was =
            i < old.size() ? std::to_string(old[i]) + " of " + std::to_string(rows[i].count) : "-";
        const std::string is =
            i < now.size() ? std::to_string(now[i]) + " of " + std::to_string(rows[i].count) : "-";
        std::printf("| %s | %s | %s |\n", rows[i].name, was.c_str(), is.c_str());
    }
    return now.size() == std::size(rows) ? 0 : 1;
}

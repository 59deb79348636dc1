#pragma once

#include "gamelink/MapItem.h"
#include "hunt/Route.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace webmap {

// The live clients' routes, kept on a thread of their own: a new plan's first descent and the
// mending after a collect take milliseconds each, for every client, and the server's refresh
// must not wait for them. Each client's route improves further on its planner's thread, as the
// desktop's does.
//
// Every refresh hands the game's list over; the worker takes the newest one when it is free and
// tells each client its fields when they differ from what it told that client last:
//   "route": [["tag", 3], ["oyster", 12], ..]   the stops in order, from CJ
//   "next": {"kind": "tag", "number": 3, "title": "tag #3 at (..)", "distance": 240.51,
//            "text": "route: 2 to find, 1.2 km; next tag #3 at (..), 240 m away"}
//           {"text": "nothing left to find."} when nothing is left of its kinds,
//           null while the game is not found or CJ not read (the route is then []).
class RouteWorker
{
public:
    // Called on the worker's thread with the client's new "route" and "next".
    using Tell = std::function<void(nlohmann::json fields)>;

    class Client
    {
    public:
        Client(int kinds, Tell tell);

    private:
        friend class RouteWorker;
        int m_kinds;
        Tell m_tell;
        hunt::Route m_route;
        std::string m_told;
    };

    RouteWorker();
    ~RouteWorker();
    RouteWorker(const RouteWorker &) = delete;
    RouteWorker &operator=(const RouteWorker &) = delete;

    // A route through the kinds (their bits), for as long as the client holds it.
    std::shared_ptr<Client> add(int kinds, Tell tell);
    // Whether any client holds a route: otherwise the refresh need not copy the list.
    bool wanted();
    // One refresh: usable when the game is found and CJ read; items the link's list, CJ first.
    void update(bool usable, const std::vector<gamelink::MapItem> &items);

    // The fields before the first answer, and while the game is away.
    static nlohmann::json unknown();

private:
    struct Look
    {
        bool usable = false;
        std::vector<gamelink::MapItem> items;
    };

    void run();
    static nlohmann::json fields(Client &client, const Look &look);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::weak_ptr<Client>> m_clients;
    std::optional<Look> m_waiting;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace webmap

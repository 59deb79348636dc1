#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"
#include "hunt/Route.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace webmap {

// The live clients' routes, kept on a thread of their own so that the server's refresh never
// waits for them. There is one plan per kind set, not per client: the pages that show the same
// kinds share it, and a page that comes again, or a new one, gets the plan its kinds already
// have. A plan stays a while after its last client has gone, so that a page that reconnects
// costs nothing.
//
// A plan is made at once by the solver's first descent (milliseconds); then it is improved once,
// for at most a second, on one of a few improvers, the plans beyond them waiting their turn.
// It is improved again only when items come back to it (a save loaded). So no pattern of
// connecting, reconnecting or switching kinds keeps the machine's cores from the game.
//
// Every refresh hands the game's list over; the worker takes the newest one when it is free and
// tells each plan's clients when its order or its next stop differ from what it told last:
//   "route": [["tag", 3], ["oyster", 12], ..]   the stops in order, from CJ
//   "next": {"kind": "tag", "number": 3, "title": "tag #3 at (..)", "distance": 240.51,
//            "text": "route: 2 to find, 1.2 km; next tag #3 at (..), 240 m away"}
//           {"text": "nothing left to find."} when nothing is left of its kinds,
//           null while the game is not found or CJ not read (the route is then []).
// Each new order also comes as an edit of the one before (see edit()).
class RouteWorker
{
public:
    using Stop = std::pair<gamelink::ItemKind, int>; // (kind, number)

    // What a plan tells its clients; shared by them and never changed once told.
    struct Told
    {
        // Moves on by one with each new order of this plan; the order's parts are shared by the
        // Told that differ only in the next stop's distance.
        std::uint64_t order = 0;
        std::shared_ptr<const std::vector<Stop>> stops;
        std::shared_ptr<const nlohmann::json> route;
        // How the order before this one becomes this one; null when the whole list is shorter.
        std::shared_ptr<const nlohmann::json> edit;
        nlohmann::json next;
    };

    // Called on the worker's thread with what the client's plan tells now.
    using Tell = std::function<void(std::shared_ptr<const Told>)>;

    class Plan;

    class Client
    {
    public:
        Client(std::shared_ptr<Plan> plan, Tell tell);

    private:
        friend class RouteWorker;
        std::shared_ptr<Plan> m_plan;
        Tell m_tell;
    };

    // How long a plan without clients is kept, and how many plans are improved at once.
    static constexpr std::chrono::seconds keepTime{60};
    static constexpr int improvers = 2;
    // An improvement's time: a second for every collectible of the game (about 320), less for
    // fewer.
    static constexpr std::chrono::milliseconds improveBudget{1000};
    static constexpr std::chrono::milliseconds budgetPerStop{3};
    static constexpr std::chrono::milliseconds minimumBudget{100};
    // The improvers' account: at most this much time at once, and over time this share of one
    // core, however many plans wait.
    static constexpr std::chrono::milliseconds burstTime{1200};
    static constexpr double creditShare = 0.02;
    static std::chrono::milliseconds budgetFor(std::size_t stops);

    RouteWorker();
    ~RouteWorker();
    RouteWorker(const RouteWorker &) = delete;
    RouteWorker &operator=(const RouteWorker &) = delete;

    // The plan of the kinds (their bits), for as long as the client holds it.
    std::shared_ptr<Client> add(gamelink::KindSet kinds, Tell tell);
    // What the client's plan told last; null before its first look. A plan the kinds already
    // had is there at once for a new client.
    std::shared_ptr<const Told> told(const Client &client);
    // Whether any client holds a route: otherwise the refresh need not copy the list.
    bool wanted();
    // One refresh: usable when the game is found and CJ read; items the link's list, CJ first.
    void update(bool usable, const std::vector<gamelink::MapItem> &items);

    // The edit that makes the order to out of from, in the form of "routeEdit":
    //   {"moves": [[from, to], ..], "size": n}    each stop taken out at index from and put in at
    //                                             index to, one after the other
    //   {"at": i, "cut": n, "put": [["tag", 3], ..], "size": n}   the changed span replaced
    // whichever is shorter as text; null when the whole list would be no longer than either.
    // "size" is the length of the new order, so that a client sees a fault at once.
    static nlohmann::json edit(const std::vector<Stop> &from, const std::vector<Stop> &to);
    static nlohmann::json stopsJson(std::vector<Stop>::const_iterator begin,
                                    std::vector<Stop>::const_iterator end);

private:
    struct Look
    {
        bool usable = false;
        std::vector<gamelink::MapItem> items;
    };

    void run();
    void improve();
    // Called with the mutex held.
    void forgetUnused();
    void queueImprovement(const std::shared_ptr<Plan> &plan);
    std::shared_ptr<const Told> look(const std::shared_ptr<Plan> &plan, const Look &look);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_improve;
    std::map<std::uint32_t, std::shared_ptr<Plan>> m_plans;
    std::shared_ptr<const Look> m_waiting;
    std::shared_ptr<const Look> m_latest;
    std::deque<std::weak_ptr<Plan>> m_queue;
    double m_credit = std::chrono::duration<double>(burstTime).count(); // seconds
    std::chrono::steady_clock::time_point m_credited = std::chrono::steady_clock::now();
    bool m_quit = false;
    std::thread m_thread;
    std::vector<std::thread> m_improvers;
};

} // namespace webmap

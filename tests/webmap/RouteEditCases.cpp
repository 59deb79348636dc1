// A hundred new orders of a route as the server's edits tell them, for the page's test: each
// step changes the order as the route does (a collect, a reversed span, stops moved, a rejoin,
// items back from a save, a new plan, the game away) and prints the edit beside the order it
// must give. Usage: route_edit_cases [SEED]
#include "webmap/RouteWorker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

int main(int argc, char **argv)
{
    using Stop = webmap::RouteWorker::Stop;
    // The seed comes from the first argument and defaults to 31. atoi of text that is not a number
    // gives 0, which is still a valid seed.
    std::mt19937 random(argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 31u);
    // Gives a value from 0 to n-1, and 0 for n of 0, so an empty order never divides by zero.
    auto below = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    int fresh = 0;
    auto newStop = [&] {
        const int number = fresh++;
        // Kinds cycle through 1 to 5, and numbers are never reused within one run, so every stop
        // is distinct.
        return Stop{static_cast<gamelink::ItemKind>(1 + number % 5), number};
    };
    std::vector<Stop> order;
    for (int i = 0; i < 320; ++i)
        order.push_back(newStop());
    nlohmann::json steps = nlohmann::json::array();
    const nlohmann::json start = webmap::RouteWorker::stopsJson(order.begin(), order.end());
    for (int step = 0; step < 100; ++step) {
        std::vector<Stop> next = order;
        const char *what = "";
        // While the order is empty, only case 0 can be drawn. It refills 40 stops, so every other
        // case works on a non-empty order, and the default case's erase of the first stop has one
        // to remove.
        switch (below(order.empty() ? 1 : 8)) {
        case 0: // restocked after the game was away
            what = "new plan";
            if (next.empty())
                for (int i = 0; i < 40; ++i)
                    next.push_back(newStop());
            std::shuffle(next.begin(), next.end(), random);
            break;
        case 1:
            what = "collect";
            // Two draws in three remove the first stop, as the route's next collect would; the
            // third removes a random one.
            next.erase(next.begin() + std::ptrdiff_t(random() % 3 ? 0 : below(next.size())));
            break;
        case 2: {
            what = "2-opt";
            const std::size_t at = below(next.size());
            // Reverses a span of 2 to 21 stops starting at at, cut short at the end of the order.
            const std::size_t end = std::min(next.size(), at + 2 + below(20));
            std::reverse(next.begin() + std::ptrdiff_t(at), next.begin() + std::ptrdiff_t(end));
            break;
        }
        case 3:
        case 4: {
            what = "or-opt";
            const std::size_t at = below(next.size());
            // Moves 1 to 3 stops, fewer near the end, to any position in the shortened order,
            // including its end.
            const std::size_t length = std::min(next.size() - at, 1 + below(3));
            std::vector<Stop> segment(next.begin() + std::ptrdiff_t(at),
                                      next.begin() + std::ptrdiff_t(at + length));
            next.erase(next.begin() + std::ptrdiff_t(at),
                       next.begin() + std::ptrdiff_t(at + length));
            next.insert(next.begin() + std::ptrdiff_t(below(next.size() + 1)), segment.begin(),
                        segment.end());
            break;
        }
        case 5: {
            what = "rejoin";
            const std::size_t to = below(next.size());
            // Moves the stop at to to the front and keeps the rest in their order. With to of 3, a
            // b c d e becomes d a b c e.
            std::rotate(next.begin(), next.begin() + std::ptrdiff_t(to),
                        next.begin() + std::ptrdiff_t(to + 1));
            break;
        }
        case 6:
            what = "save";
            for (std::size_t i = 1 + below(5); i > 0; --i)
                next.insert(next.begin() + std::ptrdiff_t(below(next.size() + 1)), newStop());
            break;
        default:
            // Only a draw of 7 lands here: odd steps clear the order, and even steps drop its
            // first stop.
            what = step % 2 ? "game away" : "collect";
            if (step % 2)
                next.clear();
            else
                next.erase(next.begin());
            break;
        }
        // The edit is computed from the order before the step to the one after it, so a reader
        // that applies it to the previous route should get route.
        steps.push_back({{"what", what},
                         {"edit", webmap::RouteWorker::edit(order, next)},
                         {"route", webmap::RouteWorker::stopsJson(next.begin(), next.end())}});
        order = std::move(next);
    }
    std::puts(nlohmann::json{{"start", start}, {"steps", steps}}.dump().c_str());
    return 0;
}

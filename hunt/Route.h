#pragma once

#include "gamelink/Geometry.h"
#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hunt {

class RoutePlanner;

// An open path from where CJ stands through every collectible still listed of the kinds shown,
// each once, in straight lines; locked ones (in a city the story has not opened) are left out
// and only counted. It stays stable while he hunts: an item collected leaves the order without
// it, mended only around the gap. When CJ strays more than replanDistance from his next leg, he
// is put back into the order the route has, where rejoining it costs least, with local moves
// around the join: a few milliseconds on the caller's thread, and no new plan.
//
// A whole plan is made only when the kinds change, when items appear that the plan does not
// hold (a save loaded, locked ones opened by the story), and after clear. It is at once the
// first descent of the solver (milliseconds); with background on, the planner's thread then
// improves it, once, for at most the budget, and update takes the result when it is shorter.
class Route
{
public:
    static constexpr double replanDistance = 200.0; // world units

    struct Options
    {
        bool background = true;
        // The time a whole plan may take; without background, update spends it itself.
        std::chrono::milliseconds budget{1000};
        // A stray starts a whole plan, as before rejoining was known: only for comparisons.
        bool replanStrays = false;
        // What a rejoin's kicks may take on the caller's thread after its local moves: enough
        // for the order to stay within a few percent of a whole plan after many strays.
        std::chrono::microseconds rejoinBudget{2000};
    };

    struct Stop
    {
        gamelink::MapItem item;
        gamelink::WorldPoint at;
    };

    explicit Route(Options options);
    Route();
    ~Route();
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    // Forgets the plan: the next update makes a new one.
    void clear();
    // One refresh: items is the link's list with the player first, shown the kinds the hunter
    // looks for. True when the stops or their order changed.
    bool update(const std::vector<gamelink::MapItem> &items, gamelink::KindSet shown);

    const std::vector<Stop> &stops() const { return m_stops; }
    // The stop CJ is heading for; what the cue and the titles follow.
    std::optional<Stop> next() const;
    // CJ's place at the last update, where the route starts.
    const gamelink::WorldPoint &start() const { return m_start; }
    // From CJ through every stop, in world units.
    double length() const;
    double nextDistance() const;
    // Whole plans made so far; a collect mends the plan and makes none, nor does a stray.
    int fullPlans() const { return m_fullPlans; }
    // Strays so far that put CJ back into the order rather than planning anew.
    int rejoins() const { return m_rejoins; }
    // Collectibles of the kinds shown at the last update that the route leaves out as locked.
    int lockedLeft() const { return m_lockedLeft; }
    // Until the planner's thread has answered (tests and benchmarks).
    void waitForPlanner();

private:
    void plan(const std::vector<gamelink::MapItem> &candidates);
    void takeAnswer();
    // The stops kept, in their order, mended around those gone.
    void mend(const std::vector<bool> &keep);
    // CJ, away from his leg, put back into stops at the cheapest place.
    std::vector<Stop> rejoined(const std::vector<Stop> &stops) const;
    void setOrder(const std::vector<Stop> &stops, const std::vector<int> &order);

    Options m_options;
    std::unique_ptr<RoutePlanner> m_planner;
    std::vector<Stop> m_stops;
    // The stops of the job on the planner's thread, in the order of its points 1 on.
    std::vector<Stop> m_jobStops;
    std::uint64_t m_job = 0;
    gamelink::WorldPoint m_start;
    gamelink::WorldPoint m_legStart;
    gamelink::KindSet m_kinds;
    bool m_planned = false;
    int m_fullPlans = 0;
    int m_rejoins = 0;
    // m_rejoins when the planner's job was given: its answer starts where CJ then stood.
    int m_jobRejoins = 0;
    int m_lockedLeft = 0;
};

} // namespace hunt

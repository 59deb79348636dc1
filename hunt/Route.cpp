/*
 * Keeps the ordered stops from CJ's place across refreshes. update filters the list into
 * candidates and then either plans anew or keeps the current order: it takes any background
 * answer, mends around collected items, and rejoins CJ when he strays. The solver always works on
 * an open path over a CostMatrix in which point 0 is CJ and point i is stop i - 1; setOrder and
 * the loops like it map its orders back to stops. With a planner, plan produces a first descent at
 * once and passes the rest to the RoutePlanner thread under a job number. takeAnswer adopts the
 * result only when it is shorter than the current order.
 */
#include "hunt/Route.h"

#include "gamelink/ItemKind.h"
#include "hunt/CostMatrix.h"
#include "hunt/Nearest.h"
#include "hunt/RoutePlanner.h"
#include "hunt/TourSolver.h"

#include <algorithm>
#include <set>
#include <utility>

namespace hunt {

using gamelink::WorldPoint;

namespace {

using Key = std::pair<gamelink::ItemKind, std::int32_t>;

Key keyOf(const gamelink::MapItem &item)
{
    return {item.kind, item.number};
}

// Point 0 is CJ, point i the stop i - 1.
CostMatrix costsFrom(const WorldPoint &start, const std::vector<Route::Stop> &stops)
{
    CostMatrix costs(stops.size() + 1);
    auto place = [&](std::size_t i) { return i == 0 ? start : stops[i - 1].at; };
    for (std::size_t i = 0; i < costs.size(); ++i) {
        for (std::size_t j = i + 1; j < costs.size(); ++j)
            costs.set(i, j, place(i).distanceTo(place(j)));
    }
    return costs;
}

// Sums straight legs: from a start at (0,0,0) through stops at (3,4,0) and (3,4,12) it gives 5 +
// 12 = 17.
double lengthFrom(const WorldPoint &start, const std::vector<Route::Stop> &stops)
{
    double length = 0.0;
    const WorldPoint *from = &start;
    for (const Route::Stop &stop : stops) {
        length += from->distanceTo(stop.at);
        from = &stop.at;
    }
    return length;
}

} // namespace

Route::Route(Options options) : m_options(options)
{
    // Without a planner, plan spends the whole budget on the caller's thread.
    if (m_options.background)
        m_planner = std::make_unique<RoutePlanner>();
}

Route::Route() : Route(Options{}) {}

Route::~Route() = default;

void Route::clear()
{
    // Cancelling keeps an answer to the old job from replacing the plan that the next update
    // makes.
    if (m_planner)
        m_planner->cancel();
    m_stops.clear();
    m_jobStops.clear();
    m_planned = false;
}

std::optional<Route::Stop> Route::next() const
{
    if (m_stops.empty())
        return std::nullopt;
    return m_stops.front();
}

double Route::length() const
{
    return lengthFrom(m_start, m_stops);
}

double Route::nextDistance() const
{
    return m_stops.empty() ? 0.0 : m_start.distanceTo(m_stops.front().at);
}

void Route::waitForPlanner()
{
    if (m_planner)
        m_planner->wait();
}

bool Route::update(const std::vector<gamelink::MapItem> &items, gamelink::KindSet shown)
{
    if (items.empty())
        return false;
    // The start is refreshed before anything else, so planning, mending and the stray test all
    // measure from where CJ stands now.
    m_start = WorldPoint::of(items.front());
    const gamelink::KindSet kinds = shown & gamelink::KindSet::collectibles();
    std::vector<gamelink::MapItem> candidates;
    candidates.reserve(items.size());
    // Recounted on every update, including the ones that plan anew.
    m_lockedLeft = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (Nearest::isCandidate(items[i], kinds))
            candidates.push_back(items[i]);
        else if (items[i].locked && Nearest::isShown(items[i], kinds))
            ++m_lockedLeft;
    }
    // The first update, or a change of kinds, plans anew and reports a change even if the order
    // comes out the same.
    if (!m_planned || kinds != m_kinds) {
        m_kinds = kinds;
        plan(candidates);
        return true;
    }
    const std::vector<Stop> before = m_stops;
    // Any background answer is adopted first, so the key checks below see the order actually in
    // use.
    takeAnswer();

    // Sorted lists, not sets: this runs at every look, with hundreds of stops.
    std::vector<Key> listed;
    listed.reserve(candidates.size());
    for (const gamelink::MapItem &item : candidates)
        listed.push_back(keyOf(item));
    std::sort(listed.begin(), listed.end());
    std::vector<Key> planned;
    planned.reserve(m_stops.size());
    for (const Stop &stop : m_stops)
        planned.push_back(keyOf(stop.item));
    std::sort(planned.begin(), planned.end());
    // Items the plan never held: the game has loaded another state.
    if (std::any_of(listed.begin(), listed.end(), [&](const Key &k) {
            return !std::binary_search(planned.begin(), planned.end(), k);
        })) {
        plan(candidates);
        return true;
    }
    std::vector<bool> keep(m_stops.size());
    for (std::size_t i = 0; i < m_stops.size(); ++i)
        keep[i] = std::binary_search(listed.begin(), listed.end(), keyOf(m_stops[i].item));
    if (std::find(keep.begin(), keep.end(), false) != keep.end()) {
        // The next stop collected: its leg is done, the next one starts where CJ stands.
        if (!keep.front())
            m_legStart = m_start;
        mend(keep);
    }
    // A stray is CJ more than 200 units away from the straight leg between the leg's start and the
    // next stop.
    if (!m_stops.empty() &&
        m_start.distanceToSegment(m_legStart, m_stops.front().at) > replanDistance) {
        if (m_options.replanStrays) {
            plan(candidates);
            return true;
        }
        ++m_rejoins;
        // The leg restarts at CJ, so the same stray is not counted again at the next look.
        m_legStart = m_start;
        m_stops = rejoined(m_stops);
    }
    auto sameItems = [](const Stop &a, const Stop &b) { return keyOf(a.item) == keyOf(b.item); };
    // Only the items and their order are compared; a change in length alone also returns true.
    return !std::equal(before.begin(), before.end(), m_stops.begin(), m_stops.end(), sameItems);
}

void Route::plan(const std::vector<gamelink::MapItem> &candidates)
{
    m_planned = true;
    ++m_fullPlans;
    m_legStart = m_start;
    std::vector<Stop> stops;
    stops.reserve(candidates.size());
    for (const gamelink::MapItem &item : candidates)
        stops.push_back({item, WorldPoint::of(item)});
    // Point 0 is CJ and point i is stops[i - 1]; the costs are moved to the planner afterwards, so
    // they are built once.
    CostMatrix costs = costsFrom(m_start, stops);
    TourSolver::Limits limits;
    if (m_planner) {
        // The first descent alone, here; the rest on the planner's thread.
        limits.budget = {};
        const std::vector<int> first = TourSolver::openPath(costs, limits);
        setOrder(stops, first);
        // The job's stops are kept in this order because the answer's point numbers refer to them,
        // while m_stops keeps shrinking as items are collected.
        m_jobStops = std::move(stops);
        m_jobRejoins = m_rejoins;
        limits.budget = m_options.budget;
        // The job number rises with each plan, so take refuses an answer to any earlier job.
        m_planner->plan(++m_job, std::move(costs), first, limits);
    } else {
        limits.budget = m_options.budget;
        setOrder(stops, TourSolver::openPath(costs, limits));
    }
}

void Route::takeAnswer()
{
    if (!m_planner)
        return;
    const std::optional<std::vector<int>> answer = m_planner->take(m_job);
    if (!answer)
        return;
    std::set<Key> current;
    for (const Stop &stop : m_stops)
        current.insert(keyOf(stop.item));
    // The answer's order, less what was collected while it was being worked out.
    std::vector<Stop> ordered;
    std::vector<bool> keep;
    // Starts at 1 to skip point 0, CJ; answer index k maps to m_jobStops[k - 1].
    for (std::size_t i = 1; i < answer->size(); ++i) {
        const Stop &stop = m_jobStops[std::size_t((*answer)[i] - 1)];
        ordered.push_back(stop);
        keep.push_back(current.count(keyOf(stop.item)) != 0);
    }
    m_jobStops.clear();
    const std::vector<Stop> mine = std::exchange(m_stops, std::move(ordered));
    if (std::find(keep.begin(), keep.end(), false) != keep.end())
        mend(keep);
    // Planned from where CJ stood before a stray: joined where he is now, as the route was.
    if (m_rejoins != m_jobRejoins && !m_stops.empty())
        m_stops = rejoined(m_stops);
    // The answer is measured from CJ's current place; on a tie or a longer result the order in use
    // before it is restored.
    if (length() >= lengthFrom(m_start, mine))
        m_stops = mine;
}

void Route::mend(const std::vector<bool> &keep)
{
    // Gap neighbours are numbered as the solver sees them: point 0 is CJ and point k is kept[k -
    // 1]. Stops A B C D with keep 1 0 0 1 give kept A D and around {1, 2}; if A had gone, the
    // first entry would be 0. A trailing gap adds only the point before it.
    std::vector<Stop> kept;
    // Around each gap: the stops on either side of it, point 0 when the gap was first.
    std::vector<int> around;
    bool gap = false;
    for (std::size_t i = 0; i < m_stops.size(); ++i) {
        if (!keep[i]) {
            if (!gap)
                around.push_back(int(kept.size())); // the stop before the gap, or CJ
            gap = true;
            continue;
        }
        kept.push_back(m_stops[i]);
        if (gap)
            around.push_back(int(kept.size()));
        gap = false;
    }
    // The identity order keeps the current sequence; improvePath moves only from the points in
    // around, turning round at most a few stops at once.
    std::vector<int> order(kept.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const CostMatrix costs = costsFrom(m_start, kept);
    setOrder(kept, TourSolver::improvePath(costs, order, around));
}

std::vector<Route::Stop> Route::rejoined(const std::vector<Stop> &stops) const
{
    // The current stops in their order, CJ first, are the start the rejoin cuts into.
    std::vector<int> order(stops.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    TourSolver::Limits limits;
    limits.budget = m_options.rejoinBudget;
    // Kicking stops after 100 kicks in a row without a gain, or when the rejoin budget runs out,
    // whichever comes first.
    limits.stallKicks = 100;
    const std::vector<int> joined =
        TourSolver::rejoinPath(costsFrom(m_start, stops), order, limits);
    std::vector<Stop> ordered;
    ordered.reserve(stops.size());
    for (std::size_t i = 1; i < joined.size(); ++i)
        ordered.push_back(stops[std::size_t(joined[i] - 1)]);
    return ordered;
}

void Route::setOrder(const std::vector<Stop> &stops, const std::vector<int> &order)
{
    std::vector<Stop> ordered;
    ordered.reserve(stops.size());
    // order[0] is CJ and is skipped; order must hold every stop exactly once as point i + 1.
    for (std::size_t i = 1; i < order.size(); ++i)
        ordered.push_back(stops[std::size_t(order[i] - 1)]);
    m_stops = std::move(ordered);
}

} // namespace hunt

#include "hunt/TourSolver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <limits>
#include <numeric>
#include <random>

namespace hunt {

namespace {

std::chrono::nanoseconds now(const TourSolver::Limits &limits)
{
    if (limits.clock)
        return limits.clock();
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Gains below this are rounding, not progress: without it two equal tours could swap forever.
constexpr double minGain = 1e-7;
constexpr std::size_t neighbourCount = 10;
// Breadth of the Lin-Kernighan search per level; deeper levels take the best candidate only.
constexpr int breadth[] = {5, 3};
constexpr int lkDepth = 6;
// The longest segment a kick moves: kicks stay local, so that the moves after them can mend
// what they broke without undoing them.
constexpr int kickSegment = 30;
// A mend turns round at most this many stops of the route at once.
constexpr int mendReversal = 8;
// A rejoin enters the route at one of this many stops nearest to CJ, and polishes this many of
// the cheapest joins, each this many stops away from the others where it enters and leaves.
constexpr std::size_t rejoinEntries = 8;
constexpr std::size_t rejoinTries = 3;
constexpr std::size_t rejoinSpacing = 10;

// The tour as an array and each point's place in it; flips reverse the shorter side.
class Search
{
public:
    Search(const CostMatrix &cost, bool open) : m_cost(cost), m_real(int(cost.size()))
    {
        m_n = m_real + (open ? 1 : 0);
        m_dummy = open ? m_real : -1;
        if (open) {
            double longest = 0.0;
            for (std::size_t i = 0; i < cost.size(); ++i) {
                for (std::size_t j = 0; j < cost.size(); ++j)
                    longest = std::max(longest, cost(i, j));
            }
            // More than any path can save by leaving point 0 without its free edge.
            m_far = (longest + 1.0) * double(m_n + 1);
        }
        m_tour.resize(std::size_t(m_n));
        m_pos.resize(std::size_t(m_n));
        m_queued.assign(std::size_t(m_n), false);
        buildNeighbours();
    }

    double cost(int a, int b) const
    {
        if (a == m_dummy)
            return b == 0 ? 0.0 : m_far;
        if (b == m_dummy)
            return a == 0 ? 0.0 : m_far;
        return m_cost(std::size_t(a), std::size_t(b));
    }

    // order holds the real points; an open search closes it through its extra point.
    void setOrder(const std::vector<int> &order)
    {
        std::copy(order.begin(), order.end(), m_tour.begin());
        if (m_dummy >= 0)
            m_tour[std::size_t(m_real)] = m_dummy;
        for (int i = 0; i < m_n; ++i)
            m_pos[std::size_t(m_tour[std::size_t(i)])] = i;
        m_length = 0.0;
        for (int i = 0; i < m_n; ++i)
            m_length += cost(at(i), at(i + 1));
    }

    std::vector<int> nearestNeighbourOrder() const
    {
        std::vector<int> order{0};
        std::vector<bool> used(std::size_t(m_real), false);
        used[0] = true;
        for (int k = 1; k < m_real; ++k) {
            const int from = order.back();
            int best = -1;
            for (int j = 0; j < m_real; ++j) {
                if (!used[std::size_t(j)] && (best < 0 || cost(from, j) < cost(from, best)))
                    best = j;
            }
            used[std::size_t(best)] = true;
            order.push_back(best);
        }
        return order;
    }

    // The real points from point 0 on, in the direction that puts the extra point last.
    std::vector<int> order() const
    {
        std::vector<int> result;
        result.reserve(std::size_t(m_real));
        const int start = m_pos[0];
        const bool backwards = m_dummy >= 0 && succ(0) == m_dummy;
        for (int k = 0; k < m_n; ++k) {
            const int node = at(backwards ? start - k : start + k);
            if (node != m_dummy)
                result.push_back(node);
        }
        return result;
    }

    void queue(int node)
    {
        if (!m_queued[std::size_t(node)]) {
            m_queued[std::size_t(node)] = true;
            m_queue.push_back(node);
        }
    }
    void queueAll()
    {
        for (int i = 0; i < m_n; ++i)
            queue(m_tour[std::size_t(i)]);
    }

    // Mending: 2-opt moves may turn round at most this many points of the path, so that the
    // order a user follows is not reversed over a long stretch. 0: no bound.
    void setMaxReversal(int points) { m_maxReversal = points; }

    // Moves until no queued point finds one; with deep off, single 2-opt moves only.
    void localSearch(bool deep)
    {
        while (!m_queue.empty()) {
            const int node = m_queue.front();
            m_queue.pop_front();
            m_queued[std::size_t(node)] = false;
            if (orOpt(node) || lkFrom(node, deep ? lkDepth : 1))
                queue(node);
        }
    }

    // Kicks with local search after each, kept when not longer, until a limit is reached.
    void iterate(const TourSolver::Limits &limits, std::chrono::nanoseconds end,
                 TourSolver::Stats *stats)
    {
        if (m_n < 5)
            return;
        const int stallLimit = limits.stallKicks > 0 ? limits.stallKicks : 200 + 40 * m_real;
        std::mt19937 random(limits.seed);
        std::vector<int> bestTour = m_tour;
        double bestLength = m_length;
        int stall = 0;
        while (stall < stallLimit && now(limits) < end &&
               !(limits.cancel && limits.cancel->load(std::memory_order_relaxed))) {
            kick(random);
            localSearch(true);
            if (stats)
                ++stats->kicks;
            if (m_length < bestLength - minGain) {
                stall = 0;
                if (stats)
                    ++stats->improvements;
            } else {
                ++stall;
            }
            if (m_length <= bestLength + minGain) {
                bestLength = m_length;
                bestTour = m_tour;
            } else {
                m_tour = bestTour;
                for (int i = 0; i < m_n; ++i)
                    m_pos[std::size_t(m_tour[std::size_t(i)])] = i;
                m_length = bestLength;
            }
        }
    }

private:
    // The points a 2-opt move of (a, b) and (c, d) turns round on the open path: the side of
    // the tour between b and c that does not hold the extra point.
    bool reversalAllowed(int a, int b, int c) const
    {
        if (m_maxReversal <= 0)
            return true;
        const bool forward = succ(a) == b;
        const int from = m_pos[std::size_t(forward ? b : c)];
        const int to = m_pos[std::size_t(forward ? c : b)];
        int span = to - from;
        if (span < 0)
            span += m_n;
        ++span;
        if (m_dummy >= 0) {
            int dummy = m_pos[std::size_t(m_dummy)] - from;
            if (dummy < 0)
                dummy += m_n;
            if (dummy < span)
                span = m_n - span;
        }
        return span <= m_maxReversal;
    }

    int at(int i) const { return m_tour[std::size_t(((i % m_n) + m_n) % m_n)]; }
    int succ(int node) const
    {
        const int p = m_pos[std::size_t(node)] + 1;
        return m_tour[std::size_t(p == m_n ? 0 : p)];
    }
    int pred(int node) const
    {
        const int p = m_pos[std::size_t(node)];
        return m_tour[std::size_t(p == 0 ? m_n - 1 : p - 1)];
    }

    void buildNeighbours()
    {
        const std::size_t k = std::min(neighbourCount, std::size_t(std::max(m_real - 1, 0)));
        m_neighbours.assign(std::size_t(m_n), {});
        std::vector<int> others;
        for (int a = 0; a < m_real; ++a) {
            others.clear();
            for (int b = 0; b < m_real; ++b) {
                if (b != a)
                    others.push_back(b);
            }
            std::partial_sort(others.begin(), others.begin() + std::ptrdiff_t(k), others.end(),
                              [&](int x, int y) { return cost(a, x) < cost(a, y); });
            m_neighbours[std::size_t(a)].assign(others.begin(), others.begin() + std::ptrdiff_t(k));
        }
        if (m_dummy >= 0)
            m_neighbours[std::size_t(m_dummy)] = {0};
    }

    // Reverses the path from place i forward to place j, or the rest of the tour, whichever is
    // shorter: the same cycle either way.
    void reverse(int i, int j)
    {
        int length = j - i;
        if (length < 0)
            length += m_n;
        ++length;
        if (2 * length > m_n) {
            const int from = j + 1 == m_n ? 0 : j + 1;
            j = i == 0 ? m_n - 1 : i - 1;
            i = from;
            length = m_n - length;
        }
        for (int k = 0; k < length / 2; ++k) {
            const int a = m_tour[std::size_t(i)];
            const int b = m_tour[std::size_t(j)];
            m_tour[std::size_t(i)] = b;
            m_pos[std::size_t(b)] = i;
            m_tour[std::size_t(j)] = a;
            m_pos[std::size_t(a)] = j;
            if (++i == m_n)
                i = 0;
            if (--j < 0)
                j = m_n - 1;
        }
    }

    // Replaces the tour edges (a, b) and (c, d), b following a as d follows c in the same
    // direction, by (a, c) and (b, d).
    void move2opt(int a, int b, int c, int d)
    {
        if (succ(a) == b)
            reverse(m_pos[std::size_t(b)], m_pos[std::size_t(c)]);
        else
            reverse(m_pos[std::size_t(c)], m_pos[std::size_t(b)]);
        m_length += cost(a, c) + cost(b, d) - cost(a, b) - cost(c, d);
    }

    // Moves the segment s1..s2 (forward) between x and its successor y, reversed or not.
    void moveSegment(int s1, int s2, int x, int y, bool reversed)
    {
        const int p = pred(s1);
        const int n = succ(s2);
        move2opt(p, s1, x, y);
        if (x != n)
            move2opt(p, x, n, s2);
        if (!reversed)
            move2opt(x, s2, s1, y);
        for (int node : {p, n, s1, s2, x, y})
            queue(node);
    }

    // The best move of a segment of one to three points that starts or ends at node.
    bool orOpt(int node)
    {
        if (m_n < 5)
            return false;
        double bestGain = minGain;
        int bestS1 = -1, bestS2 = -1, bestX = -1, bestY = -1;
        bool bestReversed = false;
        for (int length = 1; length <= 3; ++length) {
            for (int backwards = 0; backwards < (length == 1 ? 1 : 2); ++backwards) {
                int s1 = node, s2 = node;
                for (int k = 1; k < length; ++k) {
                    if (backwards)
                        s1 = pred(s1);
                    else
                        s2 = succ(s2);
                }
                const int p = pred(s1);
                const int n = succ(s2);
                const double removed = cost(p, s1) + cost(s2, n) - cost(p, n);
                if (removed <= minGain)
                    continue;
                auto inSegment = [&](int v) {
                    for (int w = s1;; w = succ(w)) {
                        if (w == v)
                            return true;
                        if (w == s2)
                            return false;
                    }
                };
                for (int end : {s1, s2}) {
                    for (int c : m_neighbours[std::size_t(end)]) {
                        if (cost(end, c) >= removed)
                            break;
                        if (inSegment(c))
                            continue;
                        for (int side = 0; side < 2; ++side) {
                            const int x = side == 0 ? c : pred(c);
                            const int y = side == 0 ? succ(c) : c;
                            if (x == p || y == p || inSegment(x) || inSegment(y))
                                continue;
                            const double base = cost(x, y);
                            const double plain = cost(x, s1) + cost(s2, y) - base;
                            const double flipped = cost(x, s2) + cost(s1, y) - base;
                            const bool rev = flipped < plain;
                            const double gain = removed - (rev ? flipped : plain);
                            if (gain > bestGain) {
                                bestGain = gain;
                                bestS1 = s1;
                                bestS2 = s2;
                                bestX = x;
                                bestY = y;
                                bestReversed = rev;
                            }
                        }
                    }
                }
            }
        }
        if (bestS1 < 0)
            return false;
        moveSegment(bestS1, bestS2, bestX, bestY, bestReversed);
        return true;
    }

    struct Flip
    {
        int a, b, c, d;
    };

    // Lin-Kernighan from t1, both of its tour edges: a chain of flips, each adding an edge to a
    // near neighbour, kept at the first one whose closed tour is shorter. Depth 1 is 2-opt.
    bool lkFrom(int t1, int depth)
    {
        for (int side = 0; side < 2; ++side) {
            const int t2 = side == 0 ? succ(t1) : pred(t1);
            m_flips.clear();
            if (lkStep(t1, t2, cost(t1, t2), 0, depth)) {
                for (const Flip &f : m_flips) {
                    for (int node : {f.a, f.b, f.c, f.d})
                        queue(node);
                }
                return true;
            }
        }
        return false;
    }

    bool lkStep(int t1, int t2, double gain, int level, int depth)
    {
        const bool forward = succ(t1) == t2;
        struct Candidate
        {
            int t3, t4;
            double value;
        };
        Candidate candidates[neighbourCount];
        int count = 0;
        for (int t3 : m_neighbours[std::size_t(t2)]) {
            const double g1 = gain - cost(t2, t3);
            if (g1 <= minGain)
                break;
            if (t3 == t1)
                continue;
            const int t4 = forward ? pred(t3) : succ(t3);
            if (t4 == t2)
                continue;
            candidates[count++] = {t3, t4, g1 + cost(t3, t4)};
        }
        // Best first; an insertion sort, as there are at most ten.
        for (int i = 1; i < count; ++i) {
            for (int j = i; j > 0 && candidates[j].value > candidates[j - 1].value; --j)
                std::swap(candidates[j], candidates[j - 1]);
        }
        // A closing edge that already gains ends the chain, without a flip tried in vain.
        for (int i = 0; i < count; ++i) {
            const auto [t3, t4, value] = candidates[i];
            if (value - cost(t4, t1) > minGain && reversalAllowed(t1, t2, t4)) {
                move2opt(t1, t2, t4, t3);
                m_flips.push_back({t1, t2, t4, t3});
                return true;
            }
        }
        if (level + 1 >= depth)
            return false;
        const int tries = std::min(count, level < 2 ? breadth[level] : 1);
        for (int i = 0; i < tries; ++i) {
            const auto [t3, t4, value] = candidates[i];
            move2opt(t1, t2, t4, t3);
            m_flips.push_back({t1, t2, t4, t3});
            if (lkStep(t1, t4, value, level + 1, depth))
                return true;
            m_flips.pop_back();
            move2opt(t1, t4, t2, t3);
        }
        return false;
    }

    // Swaps two neighbouring segments of at most kickSegment points: three edges change, in a
    // way that flips cannot undo one by one. An open search keeps point 0's free edge.
    void kick(std::mt19937 &random)
    {
        int base;
        if (m_dummy >= 0)
            base = succ(m_dummy) == 0 ? m_pos[0] : m_pos[std::size_t(m_dummy)];
        else
            base = int(random() % unsigned(m_n));
        // Offsets from base: the edge from offset n - 1 to offset 0 is never cut.
        auto pick = [&](int bound) { return int(random() % unsigned(bound)); };
        const int o1 = pick(m_n - 3);
        const int o2 = std::min(o1 + 1 + pick(kickSegment), m_n - 3);
        const int o3 = std::min(o2 + 1 + pick(kickSegment), m_n - 2);
        auto node = [&](int offset) { return at(base + offset); };
        const int aEnd = node(o1), bFirst = node(o1 + 1), bLast = node(o2);
        const int cFirst = node(o2 + 1), cLast = node(o3), dFirst = node(o3 + 1);
        m_length += cost(aEnd, cFirst) + cost(cLast, bFirst) + cost(bLast, dFirst) -
                    cost(aEnd, bFirst) - cost(bLast, cFirst) - cost(cLast, dFirst);
        m_buffer.clear();
        for (int o = o2 + 1; o <= o3; ++o)
            m_buffer.push_back(node(o));
        for (int o = o1 + 1; o <= o2; ++o)
            m_buffer.push_back(node(o));
        for (int k = 0; k < int(m_buffer.size()); ++k) {
            const int place = ((base + o1 + 1 + k) % m_n + m_n) % m_n;
            m_tour[std::size_t(place)] = m_buffer[std::size_t(k)];
            m_pos[std::size_t(m_buffer[std::size_t(k)])] = place;
        }
        for (int v : {aEnd, bFirst, bLast, cFirst, cLast, dFirst})
            queue(v);
    }

    const CostMatrix &m_cost;
    int m_real;
    int m_n = 0;
    int m_dummy = -1;
    int m_maxReversal = 0;
    double m_far = 0.0;
    double m_length = 0.0;
    std::vector<int> m_tour;
    std::vector<int> m_pos;
    std::vector<std::vector<int>> m_neighbours;
    std::deque<int> m_queue;
    std::vector<bool> m_queued;
    std::vector<Flip> m_flips;
    std::vector<int> m_buffer;
};

// Orders so short that every one of them is a local optimum already.
std::vector<int> trivialOrder(std::size_t n)
{
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::vector<int> solve(const CostMatrix &cost, bool open, const TourSolver::Limits &limits,
                       const std::vector<int> &start, TourSolver::Stats *stats)
{
    const std::size_t n = cost.size();
    if (n <= 3) {
        std::vector<int> order = trivialOrder(n);
        if (open && n == 3 && cost(0, 2) + cost(2, 1) < cost(0, 1) + cost(1, 2))
            std::swap(order[1], order[2]);
        return order;
    }
    // The budget counts from here: the first descent is part of the plan's time.
    const auto end = now(limits) + std::chrono::nanoseconds(limits.budget);
    Search search(cost, open);
    search.setOrder(start.size() == n && start[0] == 0 ? start : search.nearestNeighbourOrder());
    search.queueAll();
    search.localSearch(false);
    search.queueAll();
    search.localSearch(true);
    search.iterate(limits, end, stats);
    return search.order();
}

} // namespace

std::vector<int> TourSolver::closedTour(const CostMatrix &cost, const Limits &limits, Stats *stats)
{
    return solve(cost, false, limits, {}, stats);
}

std::vector<int> TourSolver::openPath(const CostMatrix &cost, const Limits &limits,
                                      const std::vector<int> &start, Stats *stats)
{
    return solve(cost, true, limits, start, stats);
}

std::vector<int> TourSolver::improvePath(const CostMatrix &cost, const std::vector<int> &order,
                                         const std::vector<int> &around)
{
    if (cost.size() <= 3)
        return solve(cost, true, {}, {}, nullptr);
    Search search(cost, true);
    search.setOrder(order);
    search.setMaxReversal(mendReversal);
    for (int node : around)
        search.queue(node);
    search.localSearch(false);
    return search.order();
}

std::vector<int> TourSolver::rejoinPath(const CostMatrix &cost, const std::vector<int> &order,
                                        const Limits &limits)
{
    if (cost.size() <= 3)
        return solve(cost, true, {}, {}, nullptr);
    const std::vector<int> rest(order.begin() + 1, order.end());
    const int m = int(rest.size());
    auto c = [&](int a, int b) { return cost(std::size_t(a), std::size_t(b)); };
    auto leg = [&](int i) { return c(rest[std::size_t(i)], rest[std::size_t(i + 1)]); };

    // A way in: point 0 enters the rest at one of the stops nearest to it and follows the
    // rest's order (either way) to some other stop; what is left on either side of that piece
    // then follows, in either order and either direction. The rest's own legs between pieces
    // are given up, the legs joining them paid.
    struct Piece
    {
        int first, last; // places in rest; last < first runs backwards
    };
    struct Join
    {
        double added = 0.0;
        std::array<Piece, 3> pieces{};
        int count = 0;
        int entry = 0, exit = 0;
    };
    std::vector<int> entries(rest.size());
    std::iota(entries.begin(), entries.end(), 0);
    const std::size_t entryCount = std::min(std::size_t(m), rejoinEntries);
    std::partial_sort(
        entries.begin(), entries.begin() + std::ptrdiff_t(entryCount), entries.end(),
        [&](int x, int y) { return c(0, rest[std::size_t(x)]) < c(0, rest[std::size_t(y)]); });
    entries.resize(entryCount);
    // Either end too: back to the old next stop, or the whole rest the other way round.
    for (const int end : {0, m - 1}) {
        if (std::find(entries.begin(), entries.end(), end) == entries.end())
            entries.push_back(end);
    }

    std::vector<Join> joins;
    joins.reserve(entries.size() * 2 * std::size_t(m));
    auto firstOf = [&](const Piece &p) { return rest[std::size_t(p.first)]; };
    auto lastOf = [&](const Piece &p) { return rest[std::size_t(p.last)]; };
    auto flipped = [](const Piece &p) { return Piece{p.last, p.first}; };
    for (const int e : entries) {
        for (const bool forward : {true, false}) {
            const int from = forward ? e : 0, to = forward ? m - 1 : e;
            for (int other = from; other <= to; ++other) {
                const Piece taken{e, other};
                const int low = std::min(e, other), high = std::max(e, other);
                double removed = 0.0;
                std::array<Piece, 2> left{};
                int leftCount = 0;
                if (low > 0) {
                    removed += leg(low - 1);
                    left[std::size_t(leftCount++)] = {0, low - 1};
                }
                if (high < m - 1) {
                    removed += leg(high);
                    left[std::size_t(leftCount++)] = {high + 1, m - 1};
                }
                const double enter = c(0, firstOf(taken)) - removed;
                // The best way on from this piece; the others never get tried.
                Join bestOn{enter, {taken}, 1, e, other};
                for (int firstLeft = 0; firstLeft < leftCount; ++firstLeft) {
                    for (int turns = 0; turns < (leftCount == 2 ? 4 : 2); ++turns) {
                        Piece x = left[std::size_t(firstLeft)];
                        if (turns & 1)
                            x = flipped(x);
                        Join join{enter + c(lastOf(taken), firstOf(x)), {taken, x}, 2, e, other};
                        if (leftCount == 2) {
                            Piece y = left[std::size_t(1 - firstLeft)];
                            if (turns & 2)
                                y = flipped(y);
                            join.added += c(lastOf(x), firstOf(y));
                            join.pieces[2] = y;
                            join.count = 3;
                        }
                        if (bestOn.count == 1 || join.added < bestOn.added)
                            bestOn = join;
                    }
                }
                joins.push_back(bestOn);
            }
        }
    }
    // The cheapest join is not always the best start for the moves after it: CJ far from the
    // old start may be better served by a rather different order. The cheapest few, at places
    // of their own, are each polished and the shortest kept.
    const auto cheaper = [](const Join &x, const Join &y) { return x.added < y.added; };
    const std::size_t sorted = std::min(joins.size(), rejoinTries * rejoinSpacing * 4);
    std::partial_sort(joins.begin(), joins.begin() + std::ptrdiff_t(sorted), joins.end(), cheaper);
    joins.resize(sorted);
    std::vector<Join> tried;
    for (const Join &join : joins) {
        if (tried.size() == rejoinTries)
            break;
        const bool near = std::any_of(tried.begin(), tried.end(), [&](const Join &t) {
            return std::abs(t.entry - join.entry) + std::abs(t.exit - join.exit) <
                   int(rejoinSpacing);
        });
        if (!near)
            tried.push_back(join);
    }
    Search search(cost, true);
    std::vector<int> best;
    double bestLength = 0.0;
    for (const Join &join : tried) {
        std::vector<int> joined{0};
        joined.reserve(order.size());
        for (int k = 0; k < join.count; ++k) {
            const Piece &piece = join.pieces[std::size_t(k)];
            const int step = piece.last >= piece.first ? 1 : -1;
            for (int i = piece.first;; i += step) {
                joined.push_back(rest[std::size_t(i)]);
                if (i == piece.last)
                    break;
            }
        }
        search.setOrder(joined);
        // Every point looks again, deeply: a start far from the old one changes which of them
        // is worth a move.
        search.queueAll();
        search.localSearch(true);
        const double length = cost.pathLength(search.order());
        if (best.empty() || length < bestLength - 1e-9) {
            best = search.order();
            bestLength = length;
        }
    }
    // A few kicks undo what the joins' long edges left behind.
    search.setOrder(best);
    search.iterate(limits, now(limits) + std::chrono::nanoseconds(limits.budget), nullptr);
    return search.order();
}

} // namespace hunt

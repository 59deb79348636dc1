// The solver against brute force on cases small enough to try every order: an open path from
// point 0 with a free end, and the closed tour the benchmark measures.

#include "hunt/TourSolver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>

namespace {

struct Point
{
    double x, y, z;
};

struct Case
{
    std::string name;
    std::vector<Point> points; // the first is the start
};

hunt::CostMatrix costsOf(const std::vector<Point> &points)
{
    hunt::CostMatrix costs(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const double dx = points[i].x - points[j].x, dy = points[i].y - points[j].y,
                         dz = points[i].z - points[j].z;
            costs.set(i, j, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    return costs;
}

// Every order of the points after the first.
double bruteForce(const hunt::CostMatrix &costs, bool closed)
{
    std::vector<int> order(costs.size());
    std::iota(order.begin(), order.end(), 0);
    double best = closed ? costs.closedLength(order) : costs.pathLength(order);
    while (std::next_permutation(order.begin() + 1, order.end()))
        best = std::min(best, closed ? costs.closedLength(order) : costs.pathLength(order));
    return best;
}

std::vector<Point> cloud(std::size_t n, unsigned seed, double zSpread)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(-3000.0, 3000.0);
    std::uniform_real_distribution<double> depth(-zSpread, zSpread);
    std::vector<Point> points;
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({across(random), across(random), depth(random)});
    return points;
}

std::vector<Case> cases()
{
    std::vector<Case> all = {
        {"no stops", {{5, 5, 0}}},
        {"one stop", {{0, 0, 0}, {100, 0, 0}}},
        {"two stops, the far one listed first", {{0, 0, 0}, {300, 0, 0}, {100, 0, 0}}},
        // Nearest neighbour goes to 1 first and pays for the way back across the start.
        {"nearest neighbour's trap",
         {{0, 0, 0}, {10, 0, 0}, {-20, 0, 0}, {40, 0, 0}, {-25, 0, 0}, {70, 0, 0}}},
        {"collinear, start inside",
         {{0, 0, 0},
          {-300, 0, 0},
          {100, 0, 0},
          {-100, 0, 0},
          {500, 0, 0},
          {200, 0, 0},
          {-50, 0, 0},
          {350, 0, 0},
          {-400, 0, 0}}},
        {"collinear on a diagonal, in three dimensions",
         {{0, 0, 0}, {30, 30, 30}, {-10, -10, -10}, {90, 90, 90}, {60, 60, 60}, {-40, -40, -40}}},
        {"duplicates, one on the start",
         {{0, 0, 0},
          {0, 0, 0},
          {100, 50, 0},
          {100, 50, 0},
          {100, 50, 0},
          {-80, 20, 0},
          {-80, 20, 0},
          {40, -90, 0}}},
        {"all in one place", {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
        // Straight above: only the depth sets the order.
        {"a column under water",
         {{0, 0, 0}, {0, 0, -40}, {0, 0, -10}, {1, 0, -25}, {0, 1, -5}, {0, 0, -30}}},
    };
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const std::size_t n = 4 + seed % 6; // 4 to 9 points
        all.push_back({"cloud " + std::to_string(seed) + " of " + std::to_string(n),
                       cloud(n, seed, seed % 2 ? 0.0 : 400.0)});
    }
    return all;
}

bool visitsEachOnce(const std::vector<int> &order, std::size_t n)
{
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    return sorted == expected;
}

class TourSolverTest : public testing::TestWithParam<Case>
{
};

TEST_P(TourSolverTest, OpenPathIsOptimalFromTheStart)
{
    const hunt::CostMatrix costs = costsOf(GetParam().points);
    const std::vector<int> order = hunt::TourSolver::openPath(costs, {});
    ASSERT_TRUE(visitsEachOnce(order, costs.size()));
    EXPECT_EQ(order.front(), 0);
    EXPECT_NEAR(costs.pathLength(order), bruteForce(costs, false), 1e-6);
}

TEST_P(TourSolverTest, ClosedTourIsOptimal)
{
    const hunt::CostMatrix costs = costsOf(GetParam().points);
    const std::vector<int> order = hunt::TourSolver::closedTour(costs, {});
    ASSERT_TRUE(visitsEachOnce(order, costs.size()));
    EXPECT_NEAR(costs.closedLength(order), bruteForce(costs, true), 1e-6);
}

// Mending keeps what is far from the points named and never lengthens the path.
TEST_P(TourSolverTest, ImprovePathNeverLengthens)
{
    const hunt::CostMatrix costs = costsOf(GetParam().points);
    std::vector<int> order(costs.size());
    std::iota(order.begin(), order.end(), 0);
    const std::vector<int> improved = hunt::TourSolver::improvePath(costs, order, {0});
    ASSERT_TRUE(visitsEachOnce(improved, costs.size()));
    EXPECT_EQ(improved.front(), 0);
    EXPECT_LE(costs.pathLength(improved), costs.pathLength(order) + 1e-9);
}

// CJ away from the start of the best path: joined back into it, the path is still the best one
// from where he is now, whichever way in that takes (either end, or a cut and a turn).
TEST_P(TourSolverTest, RejoinPathIsOptimalFromAMovedStart)
{
    std::vector<Point> points = GetParam().points;
    const std::vector<int> order = hunt::TourSolver::openPath(costsOf(points), {});
    for (const Point offset : {Point{250, -170, 0}, Point{-40, 15, 0}, Point{0, 0, -300}}) {
        std::vector<Point> moved = points;
        moved[0] = {points[0].x + offset.x, points[0].y + offset.y, points[0].z + offset.z};
        const hunt::CostMatrix costs = costsOf(moved);
        const std::vector<int> joined = hunt::TourSolver::rejoinPath(costs, order, {});
        ASSERT_TRUE(visitsEachOnce(joined, costs.size()));
        EXPECT_EQ(joined.front(), 0);
        EXPECT_NEAR(costs.pathLength(joined), bruteForce(costs, false), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TourSolverTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &param) {
                             std::string name = param.param.name;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// A larger open path: the start stays first, and the kicks find something no worse than the
// first descent alone.
TEST(TourSolverLarge, KicksNeverLengthenTheFirstDescent)
{
    const std::vector<Point> points = cloud(300, 7, 200.0);
    const hunt::CostMatrix costs = costsOf(points);
    hunt::TourSolver::Limits none;
    none.budget = {};
    const std::vector<int> first = hunt::TourSolver::openPath(costs, none);
    hunt::TourSolver::Limits some;
    some.budget = std::chrono::milliseconds(200);
    const std::vector<int> kicked = hunt::TourSolver::openPath(costs, some, first);
    ASSERT_TRUE(visitsEachOnce(first, costs.size()));
    ASSERT_TRUE(visitsEachOnce(kicked, costs.size()));
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(kicked.front(), 0);
    EXPECT_LE(costs.pathLength(kicked), costs.pathLength(first) + 1e-9);
}

// Joined at a cut: stops along two arms of a U walked from the top arm's west end, and CJ now
// at the bend. With no time for kicks the join alone finds the way in: up the top arm westwards,
// across, and along the bottom one back east.
TEST(TourSolverLarge, RejoinCutsWhereTheWayInCostsLeast)
{
    std::vector<Point> points{{-100, 100, 0}};
    for (int i = 0; i <= 20; ++i)
        points.push_back({double(i) * 100.0, 100, 0});
    for (int i = 20; i >= 0; --i)
        points.push_back({double(i) * 100.0, -100, 0});
    std::vector<int> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    points[0] = {2050, 20, 0}; // nearer the top arm
    const hunt::CostMatrix costs = costsOf(points);
    hunt::TourSolver::Limits none;
    none.budget = {};
    const std::vector<int> joined = hunt::TourSolver::rejoinPath(costs, order, none);
    ASSERT_TRUE(visitsEachOnce(joined, costs.size()));
    EXPECT_EQ(joined[1], 21);
    EXPECT_EQ(joined[21], 1);
    EXPECT_EQ(joined[22], 42);
    EXPECT_EQ(joined.back(), 22);
    EXPECT_NEAR(costs.pathLength(joined), std::hypot(50.0, 80.0) + 2000.0 + 200.0 + 2000.0, 1e-6);
}

} // namespace

#pragma once

#include <cstddef>
#include <vector>

namespace hunt {

// Symmetric costs between n points, the diagonal zero. Held whole: the solver reads every pair
// many times over, and the game's lists stay under a thousand points (a few megabytes).
class CostMatrix
{
public:
    explicit CostMatrix(std::size_t n = 0) : m_n(n), m_cost(n * n, 0.0) {}

    std::size_t size() const { return m_n; }
    double operator()(std::size_t i, std::size_t j) const { return m_cost[i * m_n + j]; }
    void set(std::size_t i, std::size_t j, double cost)
    {
        m_cost[i * m_n + j] = cost;
        m_cost[j * m_n + i] = cost;
    }

    // The length of the closed tour through order, back to its first point.
    double closedLength(const std::vector<int> &order) const;
    // The length of the open path through order, first to last.
    double pathLength(const std::vector<int> &order) const;

private:
    std::size_t m_n;
    std::vector<double> m_cost;
};

} // namespace hunt

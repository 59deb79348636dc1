/*
 * Sums the costs of consecutive pairs in a visiting order, open or closed back to its start.
 */
#include "hunt/CostMatrix.h"

namespace hunt {

double CostMatrix::pathLength(const std::vector<int> &order) const
{
    double length = 0.0;
    for (std::size_t i = 1; i < order.size(); ++i)
        length += (*this)(std::size_t(order[i - 1]), std::size_t(order[i]));
    return length;
}

double CostMatrix::closedLength(const std::vector<int> &order) const
{
    // An empty or single-point order has no edge, so its length is 0.
    if (order.size() < 2)
        return 0.0;
    return pathLength(order) + (*this)(std::size_t(order.back()), std::size_t(order.front()));
}

} // namespace hunt

#pragma once

#include "hunt/CostMatrix.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

// A TSPLIB file of EDGE_WEIGHT_TYPE EUC_2D: its points and their costs, each the Euclidean
// distance rounded to the nearest whole number as TSPLIB defines it.
class TsplibInstance
{
public:
    struct Point
    {
        double x = 0.0;
        double y = 0.0;
    };

    // Nothing when the text is not a complete EUC_2D file; error then says why.
    static std::optional<TsplibInstance> parse(std::istream &in, std::string &error);
    static std::optional<TsplibInstance> load(const std::string &path, std::string &error);

    const std::string &name() const { return m_name; }
    const std::vector<Point> &points() const { return m_points; }
    hunt::CostMatrix costs() const;
    // TSPLIB's nint(sqrt(dx * dx + dy * dy)).
    static double euc2d(const Point &a, const Point &b);

private:
    std::string m_name;
    std::vector<Point> m_points;
};

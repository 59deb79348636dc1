/*
 * Reads a TSPLIB text made of KEY: VALUE header lines, then a NODE_COORD_SECTION of numbered
 * points, and turns the points into a cost matrix of rounded Euclidean distances. parse keeps only
 * NAME, DIMENSION and EDGE_WEIGHT_TYPE from the header and checks the counts once the text ends.
 * load only opens the file and hands the stream to parse. costs fills each pair i < j once through
 * euc2d.
 */
#include "tools/routecheck/TsplibInstance.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse; an all-blank line
// becomes empty and is skipped by the caller.
std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::optional<TsplibInstance> TsplibInstance::parse(std::istream &in, std::string &error)
{
    TsplibInstance instance;
    long dimension = -1;
    std::string weightType;
    std::string line;
    bool coordinates = false;
    // Lines after EOF are never read; a file without EOF is read to its end.
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty())
            continue;
        if (line == "EOF")
            break;
        if (!coordinates) {
            if (line == "NODE_COORD_SECTION") {
                coordinates = true;
                continue;
            }
            // Header lines without a colon are skipped, and so are keys other than the three
            // below.
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = trimmed(line.substr(0, colon));
            const std::string value = trimmed(line.substr(colon + 1));
            if (key == "NAME")
                instance.m_name = value;
            else if (key == "DIMENSION")
                dimension = std::strtol(value.c_str(), nullptr, 10);
            else if (key == "EDGE_WEIGHT_TYPE")
                weightType = value;
            continue;
        }
        std::istringstream fields(line);
        long index = 0;
        Point p;
        // Fields after x and y on the same line are ignored.
        if (!(fields >> index >> p.x >> p.y)) {
            error = "unreadable coordinate line: " + line;
            return std::nullopt;
        }
        // Indexes must be 1-based and consecutive: after points 1 and 2 the next line must carry
        // 3, otherwise parsing fails.
        if (index != long(instance.m_points.size()) + 1) {
            error = "point " + std::to_string(index) + " out of order";
            return std::nullopt;
        }
        instance.m_points.push_back(p);
    }
    // A file with no EDGE_WEIGHT_TYPE also fails here, since weightType stays empty.
    if (weightType != "EUC_2D") {
        error = "EDGE_WEIGHT_TYPE is not EUC_2D";
        return std::nullopt;
    }
    // A missing DIMENSION leaves -1 and fails, and so does any count that differs from the points
    // read.
    if (dimension < 0 || long(instance.m_points.size()) != dimension) {
        error = "DIMENSION " + std::to_string(dimension) + " but " +
                std::to_string(instance.m_points.size()) + " points";
        return std::nullopt;
    }
    return instance;
}

std::optional<TsplibInstance> TsplibInstance::load(const std::string &path, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    return parse(in, error);
}

double TsplibInstance::euc2d(const Point &a, const Point &b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    // Adding 0.5 and flooring rounds to the nearest integer, with halves rounded up: a distance of
    // 2.5 gives 3, and 2.49 gives 2.
    return std::floor(std::sqrt(dx * dx + dy * dy) + 0.5);
}

hunt::CostMatrix TsplibInstance::costs() const
{
    hunt::CostMatrix matrix(m_points.size());
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        for (std::size_t j = i + 1; j < m_points.size(); ++j)
            matrix.set(i, j, euc2d(m_points[i], m_points[j]));
    }
    return matrix;
}

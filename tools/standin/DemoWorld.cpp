/*
 * Builds a fixed demo scenario and then plays it forward. build scatters pickups, tags and jumps
 * over the shared world outline using a seeded generator, and records each one as a Collectible
 * with its kind, its number within that kind and its record index. step moves the player along a
 * looped route and collects whatever lies in reach. step reads and writes the live block through
 * Scenario's helpers, and stillListed reads the block's own tables to tell whether an item is
 * still listed. Teleports are noticed by comparing against m_position, so every move step makes
 * goes through place, which updates it.
 */
#include "tools/standin/DemoWorld.h"

#include "gamelink/GameLayout.h"
#include "tools/scenario/WorldOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

using gamelink::ItemKind;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

using scenario::world::bay;
using scenario::world::cities;
using scenario::world::Ellipse;
using scenario::world::lasVenturas;
using scenario::world::losSantos;
using scenario::world::sanFierro;

// Even-odd test against the bay polygon. j trails i, so each pass checks the edge from bay[j] to
// bay[i], including the closing edge from the last point back to the first. Each edge that the
// rightward ray from (x, y) crosses flips inside. The straddle test runs first, so the division
// never meets a[1] == b[1].
bool inBay(float x, float y)
{
    bool inside = false;
    for (std::size_t i = 0, j = bay.size() - 1; i < bay.size(); j = i++) {
        const auto &a = bay[i];
        const auto &b = bay[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

bool onLand(float x, float y)
{
    // Land is the square reaching 2800 units from the origin in x and y, minus the bay; (2900, 0)
    // and any point inside the bay count as water.
    return std::abs(x) <= 2800.0f && std::abs(y) <= 2800.0f && !inBay(x, y);
}

// Rolling ground, so heights vary from place to place.
float ground(float x, float y)
{
    // sin times cos stays within [-1, 1], so heights run from 10 to 35 units.
    return 10.0f + 12.5f * (1.0f + std::sin(x / 800.0f) * std::cos(y / 650.0f));
}

// A loop from the south-east city to the west city, north round the bay, east to the desert
// city and back south.
const std::vector<std::array<float, 2>> route = {
    {1450, -1500}, {1900, -1900}, {1300, -2100}, {800, -1500}, {200, -1000}, {-600, -1200},
    {-1300, -700}, {-1900, -200}, {-2300, 300},  {-2000, 700}, {-1300, 200}, {-800, 500},
    {-700, 1300},  {-1200, 2000}, {-300, 2100},  {400, 1700},  {1300, 1500}, {1900, 1900},
    {2300, 1500},  {2100, 1000},  {1700, 300},   {1200, -500},
};

float distance(float ax, float ay, float bx, float by)
{
    return std::hypot(ax - bx, ay - by);
}

class Placer
{
public:
    // A fixed seed draws the same sequence from the engine on every run.
    explicit Placer(std::uint32_t seed) : m_random(seed) {}

    float uniform(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(m_random);
    }

    // Anywhere on land inside the city, away from the drive's start.
    std::array<float, 2> inCity(const Ellipse &city)
    {
        // Rejection sampling over the city's bounding box; it loops until a draw passes all three
        // tests.
        for (;;) {
            const float x = uniform(city.x - city.rx, city.x + city.rx);
            const float y = uniform(city.y - city.ry, city.y + city.ry);
            if (city.contains(x, y) && onLand(x, y) && awayFromStart(x, y))
                return {x, y};
        }
    }

    // Beside the road, within offset of it; inside the city when one is given.
    std::array<float, 2> byRoad(const Ellipse *city, float offset)
    {
        for (;;) {
            // Picks a segment of the loop, where the last segment runs back to the first waypoint,
            // and a point t of the way along it.
            const std::size_t i =
                std::uniform_int_distribution<std::size_t>(0, route.size() - 1)(m_random);
            const auto &a = route[i];
            const auto &b = route[(i + 1) % route.size()];
            const float t = uniform(0.0f, 1.0f);
            const float length = distance(a[0], a[1], b[0], b[1]);
            const float side = uniform(-offset, offset);
            // Shifts the point by side units along the segment's left-hand normal. For a = (0, 0),
            // b = (100, 0) and side 10, the point lands at (100t, 10).
            const float x = a[0] + t * (b[0] - a[0]) - side * (b[1] - a[1]) / length;
            const float y = a[1] + t * (b[1] - a[1]) + side * (b[0] - a[0]) / length;
            if ((!city || city->contains(x, y)) && onLand(x, y) && awayFromStart(x, y))
                return {x, y};
        }
    }

    // Shallow water off a shore: the bay, the west coast, the south and the east coast.
    std::array<float, 2> offShore()
    {
        for (;;) {
            float x = 0;
            float y = 0;
            // Case 0 draws in the bay's bounding box and keeps only points inside the bay. The
            // other three strips lie beyond 2800 units, so onLand refuses every point drawn in
            // them.
            switch (std::uniform_int_distribution<int>(0, 3)(m_random)) {
            case 0:
                x = uniform(-2900, -1100);
                y = uniform(450, 1600);
                break;
            case 1:
                x = uniform(-2995, -2965);
                y = uniform(-1800, 1300);
                break;
            case 2:
                x = uniform(-2500, 2800);
                y = uniform(-2995, -2960);
                break;
            default:
                x = uniform(2965, 2995);
                y = uniform(-2800, -200);
                break;
            }
            if (!onLand(x, y))
                return {x, y};
        }
    }

    template <typename T> void shuffle(std::vector<T> &items)
    {
        // Uses the same engine as the placements, so the shuffled order comes from the same seeded
        // sequence.
        std::shuffle(items.begin(), items.end(), m_random);
    }

private:
    // The first collectible lies a few seconds' drive away, so a fresh demo lists everything.
    static bool awayFromStart(float x, float y)
    {
        // 200 units is four seconds of driving at the demo's speed of 50.
        return distance(x, y, route[0][0], route[0][1]) > 200.0f;
    }

    std::mt19937 m_random;
};

template <typename T> T get(std::span<const std::uint8_t> block, std::uint32_t address)
{
    T value{};
    // address is a game address. Subtracting Scenario::base gives the offset into the block, and
    // memcpy reads the value whatever its alignment. The caller must keep address and the value's
    // size inside the block.
    std::memcpy(&value, block.data() + (address - Scenario::base), sizeof value);
    return value;
}

std::int16_t eighths(float world)
{
    // Positions are stored in eighths of a unit, rounded, so 100.3 becomes 802. World coordinates
    // of up to 3000 units give at most 24000, which fits in int16.
    return static_cast<std::int16_t>(std::lround(world * 8.0f));
}

} // namespace

// m_position starts at the spawn, so the first step's moved check compares against the spawn.
DemoWorld::DemoWorld() : m_route(route)
{
    build();
    m_position = m_scenario.player;
}

void DemoWorld::build()
{
    Placer place(20261215);
    struct Spot
    {
        ItemKind kind;
        std::array<float, 2> at;
    };
    std::vector<Spot> pickups;
    // Places 50 each of snapshots, horseshoes and oysters. The first 15 snapshots and horseshoes
    // lie within 30 units of the road in their city, and the rest lie anywhere in it.
    for (int i = 0; i < 50; ++i) {
        pickups.push_back(
            {ItemKind::Snapshot, i < 15 ? place.byRoad(&sanFierro, 30) : place.inCity(sanFierro)});
        pickups.push_back({ItemKind::Horseshoe,
                           i < 15 ? place.byRoad(&lasVenturas, 30) : place.inCity(lasVenturas)});
        pickups.push_back({ItemKind::Oyster, place.offShore()});
    }
    // Health, armour and money pickups lie in the same array and are no collectibles.
    for (int i = 0; i < 40; ++i)
        pickups.push_back({ItemKind::CJ, place.inCity(cities[i % cities.size()])});
    // Shuffling mixes the kinds through the array. The index i below then becomes each pickup's
    // record, and counters numbers each kind in that shuffled order.
    place.shuffle(pickups);

    int counters[gamelink::itemKindCount] = {};
    for (std::size_t i = 0; i < pickups.size(); ++i) {
        const Spot &spot = pickups[i];
        const float x = spot.at[0];
        const float y = spot.at[1];
        float z = ground(x, y) + place.uniform(0.5f, 5.0f);
        // Pickups that are not collectibles cycle through three model numbers by index.
        std::int16_t model = 1240 + static_cast<std::int16_t>(i % 3);
        switch (spot.kind) {
        case ItemKind::Snapshot:
            model = L::modelSnapshot;
            z = ground(x, y) + place.uniform(3.0f, 45.0f); // often high up
            break;
        case ItemKind::Horseshoe:
            model = L::modelHorseshoe;
            break;
        case ItemKind::Oyster:
            model = L::modelOyster;
            z = place.uniform(-8.0f, -2.0f); // under water
            break;
        default:
            break;
        }
        m_scenario.pickups.push_back({eighths(x), eighths(y), eighths(z), model, 3});
        if (spot.kind != ItemKind::CJ)
            m_collectibles.push_back(
                {spot.kind, counters[static_cast<int>(spot.kind)]++, static_cast<int>(i), x, y});
    }

    // Places 100 tags in the south-east city, the first 35 of them beside its roads; each tag's
    // number and record are both t.
    for (int t = 0; t < 100; ++t) {
        const auto at = t < 35 ? place.byRoad(&losSantos, 30) : place.inCity(losSantos);
        scenario::Tag tag;
        tag.x = at[0];
        tag.y = at[1];
        tag.z = ground(at[0], at[1]) + place.uniform(1.0f, 4.0f);
        tag.heading = place.uniform(-std::numbers::pi_v<float>, std::numbers::pi_v<float>);
        // Every third tag, 34 of the 100, gets a matrix.
        tag.hasMatrix = t % 3 == 0;
        m_scenario.tags.push_back(tag);
        m_collectibles.push_back({ItemKind::Tag, t, t, at[0], at[1]});
    }

    std::vector<std::array<float, 2>> jumps;
    // Places 70 jumps: 40 within 80 units of any road and 30 in the cities in turn. They are
    // shuffled afterwards, so j serves as both number and record.
    for (int j = 0; j < 40; ++j)
        jumps.push_back(place.byRoad(nullptr, 80));
    for (int j = 0; j < 30; ++j)
        jumps.push_back(place.inCity(cities[j % cities.size()]));
    place.shuffle(jumps);
    for (std::size_t j = 0; j < jumps.size(); ++j) {
        const auto &at = jumps[j];
        m_scenario.jumps.push_back(
            {at[0], at[1], ground(at[0], at[1]) + place.uniform(2.0f, 15.0f), 0});
        m_collectibles.push_back(
            {ItemKind::Jump, static_cast<int>(j), static_cast<int>(j), at[0], at[1]});
    }

    // As after a second save load: the live jumps follow the first load's stale copies in the
    // pool, so a link that reads stale slots shows jumps a player has long done.
    m_scenario.staleJumps = m_scenario.jumps;
    // Marks every even index done, so 35 of the 70 stale copies read as done while every live jump
    // reads 0.
    for (std::size_t j = 0; j < m_scenario.staleJumps.size(); j += 2)
        m_scenario.staleJumps[j].done = 1;
    // Live jumps start in the slot after the stale copies, which here is slot 70.
    m_scenario.jumpFirstSlot = static_cast<std::uint32_t>(m_scenario.staleJumps.size());

    m_scenario.player = {route[0][0], route[0][1], ground(route[0][0], route[0][1])};
}

bool DemoWorld::stillListed(std::span<const std::uint8_t> block, const Collectible &c) const
{
    // Tags and pickups sit at record times their record size from the start of their table. A jump
    // is located through Scenario::jumpRecord, which reads the block.
    const auto record = static_cast<std::uint32_t>(c.record);
    switch (c.kind) {
    case ItemKind::Tag:
        return get<std::uint8_t>(block, L::tagTable + record * L::tagSize + L::tagState) <=
               L::tagLastListedState;
    case ItemKind::Jump:
        return get<std::uint8_t>(block, Scenario::jumpRecord(block, c.record) + L::jumpDone) == 0;
    default: {
        const auto state =
            get<std::uint8_t>(block, L::pickupArray + record * L::pickupSize + L::pickupState);
        // A pickup counts as listed only in state 3 or state 20.
        return state == 3 || state == 20;
    }
    }
}

std::size_t DemoWorld::nearestWaypoint(float x, float y) const
{
    std::size_t best = 0;
    // A linear scan. On a tie the lower index wins, because only a strictly closer waypoint
    // replaces best.
    for (std::size_t i = 1; i < m_route.size(); ++i) {
        if (distance(x, y, m_route[i][0], m_route[i][1]) <
            distance(x, y, m_route[best][0], m_route[best][1]))
            best = i;
    }
    return best;
}

void DemoWorld::place(std::span<std::uint8_t> block, const std::array<float, 3> &p, float dx,
                      float dy)
{
    Scenario::setEntity(block, p[0], p[1], p[2]);
    m_position = p;
    const float length = std::hypot(dx, dy);
    // With no direction, as after the return to the door or the move into the interior, heading
    // and camera stay as they were.
    if (length <= 0.0f)
        return;
    // atan2(dx, dy) gives a compass bearing: moving north, (0, 1), gives 0, and moving east, (1,
    // 0), gives 90.
    const float degrees = std::atan2(dx, dy) * 180.0f / std::numbers::pi_v<float>;
    Scenario::setHeading(block, degrees);
    // The camera behind him looks along the road, a little down at it.
    const std::array<float, 3> along = Scenario::bearing(degrees);
    Scenario::setCameraForward(block, {along[0] * 0.98f, along[1] * 0.98f, -0.2f});
}

void DemoWorld::step(std::span<std::uint8_t> block, double seconds)
{
    m_clock += seconds;
    // The pause happens once, from 8 s to 11 s; m_clock keeps advancing while paused.
    if (!m_pausedOnce && m_clock >= pauseStart) {
        m_pausedOnce = true;
        m_paused = true;
        Scenario::setPause(block, true, false);
    }
    if (m_paused) {
        if (m_clock < pauseStart + pauseLength)
            return; // nothing moves in a paused game
        m_paused = false;
        Scenario::setPause(block, false, false);
    }

    // The drive goes on in whatever the player is: on foot or in a vehicle.
    std::array<float, 3> p = Scenario::entityPosition(block);
    // Any difference from where place last put the player counts as a teleport.
    const bool moved = p != m_position;
    // An m_insideUntil of -1 means outside. While inside, the player waits until the time is up,
    // unless someone has moved him.
    if (m_insideUntil >= 0.0) {
        if (!moved && m_clock < m_insideUntil)
            return;
        // Out by the door he went in, or wherever someone put him.
        m_insideUntil = -1.0;
        Scenario::setArea(block, 0);
        // He returns to the door only if nobody moved him; a teleport keeps its position, and the
        // code below picks the nearest waypoint.
        if (!moved) {
            p = m_door;
            place(block, p, 0.0f, 0.0f);
        }
    }
    if (moved) {
        // Someone moved the player: drive on from where he stands now.
        m_next = nearestWaypoint(p[0], p[1]);
    }
    const std::array<float, 3> from = p;
    bool atDoor = false;
    // At most a quarter second counts per step, so the player moves at most 12.5 units: even a 1 s
    // step moves only 12.5.
    float left = static_cast<float>(std::clamp(seconds, 0.0, 0.25)) * speed;
    while (left > 0.0f) {
        const auto &target = m_route[m_next];
        const float d = distance(p[0], p[1], target[0], target[1]);
        // On reaching a waypoint, the remaining distance carries on toward the next one. d <= left
        // also covers d == 0, so the else branch never divides by zero.
        if (d <= left) {
            p[0] = target[0];
            p[1] = target[1];
            left -= d;
            atDoor = m_next == doorWaypoint;
            m_next = (m_next + 1) % m_route.size();
            // Stopping at the door leaves the rest of this step's distance unused.
            if (atDoor)
                break;
        } else {
            p[0] += (target[0] - p[0]) * left / d;
            p[1] += (target[1] - p[1]) * left / d;
            left = 0.0f;
        }
    }
    p[2] = ground(p[0], p[1]);
    // The direction is measured from where this step started, so heading and camera follow the
    // last stretch driven.
    place(block, p, p[0] - from[0], p[1] - from[1]);
    if (atDoor) {
        // In through the door: the game puts him in the interior's own space, far from it.
        m_door = p;
        m_insideUntil = m_clock + insideLength;
        Scenario::setArea(block, interiorArea);
        // Returns before the collection pass, so nothing is collected on the step in which he goes
        // in.
        place(block, interiorPlace, 0.0f, 0.0f);
        return;
    }

    for (const Collectible &c : m_collectibles) {
        // stillListed stops an item from being collected again while the player stays within 40
        // units of it.
        if (distance(p[0], p[1], c.x, c.y) <= collectRadius && stillListed(block, c))
            Scenario::collect(block, c.kind, c.number);
    }
}

#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MemoryImage.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace scenario {

// A pickup record as the game stores it: position in eighths of a world unit.
struct Pickup
{
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    std::int16_t model = 0;
    std::uint8_t state = 0;
};

struct Tag
{
    float x = 0.0f; // world units
    float y = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;
    std::uint8_t state = 0;
    bool hasMatrix = false; // placed through a matrix, as live entities are
};

// A unique jump by the middle of its start box; the box reaches half its size to either side.
struct Jump
{
    float x = 0.0f; // world units
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t done = 0;
    std::array<float, 3> halfSize{8.0f, 4.0f, 2.0f};
};

// The game's tables with their contents, laid out at the game's own addresses inside one block
// of memory [base, end). The stand-in games and the tests share it.
class Scenario
{
public:
    static constexpr std::uint32_t base = 0x800000;
    // Up to the front-end menu's flag, the highest fixed address the link reads.
    static constexpr std::uint32_t end = 0xBB0000;
    static constexpr std::uint32_t size = end - base;

    // Where the game's heap objects live in the block.
    static constexpr std::uint32_t playerAddress = 0xA00000; // the ped
    static constexpr std::uint32_t playerMatrixAddress = 0xA00800;
    static constexpr std::uint32_t vehicleAddress = 0xA00900; // the vehicle he may sit in
    static constexpr std::uint32_t vehicleMatrixAddress = 0xA00A00;
    static constexpr std::uint32_t actorAddress = 0xA00B00; // what a cutscene's camera follows
    static constexpr std::uint32_t actorMatrixAddress = 0xA00C00;
    static constexpr std::uint32_t tagEntities = 0xA01000;      // 0x20 apart
    static constexpr std::uint32_t tagMatrices = 0xA02400;      // 0x40 apart
    static constexpr std::uint32_t jumpTableAddress = 0xA05000; // the jump pool's header
    static constexpr std::uint32_t jumpTableStart = 0xA05100;   // its records, 68 bytes a slot
    static constexpr std::uint32_t jumpByteMap = 0xA50000;      // its byte map
    static constexpr std::uint32_t jumpSlotsLaidOut = 4096;     // the most slots the block holds

    gamelink::GameRelease release = gamelink::GameRelease::V10US; // Unknown: no signature
    // Where the executable is loaded; the 2014 releases' signature moves with it.
    std::uint32_t moduleBase = 0x400000;
    std::array<float, 3> player{}; // world units, the ped's
    bool playerNull = false;       // the player pointer reads 0, as during loading
    // CJ sits in a vehicle, whose matrix holds vehicle; with vehicleNull its pointer reads 0.
    bool inVehicle = false;
    bool vehicleNull = false;
    std::array<float, 3> vehicle{};
    // A cutscene: the camera follows another entity, standing at actor.
    bool cutscene = false;
    std::array<float, 3> actor{};
    std::vector<Pickup> pickups; // by record index, at most 620
    std::vector<Tag> tags;       // at most 150
    std::vector<Jump> jumps;     // at most 256
    // The jump pool: its capacity (the game's is 256), the slot of the first live jump (the live
    // ones follow it, wrapping at the capacity), and the records a former save load left behind
    // in the empty slots just before it.
    std::uint32_t jumpCapacity = 256;
    std::uint32_t jumpFirstSlot = 0;
    std::vector<Jump> staleJumps;
    // The situation the player is in. Forward vectors in world axes; heading turns the entity
    // the game takes for the player (the ped, or the vehicle he sits in).
    std::array<float, 3> cameraForward{0.0f, 1.0f, 0.0f};
    std::array<float, 3> playerForward{0.0f, 1.0f, 0.0f};
    std::int32_t area = 0;
    bool userPause = false;
    bool codePause = false;
    bool menu = false;
    bool sceneRunning = false; // the cutscene manager's flag
    std::int32_t cities = 2;   // every city open
    float progress = 0.0f;     // the raw stat: the game shows progress / 187 * 100 %
    // Int stats by number, over those derived from the records (the collected and total counts
    // of snapshots, horseshoes and oysters, and the jumps done).
    std::map<std::uint32_t, std::int32_t> stats;
    // The counts the game keeps of sprayed tags and done jumps, and the totals of tags and jumps
    // it has; by default derived from the records.
    std::int64_t tagCount = -1;
    std::int64_t jumpCount = -1;
    std::int64_t tagTotal = -1;
    std::int64_t jumpTotal = -1;

    // A small world with every kind, listed and unlisted records and a tag placed by a matrix.
    static Scenario basic();
    // No items at all; the player stands in the open.
    static Scenario empty();

    void writeTo(std::span<std::uint8_t> block) const;
    // Maps the block into the image and writes the scenario there.
    void writeTo(gamelink::MemoryImage &image) const;

    // Live controls on a written block, as the game would change it.
    static void setPlayer(std::span<std::uint8_t> block, float x, float y, float z);
    static std::array<float, 3> playerPosition(std::span<const std::uint8_t> block); // the ped's
    static std::array<float, 3> vehiclePosition(std::span<const std::uint8_t> block);
    static std::array<float, 3> cameraPosition(std::span<const std::uint8_t> block);
    // The entity the game takes for the player: his vehicle while he sits in one, else the ped.
    static std::array<float, 3> entityPosition(std::span<const std::uint8_t> block);
    static void setEntity(std::span<std::uint8_t> block, float x, float y, float z);
    // CJ gets into a vehicle standing at the given place (the camera follows it), or into one
    // whose pointer reads 0; or back on foot.
    static void seat(std::span<std::uint8_t> block, float x, float y, float z);
    static void seatInNullVehicle(std::span<std::uint8_t> block);
    static void unseat(std::span<std::uint8_t> block);
    // A cutscene whose camera follows an actor at the given place, or its end.
    static void startCutscene(std::span<std::uint8_t> block, float x, float y, float z);
    static void endCutscene(std::span<std::uint8_t> block);
    // The situation, as the game would change it. A bearing is a compass bearing in degrees.
    static void setCameraForward(std::span<std::uint8_t> block, const std::array<float, 3> &f);
    static void setHeading(std::span<std::uint8_t> block, float degrees);
    static void setArea(std::span<std::uint8_t> block, std::int32_t area);
    static std::int32_t areaOf(std::span<const std::uint8_t> block);
    static void setPause(std::span<std::uint8_t> block, bool user, bool code);
    static void setMenu(std::span<std::uint8_t> block, bool open);
    static void setSceneRunning(std::span<std::uint8_t> block, bool running);
    static void setProgress(std::span<std::uint8_t> block, float value);
    // False for a number that is no int stat.
    static bool setStat(std::span<std::uint8_t> block, std::uint32_t stat, std::int32_t value);
    // A horizontal unit vector along a compass bearing.
    static std::array<float, 3> bearing(float degrees);
    // Marks the number-th record of the kind found; false when there is no such record.
    static bool collect(std::span<std::uint8_t> block, gamelink::ItemKind kind, int number);
    // The record of the rank-th occupied slot of the jump pool, 0 when there is none.
    static std::uint32_t jumpRecord(std::span<const std::uint8_t> block, int rank);

    // Where the release's signature lies for an executable loaded at moduleBase, and its value;
    // address 0 for none.
    static std::uint32_t signatureAddress(gamelink::GameRelease release, std::uint32_t moduleBase);
    static std::uint32_t signatureValue(gamelink::GameRelease release);

    // The pool slot of the j-th live jump.
    std::uint32_t jumpSlot(std::size_t j) const;
};

} // namespace scenario

#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The tests' own save writer, laid out from the game's Save functions as gta-reversed has them
// (source/game_sa/), independently of the reader: CGenericGameStorage::GenericSave writes 28
// blocks, each after "BLOCK", pads them to 202748 bytes and appends the wrapping byte sum.
struct TestSave
{
    static constexpr std::size_t dataBytes = 202748;
    static constexpr std::size_t fileBytes = dataBytes + 4;

    struct Pickup // CPickup, 32 bytes
    {
        std::int16_t x = 0; // eighths of a world unit, at +0x10
        std::int16_t y = 0;
        std::int16_t z = 0;
        std::int16_t model = 0; // +0x18
        std::uint8_t type = 0;  // m_nPickupType, +0x1C
    };
    struct Jump // CStuntJump, 0x44 bytes
    {
        std::array<float, 3> startMin{};
        std::array<float, 3> startMax{};
        std::uint8_t done = 0; // +0x40
    };

    // CSimpleVariablesSaveStructure (0x138 bytes)
    std::array<float, 3> camera{100.0f, -200.0f, 15.0f}; // m_vecCamPosn, +0x70
    std::int32_t area = 0;                               // m_nCurrArea, +0xC4
    // m_systemTime at +0x11E: year, month, day of week, day, hour, minute, second, ms
    std::array<std::uint16_t, 8> time{2026, 12, 4, 17, 18, 4, 30, 0};
    // Block 1, CTheScripts::Save: any bytes, here the test's.
    std::vector<std::uint8_t> scripts = std::vector<std::uint8_t>(3000, 0x11);
    std::vector<Pickup> pickups;          // at most 620, the rest empty
    float progress = 0.0f;                // StatTypesFloat[0]
    std::map<int, std::int32_t> intStats; // by stat number, from 120
    std::vector<std::uint8_t> tagAlphas;  // CTagManager::Save: count, then one alpha each
    std::vector<Jump> jumps;              // CStuntJumpManager::Save: count, then the records

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        const auto append = [&out](const void *data, std::size_t size) {
            const std::size_t at = out.size();
            out.resize(at + size);
            if (size != 0)
                std::memcpy(out.data() + at, data, size);
        };
        const auto block = [&](const std::vector<std::uint8_t> &data) {
            append("BLOCK", 5);
            out.insert(out.end(), data.begin(), data.end());
        };
        const auto at = [](std::vector<std::uint8_t> &data, std::size_t offset, const void *value,
                           std::size_t size) { std::memcpy(data.data() + offset, value, size); };

        std::vector<std::uint8_t> vars(0x138, 0);
        at(vars, 0x70, camera.data(), 12);
        at(vars, 0xC4, &area, 4);
        at(vars, 0x11E, time.data(), 16);

        std::vector<std::uint8_t> pickupBlock(620 * 32 + 2 + 1 + 20 * 4, 0);
        for (std::size_t i = 0; i < pickups.size() && i < 620; ++i) {
            const Pickup &p = pickups[i];
            at(pickupBlock, i * 32 + 0x10, &p.x, 2);
            at(pickupBlock, i * 32 + 0x12, &p.y, 2);
            at(pickupBlock, i * 32 + 0x14, &p.z, 2);
            at(pickupBlock, i * 32 + 0x18, &p.model, 2);
            pickupBlock[i * 32 + 0x1C] = p.type;
        }

        // StatTypesFloat[82], StatTypesInt[223], then PedsKilledOfThisType and the rest.
        std::vector<std::uint8_t> stats(82 * 4 + 223 * 4 + 400, 0);
        at(stats, 0, &progress, 4);
        for (const auto &[stat, value] : intStats)
            at(stats, 82 * 4 + 4 * static_cast<std::size_t>(stat - 120), &value, 4);

        std::vector<std::uint8_t> tags(4 + tagAlphas.size(), 0);
        const auto tagCount = static_cast<std::int32_t>(tagAlphas.size());
        at(tags, 0, &tagCount, 4);
        if (!tagAlphas.empty())
            at(tags, 4, tagAlphas.data(), tagAlphas.size());

        std::vector<std::uint8_t> jumpBlock(4 + jumps.size() * 0x44, 0);
        const auto jumpCount = static_cast<std::int32_t>(jumps.size());
        at(jumpBlock, 0, &jumpCount, 4);
        for (std::size_t j = 0; j < jumps.size(); ++j) {
            at(jumpBlock, 4 + j * 0x44, jumps[j].startMin.data(), 12);
            at(jumpBlock, 4 + j * 0x44 + 12, jumps[j].startMax.data(), 12);
            jumpBlock[4 + j * 0x44 + 0x40] = jumps[j].done;
        }

        for (int b = 0; b < 28; ++b) {
            switch (b) {
            case 0:
                block(vars);
                break;
            case 1:
                block(scripts);
                break;
            case 6:
                block(pickupBlock);
                break;
            case 7:  // PHONEINFO
            case 13: // PED_GENERATORS
            case 14: // AUDIO_SCRIPT_OBJECT: written empty
                block({});
                break;
            case 16:
                block(stats);
                break;
            case 20:
                block(tags);
                break;
            case 24:
                block(jumpBlock);
                break;
            default:
                // The other blocks' contents matter to no reader here: some bytes of their own.
                block(std::vector<std::uint8_t>(static_cast<std::size_t>(40 + 13 * b),
                                                static_cast<std::uint8_t>(b)));
                break;
            }
        }
        out.resize(dataBytes, 0);
        std::uint32_t sum = 0;
        for (std::uint8_t byte : out)
            sum += byte;
        append(&sum, 4);
        return out;
    }

    // Makes the checksum right again after a test changed the data.
    static void reseal(std::vector<std::uint8_t> &file)
    {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < dataBytes; ++i)
            sum += file[i];
        std::memcpy(file.data() + dataBytes, &sum, 4);
    }
};

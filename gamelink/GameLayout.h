#pragma once

#include <cstdint>

// Where the game keeps what the link reads. Every address is a 32-bit address in the game's own
// address space; 1.0 US and 1.0 EU share this layout.
namespace gamelink::layout {

inline constexpr std::uint32_t playerPointer = 0xB6F3B8; // -> player; its matrix pointer at +0x14
inline constexpr std::uint32_t playerMatrixOffset = 0x14;
inline constexpr std::uint32_t matrixSize = 60;
inline constexpr std::uint32_t matrixForward = 0x10;  // forward vector x, y, z
inline constexpr std::uint32_t matrixPosition = 0x30; // position x, y, z

inline constexpr std::uint32_t pickupArray = 0x9788C0;
inline constexpr std::uint32_t pickupCount = 620;
inline constexpr std::uint32_t pickupSize = 32;
inline constexpr std::uint32_t pickupX = 16; // int16, eighths of a world unit
inline constexpr std::uint32_t pickupModel = 24;
inline constexpr std::uint32_t pickupState = 28;
inline constexpr std::int16_t modelSnapshot = 1253;
inline constexpr std::int16_t modelHorseshoe = 954;
inline constexpr std::int16_t modelOyster = 953;

inline constexpr std::uint32_t tagCount = 0xA9AD74;
inline constexpr std::uint32_t tagTable = 0xA9A8C0;
inline constexpr std::uint32_t tagRecords = 100;
inline constexpr std::uint32_t tagSize = 8;
inline constexpr std::uint32_t tagState = 4;
inline constexpr std::uint8_t tagLastListedState = 226;
inline constexpr std::uint32_t entityPosition = 4;  // x, y, z, heading floats
inline constexpr std::uint32_t entityMatrix = 0x14; // matrix pointer, null while it has none
inline constexpr std::uint32_t entitySize = 24;

inline constexpr std::uint32_t jumpCount = 0xB79064;
// The unique jumps live in a pool: a header of four words, then slots that a save load fills
// from the next free one on, without wiping the slots it empties.
inline constexpr std::uint32_t jumpTablePointer = 0xA9A888; // -> the pool's header
inline constexpr std::uint32_t poolRecords = 0;             // -> the slots' records
inline constexpr std::uint32_t poolByteMap = 4;             // -> one byte per slot
inline constexpr std::uint32_t poolCapacity = 8;
inline constexpr std::uint32_t poolLastSlot = 12; // the slot handed out last
inline constexpr std::uint32_t poolHeaderSize = 16;
inline constexpr std::uint8_t poolSlotEmpty = 0x80; // in the slot's byte
inline constexpr std::uint32_t poolSmallestCapacity = 70;
inline constexpr std::uint32_t poolLargestCapacity = 4096;
inline constexpr std::uint32_t jumpRecords = 70; // the game's jumps: ranks 0..69
inline constexpr std::uint32_t jumpSize = 68;
inline constexpr std::uint32_t jumpPosition = 12;
inline constexpr std::uint32_t jumpDone = 64;

// Release signatures: this value at one of these addresses names the release.
inline constexpr std::uint32_t signatureValue = 0x94BF;
inline constexpr std::uint32_t signature10US = 0x82457C;
inline constexpr std::uint32_t signature10EU = 0x8245BC;
inline constexpr std::uint32_t signature101US = 0x8252FC;
inline constexpr std::uint32_t signature101EU = 0x82533C;
inline constexpr std::uint32_t signatureSteam = 0x85EC4A;

inline constexpr float worldPerMap = 6000.0f;
inline constexpr float pickupUnitsPerMap = 48000.0f;

} // namespace gamelink::layout

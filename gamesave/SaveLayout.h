#pragma once

#include <cstdint>

// The PC save file GTASAsf1.b .. GTASAsf8.b, as the game writes it. The names beside the constants
// are those of the rebuild of the game's code (gta-reversed/gta-reversed, source/game_sa/). A
// pickup, tag or jump record in a save is the record the game keeps in memory, laid out as the
// link reads it live (gamelink/GameLayout.h).
namespace gamesave::layout {

// SIZE_OF_ONE_GAME_IN_BYTES (GenericGameStorage.cpp): CGenericGameStorage::GenericSave pads the
// blocks to it and SaveWorkBuffer(true) appends the checksum, the wrapping sum of every byte before
// it (also CheckDataNotCorrupt).
inline constexpr std::uint32_t dataSize = 202748;
inline constexpr std::uint32_t checksumSize = 4;
inline constexpr std::uint32_t fileSize = dataSize + checksumSize;

// CGenericGameStorage::ms_BlockTagName, written before each block by GenericSave without its
// terminator; the blocks in the order of eBlocks (GenericGameStorage.h), eBlocks::TOTAL of them.
inline constexpr char blockTag[] = "BLOCK";
inline constexpr std::uint32_t blockTagSize = 5;
inline constexpr std::uint32_t blockCount = 28;
inline constexpr std::uint32_t simpleVariablesBlock = 0; // eBlocks::SIMPLE_VARIABLES
inline constexpr std::uint32_t pickupsBlock = 6;         // eBlocks::PICKUPS
inline constexpr std::uint32_t statsBlock = 16;          // eBlocks::STATS
inline constexpr std::uint32_t tagsBlock = 20;           // eBlocks::TAGS
inline constexpr std::uint32_t jumpsBlock = 24;          // eBlocks::STUNTJUMPS

// CSimpleVariablesSaveStructure (SimpleVariablesSaveStructure.h, VALIDATE_SIZE 0x138), written
// whole by GenericSave; Construct fills it.
inline constexpr std::uint32_t simpleVariablesSize = 0x138;
inline constexpr std::uint32_t cameraPosition = 0x70; // m_vecCamPosn, TheCamera's position
inline constexpr std::uint32_t currentArea = 0xC4;    // m_nCurrArea, CGame::currArea
// m_systemTime, a SYSTEMTIME (wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond,
// wMilliseconds, 16-bit each) that Construct takes from GetLocalTime: the PC's local time.
inline constexpr std::uint32_t saveTime = 0x11E;
inline constexpr std::uint32_t saveTimeSize = 16;

// CPickups::Save (Pickups.cpp): aPickUps, 620 CPickup records of 32 bytes, then
// CollectedPickUpIndex (uint16), DisplayHelpMessage (uint8) and aPickUpsCollected (20 int32).
inline constexpr std::uint32_t pickupRecords = 620;
inline constexpr std::uint32_t pickupRecordSize = 32;
inline constexpr std::uint32_t pickupsSize = pickupRecords * pickupRecordSize + 2 + 1 + 20 * 4;

// CStats::Save (Stats.cpp): StatTypesFloat (82 floats), StatTypesInt (223 int32), then the
// arrays that follow them, which the reader does not need.
inline constexpr std::uint32_t floatStatCount = 82;
inline constexpr std::uint32_t intStatCount = 223;
inline constexpr std::uint32_t intStats = floatStatCount * 4;
inline constexpr std::uint32_t statsLeast = intStats + intStatCount * 4;

// CTagManager::Save (TagManager.cpp): ms_numTags (int32), then each tag's alpha (uint8).
inline constexpr std::uint32_t tagCountSize = 4;
// CTagManager::MAX_TAGS (TagManager.h).
inline constexpr std::uint32_t tagRecordsMost = 150;

// CStuntJumpManager::Save (StuntJumpManager.cpp): m_iNumJumps (int32), then the pool's occupied
// CStuntJump records of 0x44 bytes; STUNT_JUMP_COUNT (256) slots at most.
inline constexpr std::uint32_t jumpCountSize = 4;
inline constexpr std::uint32_t jumpRecordSize = 0x44;
inline constexpr std::uint32_t jumpRecordsMost = 256;

} // namespace gamesave::layout

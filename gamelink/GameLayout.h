#pragma once

#include <cstdint>

// Where the game keeps what the link reads. Every address is a 32-bit address in the game's own
// address space; 1.0 US and 1.0 EU (and the downgraded executables) share this layout. The names
// beside the constants are those of the plugin SDK for the game (DK22Pac/plugin-sdk,
// plugin_sa/game_sa/) and of the rebuild of its code (gta-reversed/gta-reversed, source/game_sa/).
namespace gamelink::layout {

// The player ped: CWorld::Players[0].m_pPed (plugin-sdk CWorld.cpp, CWorld::Players at 0xB7CD98;
// CPlayerInfo.h, m_pPed at +0). Null while no game is loaded.
inline constexpr std::uint32_t playerPointer = 0xB7CD98;
// What the first camera follows: TheCamera (0xB6F028, plugin-sdk CCamera.h), m_aCams[0] at +0x174,
// CCam::m_pCamTargetEntity at +0x21C (plugin-sdk CCam.h). Only the stand-ins write it: in normal
// play it is the player or his vehicle, in a cutscene or a scripted camera anything else.
inline constexpr std::uint32_t cameraTarget = 0xB6F3B8;
// CPlaceable::m_matrix of any entity, the ped and the vehicle alike.
inline constexpr std::uint32_t playerMatrixOffset = 0x14;
// CPed::bInVehicle: bit 0 of the second byte of the ped's flag words that start at +0x46C
// (plugin-sdk CPed.h, after field_468), as FindPlayerEntity tests it (gta-reversed
// World_Helper.cpp).
inline constexpr std::uint32_t pedFlags = 0x46D;
inline constexpr std::uint8_t pedInVehicle = 0x01;
// CPed::m_pVehicle (plugin-sdk CPed.h, after field_588): the vehicle he sits in, when the flag is
// set; FindPlayerEntity then takes the vehicle for the player.
inline constexpr std::uint32_t pedVehicle = 0x58C;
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

// CTagManager::ms_numTagged, the tags sprayed (gta-reversed TagManager.cpp).
inline constexpr std::uint32_t tagCount = 0xA9AD74;
// CTagManager::ms_numTags, the tags the game has (gta-reversed TagManager.cpp); the game's 100.
inline constexpr std::uint32_t tagTotal = 0xA9AD70;
// CTagManager::ms_tagDesc, tTagDesc records: m_pEntity at +0, m_nAlpha at +4 (plugin-sdk
// CTagManager.h; gta-reversed TagManager.cpp).
inline constexpr std::uint32_t tagTable = 0xA9A8C0;
// CTagManager::MAX_TAGS, the table's room (plugin-sdk CTagManager.h, gta-reversed TagManager.h).
inline constexpr std::uint32_t tagRecords = 150;
inline constexpr std::uint32_t tagSize = 8;
inline constexpr std::uint32_t tagState = 4;
// CTagManager::ALPHA_TAGGED (gta-reversed TagManager.h): the game counts a tag as sprayed once its
// alpha is above it (UpdateNumTagged, GetPercentageTaggedInArea in TagManager.cpp).
inline constexpr std::uint8_t tagLastListedState = 228;
inline constexpr std::uint32_t entityPosition = 4;  // x, y, z, heading floats
inline constexpr std::uint32_t entityMatrix = 0x14; // matrix pointer, null while it has none
inline constexpr std::uint32_t entitySize = 24;

inline constexpr std::uint32_t jumpCount = 0xB79064;
// CStuntJumpManager::m_iNumJumps, the unique jumps the game has (plugin-sdk CStuntJumpManager.h);
// the game's 70.
inline constexpr std::uint32_t jumpTotal = 0xA9A89C;
// The unique jumps live in a pool: a header of four words, then slots that a save load fills
// from the next free one on, without wiping the slots it empties.
// CStuntJumpManager::mp_poolStuntJumps (plugin-sdk CStuntJumpManager.h, CPool<CStuntJump>).
inline constexpr std::uint32_t jumpTablePointer = 0xA9A888; // -> the pool's header
inline constexpr std::uint32_t poolRecords = 0;             // -> the slots' records
inline constexpr std::uint32_t poolByteMap = 4;             // -> one byte per slot
inline constexpr std::uint32_t poolCapacity = 8;
inline constexpr std::uint32_t poolLastSlot = 12; // the slot handed out last
inline constexpr std::uint32_t poolHeaderSize = 16;
inline constexpr std::uint8_t poolSlotEmpty = 0x80; // in the slot's byte
inline constexpr std::uint32_t poolSmallestCapacity = 70;
inline constexpr std::uint32_t poolLargestCapacity = 4096;
// The most jumps a total may name: the game's pool, STUNT_JUMP_COUNT slots (gta-reversed
// StuntJumpManager.cpp, the pool CStuntJumpManager::Init makes).
inline constexpr std::uint32_t jumpRecords = 256;
// CStuntJump (plugin-sdk CStuntJumpManager.h, 0x44 bytes): the start box (CBoundingBox, a CBox of
// m_vecMin at +0 and m_vecMax at +12), the landing box at +24, the camera at +48, the reward at
// +60, done at +64, found at +65.
inline constexpr std::uint32_t jumpSize = 68;
inline constexpr std::uint32_t jumpStartMin = 0;
inline constexpr std::uint32_t jumpStartMax = 12;
inline constexpr std::uint32_t jumpDone = 64;

// The camera's own placement: TheCamera (0xB6F028, plugin-sdk CCamera.cpp), m_mCameraMatrix at
// +0x974 (VALIDATE_OFFSET in plugin-sdk CCamera.h), its forward vector at CMatrix +0x10
// (gta-reversed Core/Matrix.h), the direction the game takes for where the camera looks
// (gta-reversed Vehicles/Boat.cpp).
inline constexpr std::uint32_t theCamera = 0xB6F028;
inline constexpr std::uint32_t cameraMatrix = 0x974;
inline constexpr std::uint32_t cameraForward = theCamera + cameraMatrix + matrixForward;
inline constexpr std::uint32_t vectorSize = 12; // x, y, z floats

// CGame::currArea (gta-reversed Game.h): 0 is the outside world (AREA_CODE_NORMAL_WORLD,
// gta-reversed Enums/eAreaCodes.h), anything else an interior with a space of its own.
inline constexpr std::uint32_t currentArea = 0xB72914;
// CTimer::m_CodePause and CTimer::m_UserPause, one byte each (gta-reversed Timer.h; GetIsPaused
// takes either).
inline constexpr std::uint32_t codePause = 0xB7CB48;
inline constexpr std::uint32_t userPause = 0xB7CB49;
// FrontEndMenuManager (0xBA6748), CMenuManager::m_bMenuActive at +0x5C (plugin-sdk
// CMenuManager.h).
inline constexpr std::uint32_t menuManager = 0xBA6748;
inline constexpr std::uint32_t menuActive = menuManager + 0x5C;
// CCutsceneMgr::ms_running, one byte (plugin-sdk CCutsceneMgr.cpp).
inline constexpr std::uint32_t cutsceneRunning = 0xB5F851;

// CStats::StatTypesInt (0xB79000, 223 ints) and CStats::StatTypesFloat (0xB79380, 82 floats)
// (gta-reversed Stats.h); a stat from CStats::FIRST_INT_STAT on is StatTypesInt[stat - 120].
inline constexpr std::uint32_t intStats = 0xB79000;
inline constexpr std::uint32_t floatStats = 0xB79380;
inline constexpr std::uint32_t firstIntStat = 120;
inline constexpr std::uint32_t intStatCount = 223;
constexpr std::uint32_t intStat(std::uint32_t stat)
{
    return intStats + 4 * (stat - firstIntStat);
}
// The stats' numbers (gta-reversed Enums/eStats.h).
inline constexpr std::uint32_t statProgressMade = 0;      // STAT_PROGRESS_MADE, a float
inline constexpr std::uint32_t statJumpsDone = 145;       // the unique jumps done
inline constexpr std::uint32_t statCityUnlocked = 181;    // STAT_CITY_UNLOCKED
inline constexpr std::uint32_t statSnapshotsTaken = 231;  // STAT_SNAPSHOTS_TAKEN
inline constexpr std::uint32_t statSnapshotsTotal = 232;  // STAT_TOTAL_SNAPSHOTS
inline constexpr std::uint32_t statHorseshoesFound = 241; // STAT_HORSESHOES_COLLECTED
inline constexpr std::uint32_t statHorseshoesTotal = 242; // STAT_TOTAL_HORSESHOES
inline constexpr std::uint32_t statOystersFound = 243;    // STAT_OYSTERS_COLLECTED
inline constexpr std::uint32_t statOystersTotal = 244;    // STAT_TOTAL_OYSTERS
// The unique jumps done are that stat: the word the link has always read for them.
static_assert(jumpCount == intStat(statJumpsDone));
// The first and last int stat the refresh reads, in one range.
inline constexpr std::uint32_t firstReadStat = statJumpsDone;
inline constexpr std::uint32_t lastReadStat = statOystersTotal;
// CStats::GetPercentageProgress (gta-reversed Stats.cpp, 0x5591E0): the game shows the stat as
// min(value / 187 * 100, 100) percent.
inline constexpr float progressWhole = 187.0f;

// The outlines of the cities the story opens later, CVector vertices (x, y, z floats) in the
// executable (the values in CityRule.cpp), as
// CGameLogic::SetPlayerWantedLevelForForbiddenTerritories (gta-reversed GameLogic.cpp, 0x441770)
// tests them: with STAT_CITY_UNLOCKED at most 1, inside the Las Venturas outline is forbidden; at
// most 0, inside the San Fierro outline too.
inline constexpr std::uint32_t lasVenturasOutline = 0x8A5EC8; // town1ShapeVertices
inline constexpr std::uint32_t lasVenturasVertices = 10;
inline constexpr std::uint32_t sanFierroOutline = 0x8A5E58; // town2ShapeVertices
inline constexpr std::uint32_t sanFierroVertices = 9;
inline constexpr std::int32_t lasVenturasOpenFrom = 2; // the stat above which it is open
inline constexpr std::int32_t sanFierroOpenFrom = 1;
// CGameLogic::IsPointWithinLineArea (0x4416E0) casts from the point this far east.
inline constexpr float outlineRayLength = 1000000.0f;
// Above this height the rule gives no stars (SetPlayerWantedLevelForForbiddenTerritories).
inline constexpr float forbiddenBelow = 950.0f;

// Release signatures: this value at one of these addresses names the release.
inline constexpr std::uint32_t signatureValue = 0x94BF;
inline constexpr std::uint32_t signature10US = 0x82457C;
// Also the downgraded and "compact" 1.0 executables that players run for mods.
inline constexpr std::uint32_t signature10EU = 0x8245BC;
inline constexpr std::uint32_t signature101US = 0x8252FC;
inline constexpr std::uint32_t signature101EU = 0x82533C;
inline constexpr std::uint32_t signatureSteam = 0x85EC4A;
// The copies sold since December 2014 carry another value, at addresses given for an executable
// loaded at the base it asks for (defaultModuleBase); the signature moves with the module.
// detect_game_id in the plugin SDK (DK22Pac/plugin-sdk, shared/GameVersion.cpp) tests the first
// two as GAME_STEAM and GAME_STEAM_LV.
inline constexpr std::uint32_t defaultModuleBase = 0x400000;
inline constexpr std::uint32_t signature2014Value = 0x3539F633;
inline constexpr std::uint32_t signatureSteam2014 = 0x858D51;            // Steam r2
inline constexpr std::uint32_t signatureSteam2014LowViolence = 0x858C61; // its low-violence build
inline constexpr std::uint32_t signatureRockstarLauncher = 0x858501;     // the Launcher's 1.0.22.0
inline constexpr std::uint32_t signatureSteam2014R1 = 0x858D21;          // Steam r1

// CPickup::m_vecPos is held in eighths of a world unit.
inline constexpr float pickupUnitsPerWorld = 8.0f;

} // namespace gamelink::layout

#pragma once
// What players pay, in pocket coins, for the things and services they can buy. The builders, the
// locate services and the cost chart all read these; the players' texts spell the same numbers out.
#include <cstdint>

namespace prices {

constexpr int64_t kBuildingBlock = 300000;     // earns its owner income and doubles as property value
constexpr int64_t kKestroCube = 25000;         // a defender cube: cheap, shoots but stays put
constexpr int64_t kIRSCube = 300000;           // a defender cube that chases enemies: as dear as what it guards
constexpr int64_t kStoneBlock = 5000;          // a plain shield, the cheapest thing to place
constexpr int64_t kFlatStoneBlock = 5000;      // the same shield laid flat as a bouncy step
constexpr int64_t kPalace = 30000000;          // 921 cubes, far from the start point: for the very rich
constexpr int64_t kLocateNearestEnemyBuildingBlock = 10000;  // a hint a raider can afford often
constexpr int64_t kLocateNumberOneEnemyBuildingBlock = 50000; // leads to the richest target
constexpr int64_t kLocateNearestOwnBuildingBlock = 0;        // finding one's own property is free
constexpr int64_t kLocateNearestMillionairePlayer = 500000;  // leads to a player worth robbing

// Not a price: what one BuildingBlock adds to its owner's property value (twice what it cost).
constexpr int64_t kBuildingBlockPropertyValue = 600000;

}  // namespace prices

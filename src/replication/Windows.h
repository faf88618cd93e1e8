#pragma once
// The server's windows on a client's screen: the one-byte ids, and one table holding every
// window's place, size, colours, flags, fixed text, route and click effect.
//
// A window is opened with STC_CREATE_WINDOW and known by its id from then on; opening an id that
// is shown already replaces that window (news page, scroll text and text window change their text
// that way). A click on a window comes back as CTS_WINDOW_CLICK with its id. A few ids open no
// window and exist only for their click (the builds of the old menu).
//
// Main thread only.
#include <cstdint>
#include <span>
#include <string_view>

#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"

class Server_Client;

enum class WindowId : uint8_t {
    kSpecialMenuButton = 0,
    kBuildBuildingBlock = 1,  // no window
    kBuildKestro = 2,         // no window
    kBuyShield = 3,
    kBuildStoneBlock = 4,     // no window; still closed with the menu
    kBuyIceCream = 5,
    kLocateNearestEnemy = 6,
    kLocateMillionaire = 7,   // no window
    kAwayFromKeyboard = 8,
    kLocateOwn = 9,
    kClientMovementSwitch = 10,
    kUpdateNewsButton = 11,
    kNewsItemFirst = 12,      // news item buttons 12 to 26, one per file
    kNewsItemLast = 26,
    kNewsPage = 27,
    kNewsHeader = 28,
    kTextWindow = 29,         // message of the day, help pages and other long texts
    kRedisplayMotd = 30,
    kOwnPropertySwitch = 31,
    kPleaseWait = 34,
    kLocateTopEnemy = 35,
    kScrollText = 36,
    kScrollUp = 37,
    kScrollDown = 38,
    kBuyRovuzad = 39,
};

constexpr uint8_t Byte(WindowId id) { return static_cast<uint8_t>(id); }

// One row of the window table. Switches have two rows under one id, one per state (variant 0:
// client movement allowed / own property unprotected; variant 1: the other state).
struct WindowRow {
    WindowId id;
    uint8_t variant;
    bool opensWindow;         // false: an id with a click effect only
    stc::Window look;         // y is kStackedInMenu for the special menu's items
    const char* text;         // null: the text is given when the window is opened
    STC_Route route;          // where its STC_CREATE_WINDOW travels
    uint16_t menuHeight;      // the room it takes in the special menu's stack; 0 when not an item
    void (*onClick)(Server_Client& client, uint8_t id);  // null: a click does nothing
};

namespace windows {

constexpr uint16_t kStackedInMenu = 0xFFFF;     // placed by the menu's stacking
constexpr uint16_t kMenuBottom = 444;           // the items stack upwards from here
constexpr uint16_t kMenuFirstGap = 12;          // between the bottom and the first item's foot
constexpr uint32_t kHighlight = 0xFF0000;       // background of an open menu, news or shown item
constexpr uint32_t kPlainBackground = 0x000000;
constexpr uint32_t kNewsButtonBackground = 0x004040;
constexpr uint16_t kNewsItemStep = 16;          // news item buttons stand one under the other
constexpr uint32_t kMaxNewsItems = Byte(WindowId::kNewsItemLast) - Byte(WindowId::kNewsItemFirst) + 1;  // 15
constexpr uint32_t kScrollerLinesShown = 24;

// Files of the working folder, read afresh each time they are shown.
constexpr const char* kMotdFile = "server_motd.txt";
constexpr const char* kWhenUpdatedFile = "when_updated.txt";
constexpr const char* kNewsFolder = "updatenews";
constexpr const char* kNewsExtension = ".txt";  // matched ignoring case
constexpr size_t kNewsExtensionLength = 4;      // cut from a file name to make its button text
// No file can show more than one window holds; what lies past that is never read.
constexpr size_t kMaxFileTextBytes = stc::kTextEndBytes;

// Texts shown when a file is missing.
constexpr const char* kDefaultNewsCaption = "Click Here for Game Update and Rule Change Info";
constexpr const char* kNoNewsFile = "teststuff.txt";
constexpr const char* kNewsFileMissing = "File not found";

// The row of the id (and variant); null when the id has none.
const WindowRow* Row(WindowId id, uint8_t variant = 0);
const WindowRow* Row(uint8_t id);
std::span<const WindowRow> Table();

// Queues a packet of its own on the window channel holding one STC_CREATE_WINDOW.
void QueueWindow(Server_Client& client, const stc::Window& look, std::string_view text);

}  // namespace windows

// The window table, the special menu button, the special menu and the clicks on windows.
//
// The menu's items each go in a packet of their own on the window channel; closing the menu is
// one packet. The menu does not follow its switches while open: they show their new state the
// next time it is opened.
#include <iterator>
#include <string>

#include "game/Server_Player.h"
#include "platform/Files.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "replication/Windows.h"

namespace {

using windows::kStackedInMenu;

// ---- click effects

// "Close the menu": only an open menu sends its closing packet.
void CloseMenu(Server_Client& c) {
    if (c.m_bMenuOpen) c.DeleteSpecialMenu();
}

// The menu closes, then a client with a player acts; the player tick serves the requests.
template <void (*Act)(Server_Player&)>
void MenuPlayerAction(Server_Client& c, uint8_t) {
    // The closing packet is queued before the act runs, so whatever the act sends follows it. The
    // menu closes even for a client without a player, for whom nothing more happens. Taking the
    // act as a template argument gives each instance the plain click signature that the table's
    // rows store.
    CloseMenu(c);
    if (c.m_pPlayer != nullptr) Act(*c.m_pPlayer);
}

// These requests only raise a flag. A second click before the flag is served leaves it at 1, so
// both clicks merge into one request.
void RequestBuildingBlock(Server_Player& p) { p.m_bBuildingBlockRequest = 1; }
void RequestKestro(Server_Player& p) { p.m_bKestroRequest = 1; }
void RequestStoneBlock(Server_Player& p) { p.m_bStoneBlockRequest = 1; }
void RequestLocateNearestEnemy(Server_Player& p) { p.m_bLocateEnemyRequest = 1; }
void RequestLocateTopEnemy(Server_Player& p) { p.m_bLocateTopEnemyRequest = 1; }
void RequestLocateOwn(Server_Player& p) { p.m_bLocateOwnRequest = 1; }
void RequestLocateMillionaire(Server_Player& p) { p.m_bLocateMillionaireRequest = 1; }
void RequestAwayToggle(Server_Player& p) { p.m_bAFKRequest = 1; }
// Unlike the requests above, a purchase is tried at once, inside the click itself.
void BuyShield(Server_Player& p) { p.TryBuyPowerup_ShieldOfLumabel(); }
void BuyIceCream(Server_Player& p) { p.TryBuyPowerup_SpiritOfIceCream(); }
void BuyRovuzad(Server_Player& p) { p.TryBuyRovuzad(); }
// The flag flips at once. VariantFor reads it the next time the menu opens and then picks the
// other text.
void ToggleOwnPropertyProtection(Server_Player& p) { p.m_bOwnPropertyProtected = !p.m_bOwnPropertyProtected; }

void ClickSpecialButton(Server_Client& c, uint8_t) {
    // The message window and the news are taken down first, whichever way the menu then goes.
    c.DeleteMOTD();
    if (c.m_bNewsOpen) c.DeleteUpdateNewsStuff();
    // CreateSpecialMenu sets this flag and DeleteSpecialMenu clears it, so repeated clicks on the
    // button open and close the menu in turn.
    if (c.m_bMenuOpen)
        c.DeleteSpecialMenu();
    else
        c.CreateSpecialMenu();
}

// Any admin level may switch; only the master administrator's menu shows the switch.
void ClickClientMovementSwitch(Server_Client& c, uint8_t) {
    CloseMenu(c);
    // The flag is kept on the client, not on its player, so no player is needed here. VariantFor
    // turns it into the ON or OFF row at the next opening.
    c.m_bClientMovementAllowed = !c.m_bClientMovementAllowed;
}

void ClickNewsButton(Server_Client& c, uint8_t) {
    c.DeleteMOTD();
    CloseMenu(c);
    if (c.m_bNewsOpen)
        c.DeleteUpdateNewsStuff();
    else
        c.CreateUpdateNewsStuff();
}

void ClickNewsItem(Server_Client& c, uint8_t id) {
    CloseMenu(c);
    // The handler needs the clicked id because one row serves all the news buttons. The id becomes
    // an index from 0: button 14 gives 14 - 12 = 2. Row sends only ids from kNewsItemFirst to
    // kNewsItemLast here, so the subtraction can't wrap below zero.
    c.DisplayUpdateNewsItem(uint32_t(id) - Byte(WindowId::kNewsItemFirst));
}

void ClickNewsHeader(Server_Client& c, uint8_t) {
    if (c.m_bNewsOpen) c.DeleteUpdateNewsStuff();
}

void ClickTextWindow(Server_Client& c, uint8_t) { c.DeleteMOTD(); }

void ClickRedisplayMotd(Server_Client& c, uint8_t) {
    CloseMenu(c);
    // The old message window is deleted before the new one is sent, so the click replaces the
    // text, whether or not it was still showing.
    c.DeleteMOTD();
    c.SendMOTD();
}

void ClickScrollText(Server_Client& c, uint8_t) {
    // The three scroller handlers share this test: a click that arrives after the scroller has
    // closed does nothing.
    if (c.m_bScrollerOpen) c.DeleteScrollerButton();
}
void ClickScrollUp(Server_Client& c, uint8_t) {
    if (c.m_bScrollerOpen) c.ScrollUp();
}
void ClickScrollDown(Server_Client& c, uint8_t) {
    if (c.m_bScrollerOpen) c.ScrollDown();
}

// ---- the table

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr uint32_t kOpaque = 0xFFFFFFFF, kNewsD = 0xC0FFFFFF, kTextD = 0xD0FFFFFF, kWaitD = 0xB0FFFFFF;
constexpr uint8_t kFlagsText = 0, kFlagsButton = 4, kFlagsFirstScroll = 8, kFlagsScrollButton = 12;
// Used by rows that open no window and are there for their click. RowsInOrder doesn't compare the
// id of such a look, and these rows have a null text, so they must not be passed to QueueWindow.
constexpr stc::Window kNoLook{};

// A plain white-on-black item of the special menu.
constexpr stc::Window MenuItem(WindowId id, uint16_t height) {
    // kStackedInMenu only holds the place of y; CreateSpecialMenu works out the real one. The
    // height given here must equal the row's menu height, since one sizes the window and the other
    // spaces the stack, and RowsInOrder doesn't compare them.
    return {Byte(id), 226, kStackedInMenu, 300, height, kWhite, kBlack, kWhite, kOpaque, kFlagsButton};
}
// Only the middle one of the three colours can be chosen; the outer two are white. A row that
// needs others, such as the movement switch, writes out its whole look.
constexpr stc::Window Look(WindowId id, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t b, uint32_t d,
                           uint8_t flags) {
    return {Byte(id), x, y, w, h, kWhite, b, kWhite, d, flags};
}

using R = STC_Route;
using W = WindowId;
// clang-format off
constexpr WindowRow kWindows[] = {
    // id, variant, opens a window, look, text, route, menu height, click
    {W::kSpecialMenuButton, 0, true, Look(W::kSpecialMenuButton, 470, 444, 56, 28, kBlack, kOpaque, kFlagsButton),
     "Special Menu", R::kUpdatePacket, 0, &ClickSpecialButton},
    {W::kBuildBuildingBlock, 0, false, kNoLook, nullptr, R::kWindow, 0, &MenuPlayerAction<&RequestBuildingBlock>},
    {W::kBuildKestro, 0, false, kNoLook, nullptr, R::kWindow, 0, &MenuPlayerAction<&RequestKestro>},
    {W::kBuyShield, 0, true, MenuItem(W::kBuyShield, 32),
     "Buy 30 time units of SHIELD OF LUMABEL (Costs 100,000 pocket coins)", R::kWindow, 32, &MenuPlayerAction<&BuyShield>},
    {W::kBuildStoneBlock, 0, false, kNoLook, nullptr, R::kWindow, 0, &MenuPlayerAction<&RequestStoneBlock>},
    {W::kBuyIceCream, 0, true, MenuItem(W::kBuyIceCream, 32),
     "Buy 30 time units of SPIRIT OF ICE CREAM (Costs 250,000 pocket coins)", R::kWindow, 32, &MenuPlayerAction<&BuyIceCream>},
    {W::kLocateNearestEnemy, 0, true, MenuItem(W::kLocateNearestEnemy, 32),
     "Locate Nearest Enemy BuildingBlock (Costs 10,000 Pocket Coins (only if BuildingBlock found))", R::kWindow, 32,
     &MenuPlayerAction<&RequestLocateNearestEnemy>},
    {W::kLocateMillionaire, 0, false, kNoLook, nullptr, R::kWindow, 0, &MenuPlayerAction<&RequestLocateMillionaire>},
    {W::kAwayFromKeyboard, 0, true, MenuItem(W::kAwayFromKeyboard, 16),
     "Toggle away from keyboard status", R::kWindow, 16, &MenuPlayerAction<&RequestAwayToggle>},
    {W::kLocateOwn, 0, true, MenuItem(W::kLocateOwn, 16),
     "Locate Nearest Own BuildingBlock (FREE!)", R::kWindow, 16, &MenuPlayerAction<&RequestLocateOwn>},
    {W::kClientMovementSwitch, 0, true,
     {Byte(W::kClientMovementSwitch), 226, kStackedInMenu, 300, 16, 0xFF0000, 0x800000, 0xFFFF00, kOpaque, kFlagsButton},
     "Client Side Movement is ON.  Click here to turn off.", R::kWindow, 16, &ClickClientMovementSwitch},
    {W::kClientMovementSwitch, 1, true,
     {Byte(W::kClientMovementSwitch), 226, kStackedInMenu, 300, 16, 0x808080, 0x404040, 0xFFFFFF, kOpaque, kFlagsButton},
     "Client Side Movement is OFF.  Click here to turn on.", R::kWindow, 16, &ClickClientMovementSwitch},
    {W::kUpdateNewsButton, 0, true,
     Look(W::kUpdateNewsButton, 358, 432, 108, 40, windows::kNewsButtonBackground, kOpaque, kFlagsButton),
     nullptr, R::kUpdatePacket, 0, &ClickNewsButton},
    // One row serves the news item buttons 12 to 26; each stands kNewsItemStep under the one before.
    {W::kNewsItemFirst, 0, true, Look(W::kNewsItemFirst, 64, 120, 128, 16, kBlack, kNewsD, kFlagsButton),
     nullptr, R::kWindow, 0, &ClickNewsItem},
    {W::kNewsPage, 0, true, Look(W::kNewsPage, 196, 120, 376, 240, kBlack, kNewsD, kFlagsText),
     nullptr, R::kWindow, 0, nullptr},
    {W::kNewsHeader, 0, true, Look(W::kNewsHeader, 64, 100, 508, 16, kBlack, kNewsD, kFlagsButton),
     "GAME UPDATE INFO - Click here to close this.", R::kWindow, 0, &ClickNewsHeader},
    {W::kTextWindow, 0, true, Look(W::kTextWindow, 120, 90, 400, 300, kBlack, kTextD, kFlagsText),
     nullptr, R::kWindow, 0, &ClickTextWindow},
    {W::kRedisplayMotd, 0, true, MenuItem(W::kRedisplayMotd, 16),
     "ReDisplay Login Message Window", R::kWindow, 16, &ClickRedisplayMotd},
    {W::kOwnPropertySwitch, 0, true,
     {Byte(W::kOwnPropertySwitch), 226, kStackedInMenu, 300, 32, kWhite, 0x004000, kWhite, kOpaque, kFlagsButton},
     "Kicking/Destroying your own property is ON.  Click here to TURN OFF.", R::kWindow, 32,
     &MenuPlayerAction<&ToggleOwnPropertyProtection>},
    {W::kOwnPropertySwitch, 1, true,
     {Byte(W::kOwnPropertySwitch), 226, kStackedInMenu, 300, 32, kWhite, 0x008000, kWhite, kOpaque, kFlagsButton},
     "Kicking/Destroying your own property is OFF.  Click here to TURN ON.", R::kWindow, 32,
     &MenuPlayerAction<&ToggleOwnPropertyProtection>},
    {W::kPleaseWait, 0, true, Look(W::kPleaseWait, 256, 0, 128, 64, kBlack, kWaitD, kFlagsButton),
     "Please wait for nearby objects to load...\n(Controlling your player may be slow during this wait.)",
     R::kPleaseWaitWindow, 0, nullptr},
    {W::kLocateTopEnemy, 0, true, MenuItem(W::kLocateTopEnemy, 32),
     "Locate Highest Ranked Enemy BuildingBlock (Costs 50,000 Pocket Coins (only if BuildingBlock found))", R::kWindow, 32,
     &MenuPlayerAction<&RequestLocateTopEnemy>},
    // The scroll text is opened with flags 8 and shown again after a scroll with flags 0.
    {W::kScrollText, 0, true, Look(W::kScrollText, 120, 90, 400, 300, kBlack, kTextD, kFlagsFirstScroll),
     nullptr, R::kScrollerWindow, 0, &ClickScrollText},
    {W::kScrollUp, 0, true, Look(W::kScrollUp, 520, 90, 60, 40, kBlack, kTextD, kFlagsScrollButton),
     "\nUp", R::kScrollerWindow, 0, &ClickScrollUp},
    {W::kScrollDown, 0, true, Look(W::kScrollDown, 520, 350, 60, 40, kBlack, kTextD, kFlagsScrollButton),
     "\nDn", R::kScrollerWindow, 0, &ClickScrollDown},
    {W::kBuyRovuzad, 0, true, MenuItem(W::kBuyRovuzad, 16),
     "Buy 10 Rovuzad for 10,000 coins", R::kWindow, 16, &MenuPlayerAction<&BuyRovuzad>},
};
// clang-format on

constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kWindows); ++i) {
        const WindowRow& row = kWindows[i];
        // The id stands twice in a row that opens a window. A mismatch would create the window
        // under one id while its clicks were looked up under another.
        if (row.opensWindow && row.look.id != Byte(row.id)) return false;
        if (i == 0) continue;
        const WindowRow& before = kWindows[i - 1];
        // The movement switch shows the rule: its second row has the same id and variant 1 = 0 +
        // 1, so it passes. A repeated variant 0 would fail, because the id doesn't rise either.
        const bool nextVariant = before.id == row.id && row.variant == before.variant + 1;
        if (!nextVariant && (Byte(before.id) >= Byte(row.id) || row.variant != 0)) return false;
    }
    return true;
}
// Checked while compiling, so a misplaced or doubled row stops the build. Row searches from the
// start and would return the first of two equal rows, leaving the second one unreachable.
static_assert(RowsInOrder(), "rows by rising id, a switch's variants together, each look under its own id");

// ---- the special menu

enum class ShownTo : uint8_t { kEveryone, kMasterAdministrator, kPlayers };
// The order of these rows is the stacking order; heights and texts come from kWindows. Each id
// needs a row there with a text, for every variant that VariantFor can return.
struct MenuItemRow {
    WindowId id;
    ShownTo shownTo;
};
// From the bottom of the screen upwards.
constexpr MenuItemRow kMenuItems[] = {
    {W::kLocateNearestEnemy, ShownTo::kEveryone},  {W::kAwayFromKeyboard, ShownTo::kEveryone},
    {W::kLocateOwn, ShownTo::kEveryone},           {W::kClientMovementSwitch, ShownTo::kMasterAdministrator},
    {W::kRedisplayMotd, ShownTo::kEveryone},       {W::kBuyShield, ShownTo::kEveryone},
    {W::kBuyIceCream, ShownTo::kEveryone},         {W::kOwnPropertySwitch, ShownTo::kPlayers},
    {W::kLocateTopEnemy, ShownTo::kPlayers},       {W::kBuyRovuzad, ShownTo::kPlayers},
};
// Deleted on closing whether or not each was opened; 4 is deleted too, though never shown.
constexpr WindowId kMenuClosing[] = {W::kBuyShield,      W::kBuildStoneBlock,       W::kBuyIceCream,
                                     W::kLocateNearestEnemy, W::kAwayFromKeyboard, W::kLocateOwn,
                                     W::kClientMovementSwitch, W::kRedisplayMotd,   W::kOwnPropertySwitch,
                                     W::kLocateTopEnemy,  W::kBuyRovuzad};

bool Shown(const Server_Client& c, ShownTo shownTo) {
    switch (shownTo) {
        case ShownTo::kEveryone: return true;
        case ShownTo::kPlayers: return c.m_pPlayer != nullptr;
        case ShownTo::kMasterAdministrator:
            // An exact match, not a minimum: a player of another admin level doesn't get the item.
            // The null test has to come first.
            return c.m_pPlayer != nullptr && c.m_pPlayer->m_sAdminLevel == Server_Player::kMasterAdminLevel;
    }
    return false;
}

// The look and text of a switch follow the state at the moment the menu opens.
uint8_t VariantFor(const Server_Client& c, WindowId id) {
    // The two switches run in opposite senses. Movement allowed gives variant 0, the ON text.
    if (id == W::kClientMovementSwitch) return c.m_bClientMovementAllowed ? 0 : 1;
    // Protection turned on gives variant 1, whose text says that kicking your own property is OFF.
    // Without a player the answer is variant 0.
    if (id == W::kOwnPropertySwitch) return c.m_pPlayer != nullptr && c.m_pPlayer->m_bOwnPropertyProtected ? 1 : 0;
    return 0;
}

void QueueColour(Server_Client& c, WindowId id, uint32_t background) {
    Packet* packet = NewStcPacket(STC_Route::kWindow);
    stc::AppendSetWindowColour(*packet, Byte(id), background);
    QueueStcPacket(c, STC_Route::kWindow, packet);
}

}  // namespace

namespace windows {

// Both id and variant must match. The result points into the constant table, so it stays valid and
// is not to be freed; it is null when there is no such row.
const WindowRow* Row(WindowId id, uint8_t variant) {
    for (const WindowRow& row : kWindows)
        if (row.id == id && row.variant == variant) return &row;
    return nullptr;
}

// Lookup for a raw id from a click. Ids 13 to 26 share the row of 12, and an id without a row
// gives null. No variant is asked for, so the variants of a switch must share one click handler,
// as they do now.
const WindowRow* Row(uint8_t id) {
    if (id > Byte(W::kNewsItemFirst) && id <= Byte(W::kNewsItemLast)) return Row(W::kNewsItemFirst);
    return Row(static_cast<WindowId>(id));
}

std::span<const WindowRow> Table() { return kWindows; }

void QueueWindow(Server_Client& client, const stc::Window& look, std::string_view text) {
    Packet* packet = NewStcPacket(STC_Route::kWindow);
    stc::AppendCreateWindow(*packet, look, text);
    QueueStcPacket(client, STC_Route::kWindow, packet);
}

}  // namespace windows

// The caption is the whole file, an empty file giving an empty caption; only a file that cannot
// be read gives the built-in one.
void Server_Client::SendSpecialButton() {
    // Both buttons travel in the client's update packet rather than on the window channel, so
    // without such a packet nothing is sent.
    if (m_pUpdatePacket == nullptr) return;
    const WindowRow& button = *windows::Row(W::kSpecialMenuButton);
    stc::AppendCreateWindow(*m_pUpdatePacket, button.look, button.text);
    std::string caption;
    if (!platform::ReadFileStart(windows::kWhenUpdatedFile, windows::kMaxFileTextBytes, caption))
        caption = windows::kDefaultNewsCaption;
    // The news button's row has a null text; its caption is supplied here instead.
    stc::AppendCreateWindow(*m_pUpdatePacket, windows::Row(W::kUpdateNewsButton)->look, caption);
}

void Server_Client::CreateSpecialMenu() {
    m_bMenuOpen = 1;
    QueueColour(*this, W::kSpecialMenuButton, windows::kHighlight);
    // Height used so far, measured upwards from kMenuBottom. A client without a player gets six
    // items, and after each the height is the first gap plus 32, 48, 64, 80, 112 and 144.
    uint16_t stacked = windows::kMenuFirstGap;
    for (const MenuItemRow& item : kMenuItems) {
        // Skipped before its height is added, so a hidden item leaves no gap in the stack.
        if (!Shown(*this, item.shownTo)) continue;
        const WindowRow& row = *windows::Row(item.id, VariantFor(*this, item.id));
        // Added before y is set because y is the item's top edge: the first item, 32 high, starts
        // at kMenuBottom minus the gap minus 32.
        stacked = static_cast<uint16_t>(stacked + row.menuHeight);
        stc::Window look = row.look;
        // The sum must stay within kMenuBottom or y wraps to a huge value. With all ten items
        // shown it is the first gap plus 240, which matters when adding items.
        look.y = static_cast<uint16_t>(windows::kMenuBottom - stacked);
        windows::QueueWindow(*this, look, row.text);
    }
}

void Server_Client::DeleteSpecialMenu() {
    m_bMenuOpen = 0;
    Packet* packet = NewStcPacket(STC_Route::kWindow);
    stc::AppendSetWindowColour(*packet, Byte(W::kSpecialMenuButton), windows::kPlainBackground);
    // An item added to kMenuItems must be added to kMenuClosing too, or its window stays on the
    // client's screen after the menu has closed.
    for (WindowId id : kMenuClosing) stc::AppendDeleteWindow(*packet, Byte(id));
    QueueStcPacket(*this, STC_Route::kWindow, packet);
}

void Server_Client::HandleServerButtonClick(uint8_t windowId) {
    const WindowRow* row = windows::Row(windowId);
    // Unknown ids and windows without a click, such as the news page, are ignored. The raw id is
    // passed on, not the row's, so that a news button can tell which one it is.
    if (row != nullptr && row->onClick != nullptr) row->onClick(*this, windowId);
}

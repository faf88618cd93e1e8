#include "replication/QueryExtensions.h"

#include <array>
#include <string>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "game/Prices.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"

namespace {

using SC = Server_Client;

constexpr uint8_t kOffered = 1;            // the value of an offer in the welcome
constexpr uint8_t kCostChartRequest = 1;   // only this answer asks for the chart; other non-zero answers do not

// clang-format off
constexpr std::array<QueryExtension, 10> kExtensions = {{
    //  name                        capability set by the answer   welcome shown+1 chart
    {"QAX_MSG_COMMAND",             nullptr,                       true,   false,  false},
    {"QAX_CACHE_STRINGS",           &SC::m_bCacheStrings,          false,  false,  false},
    {"QAX_FASTADD_NORMALPADS",      &SC::m_bFastPadAdd,            false,  false,  false},
    {"QAX_ALPHA_BLEND_SUPPORT",     &SC::m_bAlphaBlend,            false,  false,  false},
    {"QAX_LOGIN_WITH_HIDE",         &SC::m_bLoginWithHide,         false,  false,  false},
    {"QAX_CSE1",                    &SC::m_bClientSideEffects,     true,   false,  false},
    {"QAX_CHAT_CHANNELS",           &SC::m_bChatChannels,          false,  false,  false},
    {"QAX_MULTI_UDP_CHANNEL",       &SC::m_bMultiChannel,          true,   false,  false},
    {"QAX_HOW_MANY_LOGGED_IN",      nullptr,                       false,  true,   false},
    {"QAX_COST_CHART_SUPPORT",      nullptr,                       false,  false,  true},
}};

// The prices of what a player can buy, as the building rules charge them.
constexpr std::array<CostChartEntry, 5> kCostChart = {{
    {"STONEBLOCK",          uint32_t{prices::kStoneBlock}},
    {"PERSONAL_BOUNCYPAD",  uint32_t{prices::kFlatStoneBlock}},
    {"KESTROCUBE",          uint32_t{prices::kKestroCube}},
    {"BUILDINGBLOCK",       uint32_t{prices::kBuildingBlock}},
    {"IRSCUBE",             uint32_t{prices::kIRSCube}},
}};
// clang-format on

constexpr bool NamesAreDistinct() {
    for (size_t i = 0; i < kExtensions.size(); ++i)
        for (size_t j = i + 1; j < kExtensions.size(); ++j)
            if (kExtensions[i].name == kExtensions[j].name) return false;
    return true;
}
static_assert(NamesAreDistinct(), "the first equal name decides, so each name appears once");

}  // namespace

std::span<const QueryExtension> QueryExtensionTable() { return kExtensions; }

const QueryExtension* FindQueryExtension(std::string_view name) {
    for (const QueryExtension& e : kExtensions)
        if (e.name == name) return &e;
    return nullptr;
}

uint8_t QueryExtensionAnswer(std::string_view name, uint8_t shownPlayers) {
    const QueryExtension* e = FindQueryExtension(name);
    if (e == nullptr || !e->answersShownPlayers) return 0;
    return static_cast<uint8_t>(shownPlayers + 1u);
}

void AppendQueryExtensionOffers(Packet& p) {
    for (const QueryExtension& e : kExtensions)
        if (e.offeredAtWelcome) stc::AppendQueryExtension(p, e.name, kOffered);
}

std::span<const CostChartEntry> CostChart() { return kCostChart; }

void AppendCostChart(Packet& p) {
    for (const CostChartEntry& entry : kCostChart) stc::AppendCostChartEntry(p, entry.item, entry.price);
}

// ---------------------------------------------------------------- the client's two messages

// CTS_QUERY_EXTENSION (after the code byte)
//   0  u32  n
//   4  n    extension name
// The answer echoes the name as received, so a name too long to echo in one datagram gets none.
void Server_Client::HandleQueryExtension(Packet& packet, uint8_t shownPlayers) {
    std::string name;
    if (!packet.ReadText(name)) return;
    constexpr size_t kCodeBytes = 1, kValueBytes = 1;
    if (stc::CappedTextBytes(name.size(), kCodeBytes, kValueBytes) < name.size()) {
        if (!m_bLongQueryWarned) LogChat("WARNING", "A query extension name too long to answer was ignored.");
        m_bLongQueryWarned = 1;
        return;
    }
    Packet* answer = NewStcPacket(STC_Route::kQueryExtensionAnswer);
    stc::AppendQueryExtension(*answer, name, QueryExtensionAnswer(name, shownPlayers));
    QueueStcPacket(*this, STC_Route::kQueryExtensionAnswer, answer);
}

// CTS_QUERY_EXTENSION_RESPONSE (after the code byte)
//   0    u32  n
//   4    n    extension name
//   4+n  u8   the client's answer: 0 not supported
void Server_Client::HandleQueryExtensionResponse(Packet& packet) {
    std::string name;
    uint8_t answer = 0;
    if (!packet.ReadText(name) || packet.ReadU8(answer) != 1) return;
    const QueryExtension* e = FindQueryExtension(name);
    if (e == nullptr) return;
    if (e->capability != nullptr) {
        this->*(e->capability) = answer != 0 ? 1 : 0;
    } else if (e->sendsCostChart && answer == kCostChartRequest) {
        Packet* chart = NewStcPacket(STC_Route::kCostChart);
        AppendCostChart(*chart);
        QueueStcPacket(*this, STC_Route::kCostChart, chart);
    }
}

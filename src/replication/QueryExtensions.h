#pragma once
// The query extensions: names by which server and client tell each other which optional features
// they support. A client asks about a name (message 12) and gets a value back; it answers a name
// (message 13) and, for a capability name, sets that flag of its record, which every later message
// to it follows. One table holds every name the server knows; the cost chart, which one name asks
// for, is the other table here.
//
// Names are compared exactly: same length, same bytes, letter case counts.
#include <cstdint>
#include <span>
#include <string_view>

class Packet;
class Server_Client;

struct QueryExtension {
    std::string_view name;
    uint8_t Server_Client::*capability;  // set to (answer != 0) by the client's answer; null for none
    bool offeredAtWelcome;               // offered with value 1 in a successful login's welcome
    bool answersShownPlayers;            // a query is answered with the shown players + 1 (8 bits)
    bool sendsCostChart;                 // a client's answer of exactly 1 asks for the cost chart
};

std::span<const QueryExtension> QueryExtensionTable();
// The entry of exactly this name; null for a name the server does not know.
const QueryExtension* FindQueryExtension(std::string_view name);

// The value a query for the name is answered with.
uint8_t QueryExtensionAnswer(std::string_view name, uint8_t shownPlayers);

// Appends one STC_QUERY_EXTENSION with value 1 for each name offered at the welcome, in table order.
void AppendQueryExtensionOffers(Packet& p);

struct CostChartEntry {
    std::string_view item;
    uint32_t price;  // pocket coins
};
std::span<const CostChartEntry> CostChart();
// Appends the whole chart, one STC_COST_CHART_ENTRY per item, in chart order.
void AppendCostChart(Packet& p);

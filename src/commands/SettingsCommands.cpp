// The commands of the tunable settings: one row of the administrator table for each command of
// each row of the settings table, all served by one action that reads the setting's row.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/AdminCommands.h"
#include "persistence/Settings.h"
#include "replication/Server_Client.h"
#include "server/Server.h"

namespace {

// The reply with its one "%d", "%f" or "%s" replaced by the value's text.
std::string WithValue(std::string_view reply, const std::string& value) {
    // For the reply "Set to %d." and the value "20", at is 7: the text before it is kept, two
    // characters are skipped and "." follows, giving "Set to 20.". The skip is fixed at two, so a
    // longer form such as "%.2f" would leave its tail in the reply.
    const size_t at = reply.find('%');
    if (at == std::string_view::npos || at + 1 >= reply.size()) return std::string(reply);
    return std::string(reply.substr(0, at)) + value + std::string(reply.substr(at + 2));
}

std::string ValueText(SettingCommandKind kind, double value) {
    if (kind == SettingCommandKind::Real) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", value);
        return text;
    }
    if (kind == SettingCommandKind::Toggle) return value != 0.0 ? "ENABLED" : "DISABLED";
    // The cast drops the fraction, so 2.9 is shown as "2".
    return std::to_string(static_cast<long long>(value));
}

void AC_ChangeSetting(Server& server, Server_Client* client, const CommandLine& words) {
    const SettingCommand* command = nullptr;
    const SettingRow* row = FindSettingByCommand(words.command, &command);
    if (row == nullptr) return;
    // Checked before anything is stored, so a refused speaker leaves the setting unchanged.
    if (row->coinPermissionRefusal != nullptr && !CheckCoinPermission(client, row->coinPermissionRefusal)) return;

    double wanted = 0.0;
    switch (command->kind) {
        case SettingCommandKind::Integer: wanted = words.parm1Int; break;
        case SettingCommandKind::Real: wanted = words.parm1Float; break;
        case SettingCommandKind::TurnOn: wanted = 1.0; break;
        case SettingCommandKind::TurnOff: wanted = 0.0; break;
        case SettingCommandKind::Toggle: wanted = SettingValue(*row, server, client) != 0.0 ? 0.0 : 1.0; break;
        case SettingCommandKind::None: return;
    }
    // The reply is built from the value SetSetting returns, not from the one asked for.
    const double stored = SetSetting(*row, server, wanted, client);
    if (row->effect == SettingEffect::ShareByteBudget) server.PutRateLimitOnClients();

    // A stored zero takes the row's own reply, whichever command led to it.
    if (stored == 0.0 && row->replyForZero != nullptr) {
        ReplyFromServer(client, row->replyForZero);
        return;
    }
    ReplyFromServer(client, WithValue(command->reply, ValueText(command->kind, stored)));
}

std::vector<CommandEntry> BuildRows() {
    std::vector<CommandEntry> rows;
    for (const SettingRow& row : SettingsTable()) {
        for (const SettingCommand& command : row.commands) {
            if (command.kind == SettingCommandKind::None) continue;
            // An empty short spelling would match an empty command word, so the long one is
            // repeated instead.
            const std::string_view shortSpelling = command.shortSpelling.empty() ? command.longSpelling : command.shortSpelling;
            rows.push_back({command.longSpelling, shortSpelling, row.level, nullptr, AC_ChangeSetting});
        }
    }
    return rows;
}

}  // namespace

CommandTable SettingsCommandRows() {
    // Built on the first call and kept, because the returned span does not own the rows it points
    // to.
    static const std::vector<CommandEntry> rows = BuildRows();
    return rows;
}

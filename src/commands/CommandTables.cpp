/*
 * Joins the administrator rows of seven themed files into one vector, a function-local static that
 * is filled on the first call and then serves all later calls unchanged.
 */
#include "commands/CommandTables.h"

#include <initializer_list>
#include <vector>

#include "commands/AdminCommands.h"
#include "commands/WorldCommands.h"

CommandTable AdminCommandRows() {
    static const std::vector<CommandEntry> rows = [] {
        std::vector<CommandEntry> joined;
        for (CommandTable part : {WorldCommandRows(), LiftCommandRows(), PowerupCommandRows(), CubeCommandRows(),
                                  AdminPlayerCommandRows(), SettingsCommandRows(), StatisticsCommandRows()})
            joined.insert(joined.end(), part.begin(), part.end());
        return joined;
    }();
    return rows;
}

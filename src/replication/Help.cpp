// The help pages: fixed texts chosen by a topic word and shown in the text window. The texts name
// the commands as players type them and are shown as they stand.
//
// Main thread only.
#include "replication/Help.h"

#include <string>

#include "replication/Server_Client.h"

namespace {

// "goalpad"
constexpr const char kPageGoalpad[] =
    "ADMIN HELP - GOALPAD COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/gp [coins] [message] - Converts the selected entity to a goalpad, sets its coin reward to [coins], sets its message to [message], and sets its respawn point to your current position.\n"
    "/gms [message] - Sets selected goalpad to [message]\n"
    "/ga [coins] - Converts the selected entity to a goalpad, and sets its coin reward to [coins]\n"
    "/grprh - Sets selected goalpad's respawn point to your current position\n"
    "/gps [i] - Sets Rovuzad cost (negative value) or reward (positive value) to [i]";

// "powerup"
constexpr const char kPagePowerup[] =
    "ADMIN HELP - POWERUP COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "The following commands place a powerup where you are:\n"
    "/pmh - Rock of Zirovu Moon\n"
    "/psh - Spirit of Kestro\n"
    "/pjh - Jump High Effect\n"
    "/pth - Tri-Fire\n"
    "/pgfh - Giant FireBlocks\n"
    "/pr_gok - Gloves of Krellhorn\n"
    "/pr_dtl - Drive the Lumabel\n"
    "/pr_soc - Spirit of Cookie\n"
    "/pr_sbd - StoneBlock Destroyer\n"
    "/pr_bos - Cola of Zirovu\n"
    "/pr_rp - Powerdown (Labelled \"Remove Powerups\")\n"
    "\n"
    "/dptc - Displays powerup table count\n"
    "/dpte [i] - Displays info about powerup table entry [i]\n"
    "/rpte [i] - Removes powerup table entry [i]\n"
    "/fps - Forces all powerups to spawn";

// "pop_princess"
constexpr const char kPagePopPrincess[] =
    "ADMIN HELP - POP PRINCESS COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/alrh - Adds a LumabelCube at your position\n"
    "/asrh - Adds a SerafindeCube at your position\n"
    "/agrh - Adds a GrumboldCube at your position\n"
    "/dag - Destroys all GrumboldCubes in the world\n"
    "/wtg [i] - Warps yourself to Grumbold number [i] and selects it\n"
    "/sgt [i (2-255)] - Sets texture of any future GrumboldCubes (default: 100)\n"
    "/srhg [i] - Sets reward for hitting Grumbold with FireBlock (default: 1000)\n"
    "/wtlu [i] - Warps yourself to lumabel number [i]\n"
    "/wts [i] - Warps yourself to serafinde number [i]\n"
    "/spps [i (0-64)] - Sets how many ticks elapse before a Lumabel/Serafinde moves.\n"
    "/lla [i] - Sets coin reward for LumabelCube landing on selected entity to [i]\n"
    "/stop_p - Temporarily pauses all Lumabels, Serafindes, and Grumbold\n"
    "/start_p - Resumes all temporarily paused Lumabels, Serafindes, and Grumbold\n"
    "/kapp - Kills and resets all Princesses";

// "players"
constexpr const char kPagePlayers[] =
    "ADMIN HELP - PLAYER COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/spp [playername] [x] [y] [z] - Sets position of player to [x] [y] [z]\n"
    "/dpc [playername] - Displays how many pocket coins a player has\n"
    "/dpto [playername] - Displays how long a player has been offline\n"
    "/dpp [playername] - Displays a player's position\n"
    "/wpts [playername] - Warps player to your position\n"
    "/wstp [playername] - Warps you to a player's position\n"
    "/saa [playername] [i] - Sets admin access level for a player\n"
    "/daa [playername] - Displays a player's admin access level\n"
    "/eacc [playername] - Lets an admin use coin changing commands\n"
    "/dacc [playername] - Stops an admin from using coin changing commands\n"
    "/rcp - Raises players that are conflicted with objects";

// "entity"
constexpr const char kPageEntity[] =
    "ADMIN HELP - ENTITY COMMANDS (Part 1)\n"
    "Click on this window to close it.\n"
    "\n"
    "/ba [i] - Sets bouncy amount of selected entity to [i]\n"
    "/ss [x] [y] [z] - Set size of selected entity to [x] [y] [z]\n"
    "/sp [x] [y] [z] - Set position of selected entity to [x] [y] [z]\n"
    "/cap - Copies and pastes the selected entity to a new entity\n"
    "/ctr - Converts selected entity into a room\n"
    "/s_pitch [i] - /s_yaw [i] - s_roll [i] - These commands set an entity's rotation\n"
    "/spt [y] - Sets the top of the selected entity to [y]\n"
    "\n"
    "/sksph [f] - Sets how much an Kestro shrinks when a player hits it with a FireBlock.  (Default: 0.02)\n"
    "/skcsph [i] - Sets how many coins a player can steal from an Kestro for each hit.  (Default: 1)\n"
    "/sssph [f] - Sets how much a StoneBlock shrinks when a player hits it with a FireBlock.  (Default: 0.007)\n"
    "/sbbsph [f] - Sets how much a BuildingBlock shrinks when a player hits it with a FireBlock.  (Default: 0.06)\n"
    "/spmg [n (1-?)] - Makes it so that only 1/nth of all moving property is moving at a time.  (Default: 8)  Higher values reduce lag, but also make property move slower.\n"
    "/smpmpt [n (0-?] - Set maximum number of properties that move per tick (default is 5).";

// "entity2"
constexpr const char kPageEntity2[] =
    "ADMIN HELP - ENTITY COMMANDS (Part 2)\n"
    "Click on this window to close it.\n"
    "\n"
    "/st [i] - Sets texture number of selected entity to [i]\n"
    "/gt - Displays texture number of selected entity\n"
    "/akh - Allows Kestros to be built on selected entity (default for new entities)\n"
    "/dkh - Prohibits Kestros from being built on selected entity\n"
    "/lla [i] - Sets coin reward for LumabelCube landing on selected entity to [i]\n"
    "/et - Changes selected entity into a TagPad\n"
    "/ta [i] - Sets the amount of coins the TagPad gives per second\n"
    "/tlt [i] - Sets how many minutes a TagPad will be locked when a player tags it\n"
    "/dt - Changes selected TagPad back into normal entity\n"
    "/fde - Anybody who lands on selected entity will receive NO FLYING ALLOWED powerup\n"
    "/fdd - Disables /fde for the selected entity.\n"
    "/fre - Anybody who lands on selected entity will be allowed to fly again.\n"
    "/frd - Disables /fre for the selected entity.\n"
    "/alpha [i] - Sets alpha blend factor of entity to a value between 0-255 (0 = invisible) (255 = opaque (default)).";

// "lift"
constexpr const char kPageLift[] =
    "ADMIN HELP - LIFT COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/el - Turns selected entity into a lift (with end spot/speed reset) (start point = entity's current pos)\n"
    "/dl - Turns selected entity into a non-lift\n"
    "/sleh - Sets lift's end point to your current position\n"
    "/sls [i] - Sets lift's speed\n"
    "/wtl [i] - Warps your player to lift number i in the world\n"
    "/stoplifts - Temporarily pauses all lifts in the world (not saved in data file)\n"
    "/startlifts - Restarts lifts that were temporarily paused\n"
    "/msl - Turns selected entity into a spline lift\n"
    "/asp - Adds control point to a spline lift\n"
    "/fsl - Finalizes a spline lift and starts it moving\n";

// "other"
constexpr const char kPageOther[] =
    "ADMIN HELP - OTHER COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/stats - Displays stats\n"
    "/ei - Enable the building of IRS Cubes on this server\n"
    "/di - Disable the building of IRS Cubes on this server\n"
    "/usbl [i (6-16)] - Sets the UDP packet send buffer limit for each client (default: 6)\n"
    "/sbsl [i] - Restricts the total number of bytes the server can send over the Internet per 1/30th of a second.  If you specify 0, the restriction is removed.\n"
    "/dbsl - Displays the total number of bytes the server can send over the Internet per 1/30th of a second.\n"
    "/bp - Build Palace (also a non-admin command)\n"
    "/dapc - Destroy all PalaceCubes\n"
    "/kick - Kick a player\n"
    "/hide - Makes you appear offline to others (use again to turn off)\n"
    "/compact_save_on - Turns compact save mode on.  Future /saves will generate smaller data files, but they may be incompatible with other versions of the ZUM server EXE.\n"
    "/compact_save_off - Turns compact save mode off.";

// "jail"
constexpr const char kPageJail[] =
    "ADMIN HELP - JAIL COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/je - Jail is enabled on this surface\n"
    "/jd - Jail is disabled on this surface\n"
    "/jre - Jail release is enabled on this surface\n"
    "/jrd - Jail release is disabled on this surface\n";

// "vell"
constexpr const char kPageVell[] =
    "ADMIN HELP - VELL COMMANDS\n"
    "Click on this window to close it.\n"
    "\n"
    "/snl [label] - Sets label of a NormalPad\n"
    "/itp - Index TagPads\n"
    "/ia - Index Admins\n"
    "/ip - Index Powerups\n";

// any other word, an empty one included
constexpr const char kMenuPage[] =
    "ADMIN HELP - HELP MENU\n"
    "Type one of the following in the chat window to access the matching help section.  Click on this window to close this window.\n"
    "\n"
    "/help goalpad - Display goalpad commands\n"
    "/help powerup - Display powerup commands\n"
    "/help pop_princess - Display commands that have to do with LumabelCubes and SerafindeCubes\n"
    "/help players - Display player commands\n"
    "/help entity - Display entity commands (page 1)\n"
    "/help entity2 - Display entity commands (page 2)\n"
    "/help lift - Display lift commands\n"
    "/help other - Display other commands\n"
    "/help vell - Display vellmorrow's commands";

// The "server" page names the project's web page.
const std::string& ServerPage() {
    // Built on the first request for this page and kept, so later calls get the same string.
    // kProjectWebPage is a pointer and not a literal, so the compiler can't join it to the text
    // around it as it joins adjacent literals. The first piece is wrapped in std::string because +
    // needs a string object on one side; two plain character pointers can't be added.
    static const std::string page = std::string("TARNWICK\n"
                                                "Version 1.0.0.28 Hotfix 2\n"
                                                "\n"
                                                "Tarnwick was last found at ") +
                                    kProjectWebPage + "\n";
    // Goes out by reference on purpose. HelpPage passes on the c_str() of this very object, and
    // the pointer holds only because the string is static and const. Returning a copy would leave
    // that caller with a pointer into a destroyed temporary.
    return page;
}

// One row of the lookup table. The table is constexpr, so a row can point at the constant page
// arrays but not at a string joined at run time; a null page marks that case and HelpPage resolves
// it. A new topic needs a page and a row, and the menu text is written separately, so a row here
// adds no line there.
struct HelpTopic {
    const char* word;
    const char* page;  // null: the server page
};
// Looked up in this order; a topic matches only as a whole word, in any letter case.
constexpr HelpTopic kTopics[] = {
    {"goalpad", kPageGoalpad}, {"powerup", kPagePowerup}, {"pop_princess", kPagePopPrincess},
    {"players", kPagePlayers}, {"entity", kPageEntity},   {"entity2", kPageEntity2},
    {"lift", kPageLift},       {"other", kPageOther},     {"jail", kPageJail},
    {"vell", kPageVell},       {"server", nullptr},
};

// Shifts a capital by its distance from 'A': 'C' is 2 past 'A' and becomes 'a' + 2, which is 'c'.
// The sum is done in int, hence the cast back. Digits, '_' and bytes beyond ASCII fail the range
// test and come back unchanged, including those that are negative where char is signed.
// std::tolower would depend on the locale and must not be given such negative values.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Works on explicit lengths, so neither word has to end in a zero byte and the topic may be a
// slice of a longer text. Both sides are folded, so a table word would match even if it were
// written with capitals.
bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
    // Must come before the loop, which indexes b with a's length and would read past the end of a
    // shorter b. It also rules out prefixes: "entity" has 6 characters and "entity2" has 7, so
    // neither matches the other.
    if (a.size() != b.size()) return false;
    // Stops at the first pair that still differs after folding. "LiFt" against "lift" passes all
    // four pairs, while "left" fails at the second, 'e' against 'i'.
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    // Two empty words would also end here as equal, since the loop has nothing to compare. No
    // table word is empty, so an empty topic still matches no row.
    return true;
}

}  // namespace

// Gives a usable page for whatever word comes in, never null, and the caller must not free it. The
// topic is compared as it is, without trimming: "lift " with a trailing space has 5 characters and
// gets the menu.
const char* HelpPage(std::string_view topic) {
    // The words in the table are distinct, so at most one row can match and the row order doesn't
    // change the result. For "Entity2" the "entity" row fails on length and the next one matches.
    // The null test has to stay, because the "server" row would otherwise return null to the
    // caller.
    for (const HelpTopic& t : kTopics)
        if (SameWordIgnoringCase(topic, t.word)) return t.page != nullptr ? t.page : ServerPage().c_str();
    // Reached once all rows have failed. "entity3" is as long as "entity2" but differs in its last
    // character, so it ends here, as does an empty topic.
    return kMenuPage;
}

// A null topic is turned into an empty one first, because building a string_view from a null
// pointer is undefined behaviour: it measures the text to find its length. A missing word
// therefore shows the menu, just like an unknown one.
void Server_Client::SendAdminHelp(const char* topic) { SendMOTDWindowText(HelpPage(topic != nullptr ? topic : "")); }

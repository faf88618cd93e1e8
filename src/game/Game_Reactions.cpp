// The kinds' reactions to what a mover's pass hit.
#include "game/Game.h"
#include "world/CoreVelocityClipping_2.h"

// Pending: the kinds' reaction rules replace these.
namespace {

void ReportPendingReaction(Game& g, const char* reaction) {
    if (vc::g_pfnPendingReactionProbe != nullptr) vc::g_pfnPendingReactionProbe(g, reaction);
}

}  // namespace

void Game::Player_ReactToLanding() { ReportPendingReaction(*this, "Player_ReactToLanding"); }
void Game::Player_ReactToHit_General() { ReportPendingReaction(*this, "Player_ReactToHit_General"); }
void Game::NP_ReactToHit_General() { ReportPendingReaction(*this, "NP_ReactToHit_General"); }
void Game::LMC_ReactToHit_General() { ReportPendingReaction(*this, "LMC_ReactToHit_General"); }

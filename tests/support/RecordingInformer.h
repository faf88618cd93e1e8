#pragma once
// A client informer that records every call in order, for tests of the game rules:
//   testsupport::RecordingInformer informer;  game.SetClientInformer(&informer);
//   ... EXPECT_EQ(informer.CountUpdated(pad), 1u);
#include <functional>
#include <string>
#include <vector>

#include "game/ClientInformer.h"

namespace testsupport {

class RecordingInformer : public ClientInformer {
public:
    enum class Kind { Updated, AboutToBeRemoved, ChatToAll, ChatToPlayer };
    struct Call {
        Kind kind;
        const void* subject;  // the entity or player; null for chat to all
        std::string sender, text;
    };

    void InformClients_EntityUpdated(Server_Entity* entity) override { m_calls.push_back({Kind::Updated, entity, {}, {}}); }
    void InformClients_EntityAboutToBeRemoved(Server_Entity* entity) override {
        m_calls.push_back({Kind::AboutToBeRemoved, entity, {}, {}});
        if (m_onRemoved) m_onRemoved(entity);
    }
    void SendChatMessageToAll(const std::string& sender, const std::string& text) override {
        m_calls.push_back({Kind::ChatToAll, nullptr, sender, text});
    }
    void SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) override {
        m_calls.push_back({Kind::ChatToPlayer, player, sender, text});
    }

    size_t Count(Kind kind, const void* subject) const {
        size_t n = 0;
        for (const Call& c : m_calls) n += c.kind == kind && c.subject == subject;
        return n;
    }
    size_t CountUpdated(const void* entity) const { return Count(Kind::Updated, entity); }
    size_t CountRemoved(const void* entity) const { return Count(Kind::AboutToBeRemoved, entity); }
    const std::vector<Call>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

    // Runs during each about-to-be-removed call (a test can look at the world at that moment).
    std::function<void(Server_Entity*)> m_onRemoved;

private:
    std::vector<Call> m_calls;
};

}  // namespace testsupport

#pragma once
// Bare entities for tests of a zone grid alone (no world): plain Server_Entity records that carry
// a kind's type code and rotation-ignored bit as the factory would set them. Owns them; they must
// be out of every grid before the owner goes.
#include <memory>
#include <vector>

#include "world/Server_Entity.h"

namespace testsupport {

class GridEntities {
public:
    GridEntities() = default;
    GridEntities(const GridEntities&) = delete;
    GridEntities& operator=(const GridEntities&) = delete;

    Server_Entity* Make(uint8_t type, ZUMVector position, ZUMVector size) {
        auto entity = std::make_unique<Server_Entity>();
        entity->SetTypeCode(type);
        entity->SetRotationIgnored(type != kType_NormalPad);  // only pads may be turned
        entity->m_vPosition = position;
        entity->m_vSize = size;
        m_entities.push_back(std::move(entity));
        return m_entities.back().get();
    }
    static void SetPlayerBuilt(Server_Entity* e, bool on) { e->SetPlayerBuilt(on); }
    static void SetMoving(Server_Entity* e, bool on) { e->SetMovingBit(on); }
    static void SetYaw(Server_Entity* e, float yaw) { e->SetYaw(yaw); }

private:
    std::vector<std::unique_ptr<Server_Entity>> m_entities;
};

}  // namespace testsupport

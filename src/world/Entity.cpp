/*
 * Holds the parts of an entity that live outside its plain fields: the shared label text and the
 * sparse attribute list, plus the box contact test. Labels are found by walking a byte tree rooted
 * in one static node, so entities hold borrowed pointers into it, while each entity's attributes
 * are its own.
 */
#include "world/Entity.h"

EntityStringCacheEntry Entity::m_sESCE;

EntityStringCacheEntry::~EntityStringCacheEntry() {
    for (EntityStringCacheEntry* child : m_apChildren) delete child;
    delete m_pText;
}

const std::string* EntityStringCacheEntry::Intern(const std::string& text) {
    EntityStringCacheEntry* node = this;
    for (char c : text) {
        // A reference to the parent's slot, so storing a new node in it also links that node into
        // the tree. The label "ab" ends at child 97, then 98, and "abc" continues from there.
        EntityStringCacheEntry*& child = node->m_apChildren[static_cast<unsigned char>(c)];
        if (child == nullptr) child = new EntityStringCacheEntry();
        node = child;
    }
    if (node->m_pText == nullptr) node->m_pText = new std::string(text);
    return node->m_pText;
}

Entity::~Entity() {
    delete m_pRotation;
    delete m_pAttributes;
}

void Entity::SetLabel(const std::string& text) {
    m_pLabel = text.empty() ? nullptr : m_sESCE.Intern(text);
}

void Entity::SetEEA(uint8_t code, uint32_t value) {
    if (value == 0) {
        if (m_pAttributes == nullptr) return;
        for (uint32_t i = 0; i < m_pAttributes->Count(); ++i) {
            if ((*m_pAttributes)[i]->code != code) continue;
            // Erasing shifts the later indexes, so the loop must stop here. One match is enough,
            // since setting a code again overwrites its entry.
            delete m_pAttributes->Erase(i);  // the others keep their order
            break;
        }
        if (m_pAttributes->IsEmpty()) {
            delete m_pAttributes;
            m_pAttributes = nullptr;
        }
        return;
    }
    if (m_pAttributes == nullptr) m_pAttributes = new ExtendedEntityAttributeList();
    for (ExtendedEntityAttribute* attribute : *m_pAttributes) {
        if (attribute->code == code) {
            attribute->value = value;
            return;
        }
    }
    m_pAttributes->Append(new ExtendedEntityAttribute{code, value});
}

uint32_t Entity::GetEEA(uint8_t code) const {
    if (m_pAttributes == nullptr) return 0;
    for (const ExtendedEntityAttribute* attribute : *m_pAttributes) {
        if (attribute->code == code) return attribute->value;
    }
    return 0;
}

namespace {

// One axis of TouchTest: the closed intervals centre -/+ size/2 meet.
bool Overlaps(float centreA, float sizeA, float centreB, float sizeB) {
    // Sizes are full extents. Two boxes of size 2 centred at 0 and 2 both reach 1, and count as
    // meeting.
    const float halfA = sizeA / 2.0f;
    const float halfB = sizeB / 2.0f;
    return centreA - halfA <= centreB + halfB && centreB - halfB <= centreA + halfA;
}

}  // namespace

bool TouchTest(const Entity* a, const Entity* b) {
    return Overlaps(a->m_vPosition.x, a->m_vSize.x, b->m_vPosition.x, b->m_vSize.x) &&
           Overlaps(a->m_vPosition.y, a->m_vSize.y, b->m_vPosition.y, b->m_vSize.y) &&
           Overlaps(a->m_vPosition.z, a->m_vSize.z, b->m_vPosition.z, b->m_vSize.z);
}

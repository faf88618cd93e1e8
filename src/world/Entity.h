#pragma once
// Every object of the world is an Entity: an axis-aligned box (centre and full size) with a
// velocity, a texture, a type byte, an optional rotation, an optional shared label and optional
// extended attributes. Kinds are told apart by the type code in the type byte, never by virtual
// calls; the destructor is the only virtual operation.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "foundation/PointerStringList.h"
#include "foundation/Rotation.h"
#include "foundation/ZUMVector.h"

// The low four bits of the type byte. No other code makes an object.
enum EntityTypeCode : uint8_t {
    kType_Player = 1,
    kType_NormalPad = 4,       // blocks, pads, lifts, goal and tag pads, powerups
    kType_FireBlock = 6,
    kType_LumabelCube = 8,     // first roaming cube kind
    kType_SerafindeCube = 9,   // second roaming cube kind
    kType_KestroCube = 10,     // defender cube (the IRS cube too, told apart by texture 73)
    kType_PalaceCube = 11,
    kType_GrumboldCube = 12,   // chasing cube
};

// One-byte codes of 32-bit entity attributes; a value of 0 means the attribute is absent.
enum ExtendedEntityAttributeCode : uint8_t {
    kEEA_BouncyAmount = 1,            // added to a lander's upward speed
    kEEA_TagPadStartingLockTime = 2,  // seconds
    kEEA_TagPadLockTimeLeft = 3,      // seconds
    kEEA_TagPadCoinsPerSecond = 4,
    kEEA_InverseAlpha = 5,            // 255 minus alpha, so absent means opaque
    kEEA_RoamingCubeGoalReward = 6,   // used while the custom goal reward bit is set
};

struct ExtendedEntityAttribute {
    uint8_t code;
    uint32_t value;
};
using ExtendedEntityAttributeList = PointerStringList<ExtendedEntityAttribute>;

// A node of the label cache: one child per byte value, and the text of the path that leads here
// once some label ends here. Destroying a node destroys its subtree.
struct EntityStringCacheEntry {
    EntityStringCacheEntry* m_apChildren[256] = {};
    std::string* m_pText = nullptr;

    EntityStringCacheEntry() = default;
    ~EntityStringCacheEntry();
    EntityStringCacheEntry(const EntityStringCacheEntry&) = delete;
    EntityStringCacheEntry& operator=(const EntityStringCacheEntry&) = delete;

    // The one cached copy of text, made on first use. Bytes index children as unsigned 0..255.
    const std::string* Intern(const std::string& text);
};

class Entity {
public:
    // Type byte layout.
    static constexpr uint8_t kTypeCodeMask = 0x0F;
    static constexpr uint8_t kDrawModeShift = 4;
    static constexpr uint8_t kDrawModeMask = 0x30;
    static constexpr uint8_t kRotationIgnoredBit = 0x40;
    static constexpr uint8_t kTypeByteMask = 0x7F;  // bit 7 is always 0

    Entity() = default;  // every field zero or none
    // Deletes the rotation and the attributes; the label belongs to the cache.
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // ---- type byte
    uint8_t GetTypeCode() const { return m_ucType & kTypeCodeMask; }
    void SetTypeCode(uint8_t code) { m_ucType = (m_ucType & ~kTypeCodeMask) | (code & kTypeCodeMask); }
    uint8_t GetDrawMode() const { return (m_ucType & kDrawModeMask) >> kDrawModeShift; }
    void SetDrawMode(uint8_t mode) {
        m_ucType = (m_ucType & ~kDrawModeMask) | ((mode << kDrawModeShift) & kDrawModeMask);
    }
    bool IsRotationIgnored() const { return (m_ucType & kRotationIgnoredBit) != 0; }
    void SetRotationIgnored(bool on) {
        m_ucType = on ? (m_ucType | kRotationIgnoredBit) : (m_ucType & ~kRotationIgnoredBit);
    }
    // The whole byte as saved and sent; bit 7 is dropped.
    uint8_t GetTypeByte() const { return m_ucType; }
    void SetTypeByte(uint8_t byte) { m_ucType = byte & kTypeByteMask; }

    // ---- rotation (no record: every angle 0)
    void SetYaw(float a) { SetRotationYaw(m_pRotation, a); }
    void SetPitch(float a) { SetRotationPitch(m_pRotation, a); }
    void SetRoll(float a) { SetRotationRoll(m_pRotation, a); }
    float GetYaw() const { return GetRotationYaw(m_pRotation); }
    float GetPitch() const { return GetRotationPitch(m_pRotation); }
    float GetRoll() const { return GetRotationRoll(m_pRotation); }
    bool IsRotated() const { return m_pRotation != nullptr && m_pRotation->rotated != 0; }
    void TryDeallocRotation() { ::TryDeallocRotation(m_pRotation); }

    // ---- label: "" clears it; equal labels of any entities share one cached text
    void SetLabel(const std::string& text);
    const std::string* GetLabel() const { return m_pLabel; }
    bool HasLabel() const { return m_pLabel != nullptr; }

    // ---- extended attributes: 0 removes; the list exists only while it holds one
    void SetEEA(uint8_t code, uint32_t value);
    uint32_t GetEEA(uint8_t code) const;

    // The root of the label cache, for every entity of the program.
    static EntityStringCacheEntry m_sESCE;

    // ---- fields, in order
    ZUMVector m_vPosition{0.0f, 0.0f, 0.0f};     // box centre
    ZUMVector m_vSize{0.0f, 0.0f, 0.0f};         // full extents
    ZUMVector m_vVelocity{0.0f, 0.0f, 0.0f};     // units per tick
    ZUMVector m_vTextureSize{0.0f, 0.0f, 0.0f};
    uint16_t m_usTexture = 0;
    uint8_t m_ucType = 0;                        // see the type byte layout above
    Rotation* m_pRotation = nullptr;
    const std::string* m_pLabel = nullptr;       // owned by the label cache
    ExtendedEntityAttributeList* m_pAttributes = nullptr;
};

// True when the boxes overlap or touch on all three axes.
bool TouchTest(const Entity* a, const Entity* b);

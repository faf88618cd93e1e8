// Entities and their kinds: the defaults each kind is made with, the factory by type code, the
// label cache, the extended attributes, the per-client rows and the small geometric rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "support/WorldBuilder.h"
#include "TestPlayerKind.h"
#include "world/World.h"

namespace {

using testsupport::ScopedTestPlayerKind;
using testsupport::ScopedWorldPools;
using testsupport::TestPlayer;

// Shared base of the tests below. Members of a fixture are built before the test body runs and
// destroyed after it, so entities held in locals of a body are gone before m_pools is.
class EntityTest : public ::testing::Test {
protected:
    // Deletes the entity (unfiled) through its virtual destructor.
    struct Deleter {
        void operator()(Server_Entity* e) const { delete e; }
    };
    using Owned = std::unique_ptr<Server_Entity, Deleter>;

    ScopedWorldPools m_pools;
};

// ---------------------------------------------------------------- kinds and the factory

struct KindCase {
    // One row of expectations for a type code. The test loops over the rows, so a new kind needs a
    // row here rather than a new test.
    uint8_t code;
    uint16_t texture;
    // One number stands for all three axes: 128 is compared as the vector (128, 128, 128).
    float textureSize;
    uint8_t drawMode;
    bool rotationIgnored;
    // The address of the global pool pointer is kept, not the pool itself. The table is filled
    // before any test runs, while the pointer is read inside the test, so the comparison uses the
    // pool in force at that moment.
    ZumHeap** pool;        // null: the general heap
    bool movingBit;
    uint32_t storedCoins;
    // Called for every row without a check, so each row must supply one; calling an empty
    // std::function throws.
    std::function<void(Server_Entity*)> checkOwnFields;  // the kind's class and fields
};

// Casts to the kind's class and records a failure when the entity is something else. EXPECT is
// used because the fatal ASSERT macros work only in functions that return void, and this one has a
// result.
template <class K>
K* As(Server_Entity* e) {
    K* k = dynamic_cast<K*>(e);
    EXPECT_NE(k, nullptr);
    return k;
}

// Values stand in the order of the KindCase fields. The pad row compares typeid, because a cast to
// Server_Entity would succeed for any kind and prove nothing; typeid demands the exact class.
const KindCase kKinds[] = {
    {kType_NormalPad, 42, 128, 2, false, &g_ZumHeap_ServerEntity, false, 0,
     [](Server_Entity* e) { EXPECT_EQ(typeid(*e), typeid(Server_Entity)); }},
    {kType_FireBlock, 3, 32, 1, true, nullptr, false, 0,
     [](Server_Entity* e) {
         auto* f = As<Server_FireBlock>(e);
         EXPECT_EQ(f->m_pOwner, nullptr);
         EXPECT_EQ(f->m_usLife, 0);
         EXPECT_EQ(f->m_usStrength, 1);
         // The flags are joined with OR, so the result is 0 only when all seven are clear, and one
         // comparison covers them.
         EXPECT_EQ(f->m_bKnockback | f->m_bDefenderShot | f->m_bCubeShot | f->m_bOfflineShot |
                       f->m_bPalaceAlreadyHit | f->m_bCola | f->m_bDestroyer,
                   0);
     }},
    {kType_LumabelCube, 9, 128, 1, true, nullptr, false, 0,
     [](Server_Entity* e) {
         auto* c = As<Server_LumabelCube>(e);
         EXPECT_EQ(c->m_sSkipCounter, 2);
         EXPECT_EQ(c->m_sHitCooldown, 0);
         // The extra parentheses are needed: the preprocessor does not treat braces as grouping,
         // so the commas of a bare ZUMVector{0, 0, 0} would split it into several macro arguments.
         EXPECT_EQ(c->m_vHome, (ZUMVector{0, 0, 0}));
         EXPECT_EQ(c->m_pLastPusher, nullptr);
         EXPECT_EQ(c->m_bDrunk, 0);
     }},
    {kType_SerafindeCube, 19, 128, 1, true, nullptr, false, 0,
     [](Server_Entity* e) {
         auto* c = As<Server_SerafindeCube>(e);
         EXPECT_EQ(c->m_sSkipCounter, 2);
         EXPECT_EQ(c->m_vHome, (ZUMVector{0, 0, 0}));
         EXPECT_EQ(c->m_fHeading, 0.0f);
         EXPECT_EQ(c->m_cHeadingCounter, 10);
         EXPECT_EQ(c->m_fHoverHeight, 0.0f);
     }},
    {kType_KestroCube, 44, 64, 1, true, &g_ZumHeap_ServerKestroCube, true, 25000,
     [](Server_Entity* e) {
         auto* k = As<Server_KestroCube>(e);
         EXPECT_EQ(k->m_usCooldown, 1);
         EXPECT_EQ(k->m_uiScanCounter, 1u);
         EXPECT_EQ(k->m_vAim, (ZUMVector{0, 0, 0}));
         EXPECT_TRUE(k->m_nearPlayers.IsEmpty());
         EXPECT_EQ(k->m_bEnemyNear, 0);
     }},
    {kType_PalaceCube, 60, 128, 1, true, &g_ZumHeap_ServerPalaceCube, false, 0,
     [](Server_Entity* e) { EXPECT_EQ(As<Server_PalaceCube>(e)->m_uiHitPoints, 1000000u); }},
    {kType_GrumboldCube, 100, 128, 1, true, nullptr, false, 0,
     [](Server_Entity* e) {
         auto* g = As<Server_GrumboldCube>(e);
         EXPECT_EQ(g->m_usShootCountdown, 1);
         EXPECT_EQ(g->m_pTarget, nullptr);
     }},
};

// Makes one entity per row and checks, in this order, which pool it came from, the values its row
// lists, its own fields, and then what all kinds have in common.
TEST_F(EntityTest, EachKindIsMadeWithItsDefaultsFromItsStorage) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(testing::Message() << "type " << int(k.code));
        ZumHeap* const pools[] = {g_ZumHeap_ServerEntity, g_ZumHeap_ServerKestroCube, g_ZumHeap_ServerPalaceCube};
        uint32_t before[3];
        // Live counts are taken just before the entity is made. The entity of the previous pass
        // has already been destroyed at the end of its loop body, so any difference afterwards
        // belongs to this one.
        for (int i = 0; i < 3; ++i) before[i] = pools[i]->Live();

        Owned e(MakeEntityByType(k.code));
        ASSERT_NE(e, nullptr);
        for (int i = 0; i < 3; ++i) {
            // The null test comes first, since *k.pool may be read only when the row names a pool.
            // For a general heap row this is false for each of the three, so none of their counts
            // may change.
            const bool fromThisPool = k.pool != nullptr && *k.pool == pools[i];
            EXPECT_EQ(pools[i]->Live(), before[i] + (fromThisPool ? 1 : 0)) << pools[i]->Name();
        }
        EXPECT_EQ(e->GetTypeCode(), k.code);
        EXPECT_EQ(e->m_usTexture, k.texture);
        EXPECT_EQ(e->m_vTextureSize, (ZUMVector{k.textureSize, k.textureSize, k.textureSize}));
        EXPECT_EQ(e->GetDrawMode(), k.drawMode);
        EXPECT_EQ(e->IsRotationIgnored(), k.rotationIgnored);
        EXPECT_EQ(e->GetTypeByte() & 0x80, 0);
        EXPECT_EQ(e->HasMovingBit(), k.movingBit);
        EXPECT_EQ(e->m_uiStoredCoins, k.storedCoins);
        k.checkOwnFields(e.get());

        // What every kind shares with a bare Server_Entity.
        EXPECT_EQ(e->m_vPosition, (ZUMVector{0, 0, 0}));
        EXPECT_EQ(e->m_vSize, (ZUMVector{0, 0, 0}));
        EXPECT_EQ(e->m_vVelocity, (ZUMVector{0, 0, 0}));
        EXPECT_EQ(e->m_pRotation, nullptr);
        EXPECT_EQ(e->m_pLabel, nullptr);
        EXPECT_EQ(e->m_pAttributes, nullptr);
        EXPECT_TRUE(e->IsDefenderBuildingAllowed());
        // 0x28 is 0x08 with 0x20, so both bits are masked out and one line serves every row. A
        // state byte of 0x28 gives 0 and passes, while a stray 0x01 would survive the mask and
        // fail.
        EXPECT_EQ(e->m_aucStateBits[0] & ~0x28, 0);  // defender building, and the moving bit of some
        EXPECT_EQ(e->m_aucStateBits[1], 0);
        EXPECT_EQ(e->m_aucStateBits[2], 0);
        EXPECT_EQ(e->m_groupLinks.Count(), 0u);
        EXPECT_EQ(e->m_zoneLinks.Count(), 0u);
        EXPECT_EQ(e->m_groupLinks.Capacity(), 8u);
        EXPECT_EQ(e->m_zoneLinks.Capacity(), 8u);
        EXPECT_EQ(e->m_uiCollisionPassStamp, 0u);
        EXPECT_TRUE(e->m_riders.empty());
        EXPECT_EQ(e->m_ucRestCounter, 0);
        EXPECT_EQ(e->m_pCreator, nullptr);
        EXPECT_EQ(e->m_pGoalPad, nullptr);
        EXPECT_EQ(e->m_pLift, nullptr);
        EXPECT_EQ(e->m_pTagPadOwner, nullptr);
        // The slot tables are sized when the entity is made, from the global slot count. Row
        // number 0 means the slot has no row, and reading such a slot still yields an entry that
        // reports itself empty.
        ASSERT_EQ(e->ClientSlotCount(), g_uiAllocatedClientUINs);
        for (uint32_t s = 0; s < e->ClientSlotCount(); ++s) {
            EXPECT_EQ(e->ClientRowNumber(s), 0u);
            EXPECT_TRUE(e->ClientSlot(s).IsEmpty());
        }
    }
}

// A normal pad is of this same class, yet its row in kKinds expects texture 42 and size 128. Those
// values therefore come from the code that makes a pad, and the constructor alone leaves them at
// zero.
TEST_F(EntityTest, ABareServerEntityIsAllZeroButDefenderBuilding) {
    Owned e(new Server_Entity());
    EXPECT_EQ(e->GetTypeByte(), 0);
    EXPECT_EQ(e->m_usTexture, 0);
    EXPECT_EQ(e->m_vTextureSize, (ZUMVector{0, 0, 0}));
    EXPECT_EQ(e->m_aucStateBits[0], 0x08);
}

TEST_F(EntityTest, FactoryMakesOnlyTheKindsAndThePlayerOnceItIsPluggedIn) {
    // Written as plain numbers, so a changed type constant shows up here. The player's code is
    // absent because the factory knows it only while a player kind is plugged in.
    const std::set<int> kinds{4, 6, 8, 9, 10, 11, 12};
    // The counter is an int: a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        Owned e(MakeEntityByType(static_cast<uint8_t>(code)));
        EXPECT_EQ(e != nullptr, kinds.count(code) == 1) << "type " << code;
    }
    {
        // Declared before p, so p is destroyed while the kind is still plugged in. Leaving the
        // block then unplugs it, which the last check of the test relies on.
        ScopedTestPlayerKind playerKind;
        Owned p(MakeEntityByType(kType_Player));
        ASSERT_NE(dynamic_cast<TestPlayer*>(p.get()), nullptr);
        EXPECT_EQ(p->GetTypeCode(), kType_Player);
        EXPECT_EQ(p->GetDrawMode(), 3);
        EXPECT_TRUE(p->IsRotationIgnored());
    }
    EXPECT_EQ(MakeEntityByType(kType_Player), nullptr);
}

TEST_F(EntityTest, ChasingCubeTakesTheLow16BitsOfTheCurrentTextureSetting) {
    // The setting is global and the kKinds row for this cube expects 100, so the old value must be
    // put back. The texture is taken while the cube is made, so restoring before the check does
    // not disturb the result.
    const uint32_t saved = g_uiGrumboldTexture;
    g_uiGrumboldTexture = 0x12345;
    Owned e(MakeEntityByType(kType_GrumboldCube));
    g_uiGrumboldTexture = saved;
    EXPECT_EQ(e->m_usTexture, 0x2345);
}

// The byte holds the type code in bits 0 to 3, the draw mode in bits 4 and 5 and the rotation flag
// in bit 6. Starting from all ones shows that each setter clears its own bits: code 4, mode 1 and
// flag off give 0x04 + 0x10 = 0x14.
TEST_F(EntityTest, TypeByteFieldsStayApart) {
    Owned e(NewNormalPad());
    e->SetTypeByte(0xFF);
    EXPECT_EQ(e->GetTypeByte(), 0x7F);  // bit 7 is never set
    EXPECT_EQ(e->GetTypeCode(), 15);
    EXPECT_EQ(e->GetDrawMode(), 3);
    EXPECT_TRUE(e->IsRotationIgnored());
    e->SetTypeCode(kType_NormalPad);
    e->SetDrawMode(1);
    e->SetRotationIgnored(false);
    EXPECT_EQ(e->GetTypeByte(), 0x14);
}

// ---------------------------------------------------------------- labels

TEST_F(EntityTest, EqualLabelsShareOneCachedText) {
    Owned a(NewNormalPad()), b(NewNormalPad()), c(NewNormalPad());
    a->SetLabel("abc");
    b->SetLabel("abc");
    // A prefix of the cached text: it must get a text of its own and not the one stored for the
    // longer label.
    c->SetLabel("ab");
    ASSERT_NE(a->GetLabel(), nullptr);
    // GetLabel returns a pointer, so this compares addresses: equal labels must be the same
    // object, not merely equal text.
    EXPECT_EQ(a->GetLabel(), b->GetLabel());
    EXPECT_NE(a->GetLabel(), c->GetLabel());
    EXPECT_EQ(*c->GetLabel(), "ab");

    b->SetLabel("");
    EXPECT_EQ(b->GetLabel(), nullptr);
    EXPECT_EQ(*a->GetLabel(), "abc");  // the cached text stays for the other
}

TEST_F(EntityTest, HighLabelBytesIndexTheirOwnChildren) {
    Owned e(NewNormalPad());
    // Where char is signed, 200 is stored as -56. The cache has one child per byte value, so the
    // byte must be made unsigned before it is used as an index.
    const std::string label{'x', static_cast<char>(200), 'y'};
    e->SetLabel(label);
    // The walk starts at the shared root and takes one child per byte, x then 200 then y. The text
    // hangs on the entry of the last byte.
    EntityStringCacheEntry* x = Entity::m_sESCE.m_apChildren[static_cast<unsigned char>('x')];
    ASSERT_NE(x, nullptr);
    EntityStringCacheEntry* high = x->m_apChildren[200];
    ASSERT_NE(high, nullptr);
    ASSERT_NE(high->m_apChildren[static_cast<unsigned char>('y')], nullptr);
    EXPECT_EQ(high->m_apChildren[static_cast<unsigned char>('y')]->m_pText, e->GetLabel());
    EXPECT_EQ(*e->GetLabel(), label);
}

// ---------------------------------------------------------------- extended attributes

TEST_F(EntityTest, AttributesAreKeptOnlyWhileSet) {
    // The steps run on one entity in sequence, so each starts from the list the step before left
    // behind and their order matters.
    struct Step {
        uint8_t code;
        uint32_t value;
        std::vector<std::pair<uint8_t, uint32_t>> after;  // the list in order; empty: no list
    };
    // The list keeps the order in which codes were first set, not numeric order: 2, 5, 4. A second
    // value replaces the first in place, zero removes the entry, and removing the last one drops
    // the whole list.
    const Step steps[] = {
        {kEEA_BouncyAmount, 50, {{1, 50}}},
        {kEEA_BouncyAmount, 0, {}},
        {kEEA_BouncyAmount, 0, {}},  // removing what is absent
        {kEEA_TagPadStartingLockTime, 30, {{2, 30}}},
        {kEEA_InverseAlpha, 100, {{2, 30}, {5, 100}}},
        {kEEA_TagPadStartingLockTime, 31, {{2, 31}, {5, 100}}},  // one attribute, second value
        {kEEA_TagPadCoinsPerSecond, 7, {{2, 31}, {5, 100}, {4, 7}}},
        {kEEA_InverseAlpha, 0, {{2, 31}, {4, 7}}},  // the others keep their order
        {kEEA_TagPadStartingLockTime, 0, {{4, 7}}},
        {kEEA_TagPadCoinsPerSecond, 0, {}},
    };
    Owned e(NewNormalPad());
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "set " << int(s.code) << " = " << s.value);
        e->SetEEA(s.code, s.value);
        if (s.after.empty()) {
            EXPECT_EQ(e->m_pAttributes, nullptr);
        } else {
            ASSERT_NE(e->m_pAttributes, nullptr);
            ASSERT_EQ(e->m_pAttributes->Count(), s.after.size());
            for (uint32_t i = 0; i < s.after.size(); ++i) {
                EXPECT_EQ((*e->m_pAttributes)[i]->code, s.after[i].first);
                EXPECT_EQ((*e->m_pAttributes)[i]->value, s.after[i].second);
            }
        }
        // Every code is read back after each step, not just the one changed. Codes 3 and 6 are not
        // set by any step and must read 0, as any absent attribute does.
        for (uint8_t code = 1; code <= 6; ++code) {
            uint32_t expected = 0;
            // Keeps the expected value unless this entry has the code asked for; with no match it
            // stays 0.
            for (const auto& [c, v] : s.after) expected = c == code ? v : expected;
            EXPECT_EQ(e->GetEEA(code), expected) << "code " << int(code);
        }
    }
}

// ---------------------------------------------------------------- per-client rows

TEST_F(EntityTest, ClientRowsFollowTheSlotCountAndKeepTheirEntriesWhenRegrown) {
    const uint32_t saved = g_uiAllocatedClientUINs;
    // Lowered only while the entity is made, as that is when it takes its slot count. The global
    // is restored at once so the rest of the test runs with the usual value.
    g_uiAllocatedClientUINs = 4;
    Owned e(NewNormalPad());
    g_uiAllocatedClientUINs = saved;
    ASSERT_EQ(e->ClientSlotCount(), 4u);

    ClientRowStore stores[4];
    // Only the addresses are used, as recognisable marks; the contents are not read.
    uint32_t cells[4];
    for (uint32_t s = 0; s < 4; ++s) {
        ClientSlotEntry& row = stores[s].Make(e.get(), s);
        row.m_pMirror = reinterpret_cast<Server_Client_Entity*>(&cells[s]);
        row.m_pPendingUpdateCell = &cells[s];
        // The offsets give the three cell pointers of a row different targets, so a mix-up between
        // fields would show. Slot 3 has cells 3, 0 and 1.
        row.m_pBacklogCell = &cells[(s + 1) % 4];
        row.m_pTrackedCell = &cells[(s + 2) % 4];
    }
    stores[3].Find(e.get())->m_pClientZoneLinks = new ZFAE_InfoList(1);

    e->ResizeClientSlotTables(8);
    ASSERT_EQ(e->ClientSlotCount(), 8u);
    for (uint32_t s = 0; s < 4; ++s) {
        // Same address as before the resize: the rows live in the stores, and the entity reaches
        // them by row number, so a larger table moves no row.
        EXPECT_EQ(&e->ClientSlot(s), stores[s].Find(e.get()));
        EXPECT_EQ(e->ClientSlot(s).m_pMirror, reinterpret_cast<Server_Client_Entity*>(&cells[s]));
        EXPECT_EQ(e->ClientSlot(s).m_pPendingUpdateCell, &cells[s]);
        EXPECT_EQ(e->ClientSlot(s).m_pBacklogCell, &cells[(s + 1) % 4]);
        EXPECT_EQ(e->ClientSlot(s).m_pTrackedCell, &cells[(s + 2) % 4]);
    }
    EXPECT_NE(e->ClientSlot(3).m_pClientZoneLinks, nullptr);
    for (uint32_t s = 4; s < 8; ++s) {
        EXPECT_EQ(e->ClientRowNumber(s), 0u);
        EXPECT_TRUE(e->ClientSlot(s).IsEmpty());
    }

    // Shrinking gives back the rows of the slots dropped; the list left in row 3 goes with it.
    e->ResizeClientSlotTables(3);
    EXPECT_EQ(stores[3].LiveRows(), 0u);
    EXPECT_EQ(stores[2].LiveRows(), 1u);
    // Destroying the entity gives back the rest.
    e.reset();
    for (const ClientRowStore& store : stores) EXPECT_EQ(store.LiveRows(), 0u);
}

TEST_F(EntityTest, ARowKeepsAClientGridCoverExactlyAndOneTooLargeAsNone) {
    struct Case {
        uint16_t first[3], last[3];
        bool none;
    };
    // Each bound must fit in a byte, so 255 survives and 256 turns the whole cover into none, even
    // if the other axes fit. A first cell beyond the last, as in 1 to 0, is the form of an empty
    // cover.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, false},
        {{3, 1, 7}, {4, 2, 9}, false},
        {{0, 0, 0}, {49, 5, 49}, false},  // the whole client grid
        {{255, 0, 0}, {255, 0, 0}, false},
        {{1, 1, 1}, {0, 0, 0}, true},     // none as made
        {{0, 0, 0}, {256, 0, 0}, true},   // beyond a byte
        {{0, 300, 0}, {1, 301, 1}, true},
    };
    for (const Case& k : cases) {
        ZUM_GridCover cover;
        std::copy(std::begin(k.first), std::end(k.first), cover.first);
        std::copy(std::begin(k.last), std::end(k.last), cover.last);
        const ClientGridCover packed(cover);
        const ZUM_GridCover back = packed.Unpacked();
        EXPECT_EQ(packed.IsNone(), k.none) << k.first[0] << " " << k.last[0];
        EXPECT_EQ(back.IsNone(), k.none);
        if (!k.none) {
            EXPECT_TRUE(back.SameCellsAs(cover));
        }
    }
    EXPECT_TRUE(ClientGridCover{}.IsNone());
}

TEST_F(EntityTest, ARowStoreKeepsItsRowsInPlaceAndReusesTheRowsGivenBack) {
    constexpr uint32_t kEntities = 2500;  // more than one chunk of rows
    std::vector<Owned> entities;
    for (uint32_t i = 0; i < kEntities; ++i) entities.emplace_back(NewNormalPad());
    auto store = std::make_unique<ClientRowStore>();
    // The reference is held while 2499 more rows are made. It stays usable only because the store
    // does not move rows as it grows.
    ClientSlotEntry& first = store->Make(entities[0].get(), 1);
    EXPECT_EQ(store->Slot(), 1u);
    EXPECT_EQ(ClientRowStore::OfSlot(1), store.get());
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.m_pEntity, entities[0].get());
    // The index itself serves as a fake pointer that is only compared. Counting from 1 makes each
    // mark differ from null.
    for (uint32_t i = 1; i < kEntities; ++i) store->Make(entities[i].get(), 1).m_pMirror = reinterpret_cast<Server_Client_Entity*>(i);
    EXPECT_EQ(&store->Make(entities[0].get(), 1), &first) << "made again: the same row, where it was";
    EXPECT_EQ(store->Find(entities[0].get()), &first);
    EXPECT_EQ(store->LiveRows(), kEntities);
    for (uint32_t i = 1; i < kEntities; ++i) {
        ASSERT_EQ(store->Find(entities[i].get())->m_pMirror, reinterpret_cast<Server_Client_Entity*>(i));
        // Numbers begin at 1 because 0 means no row, so entity i holds row i + 1.
        ASSERT_EQ(entities[i]->ClientRowNumber(1), i + 1);
        EXPECT_EQ(entities[i]->ClientRowNumber(0), 0u);
    }

    // Given back: the entity names no row; the last given back is made again first, empty.
    const uint32_t numberOf7 = entities[7]->ClientRowNumber(1);
    store->Find(entities[7].get())->m_pMirror = nullptr;
    store->GiveBack(entities[7].get());
    store->Find(entities[9].get())->m_pClientZoneLinks = new ZFAE_InfoList(2);
    store->GiveBack(entities[9].get());
    EXPECT_EQ(store->Find(entities[7].get()), nullptr);
    EXPECT_EQ(entities[9]->ClientRowNumber(1), 0u);
    EXPECT_EQ(store->LiveRows(), kEntities - 2);
    Owned late(NewNormalPad());
    // Rows are reused last in, first out. Entity 7 gave back row 8 and then entity 9 gave back row
    // 10, so the newcomer gets row 10, cleared of its old list and mark, and entity 7 gets row 8
    // again.
    EXPECT_TRUE(store->Make(late.get(), 1).IsEmpty());
    EXPECT_NE(late->ClientRowNumber(1), numberOf7);
    store->Make(entities[7].get(), 1);
    EXPECT_EQ(entities[7]->ClientRowNumber(1), numberOf7);

    // A store that goes first leaves no number behind, and the slot no store.
    for (uint32_t i = 1; i < kEntities; ++i)
        if (ClientSlotEntry* row = store->Find(entities[i].get())) row->m_pMirror = nullptr;
    store.reset();
    EXPECT_EQ(ClientRowStore::OfSlot(1), nullptr);
    for (const Owned& e : entities) EXPECT_EQ(e->ClientRowNumber(1), 0u);
    EXPECT_EQ(late->ClientRowNumber(1), 0u);
}

// ---------------------------------------------------------------- links that die with an entity

TEST_F(EntityTest, DestroyingAnEntityReleasesItsRidersAndADefenderItsNearPlayers) {
    ScopedTestPlayerKind playerKind;
    std::unique_ptr<TestPlayer> a(new TestPlayer()), b(new TestPlayer());

    Server_Entity* pad = NewNormalPad();
    for (TestPlayer* p : {a.get(), b.get()}) {
        pad->AddRider(ScopedTestPlayerKind::AsPlayer(p));
        // The link has two sides, and the test sets both: AddRider fills the pad's list, and this
        // is the player's pointer back.
        p->m_pStoodOn = pad;
    }
    pad->AddRider(ScopedTestPlayerKind::AsPlayer(a.get()));  // a rider is listed once
    EXPECT_EQ(pad->m_riders.size(), 2u);
    EXPECT_TRUE(pad->RemoveRider(ScopedTestPlayerKind::AsPlayer(b.get())));
    EXPECT_FALSE(pad->RemoveRider(ScopedTestPlayerKind::AsPlayer(b.get())));
    delete pad;
    EXPECT_EQ(a->m_pStoodOn, nullptr);
    // RemoveRider took b off the list without touching its pointer, and the destructor clears that
    // pointer only for those still listed.
    EXPECT_EQ(b->m_pStoodOn, pad);  // no longer a rider: left alone

    auto* kestro = new Server_KestroCube();
    for (TestPlayer* p : {a.get(), b.get()}) {
        kestro->m_nearPlayers.Add(ScopedTestPlayerKind::AsPlayer(p));
        p->m_nearKestros.push_back(kestro);
    }
    delete kestro;
    EXPECT_TRUE(a->m_nearKestros.empty());
    EXPECT_TRUE(b->m_nearKestros.empty());
}

// ---------------------------------------------------------------- geometric rules

TEST_F(EntityTest, ExcessiveSizeForMovement) {
    struct Case {
        ZUMVector size;
        bool excessive;
    };
    // All limits are strict, so values sit on and just above them. A box of 2000, 5000, 2000
    // passes because only one side exceeds 3000 and none exceeds 5000, whereas 5000, 5000, 1 has
    // two sides above 3000.
    const Case cases[] = {
        {{2001, 2001, 2001}, true},     // all three above 2000
        {{2000, 2001, 2001}, false},    // all three must exceed it
        {{3001, 3001, 10}, true},       // two above 3000
        {{10, 3001, 3001}, true},
        {{3001, 3000, 10}, false},
        {{10, 10, 5001}, true},         // one above 5000
        {{5000, 10, 10}, false},
        {{2000, 5000, 2000}, false},
        {{5000, 5000, 1}, true},
        {{2000.001f, 2000.001f, 2000.001f}, true},
        {{0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Server_Entity::IsExcessiveSizeForMovement(c.size.x, c.size.y, c.size.z), c.excessive)
            << c.size.x << ", " << c.size.y << ", " << c.size.z;
    }
}

TEST_F(EntityTest, OnlyMovingAndBuiltThingsHaveSizesRejected) {
    struct Case {
        uint8_t code;
        const char* what;
        std::function<void(Server_Entity*)> setup;
        bool guarded;
    };
    // For a pad it is the lift data or the player-built flag that counts; the moving bit alone
    // does not bring the size check into force.
    const Case cases[] = {
        {kType_NormalPad, "plain pad", {}, false},
        {kType_NormalPad, "lift", [](Server_Entity* e) { e->m_pLift = new LiftStuff(); }, true},
        {kType_NormalPad, "player-built pad", [](Server_Entity* e) { e->SetPlayerBuilt(true); }, true},
        {kType_NormalPad, "moving pad", [](Server_Entity* e) { e->SetMovingBit(true); }, false},
        {kType_LumabelCube, "first roaming cube", {}, true},
        {kType_SerafindeCube, "second roaming cube", {}, true},
        {kType_KestroCube, "defender cube", {}, true},
        {kType_PalaceCube, "palace cube", {}, true},
        {kType_GrumboldCube, "chasing cube", {}, false},
        {kType_FireBlock, "fire block", {}, false},
    };
    for (const Case& c : cases) {
        Owned e(MakeEntityByType(c.code));
        // Rows with {} hold an empty function, which must not be called.
        if (c.setup) c.setup(e.get());
        EXPECT_EQ(e->ShouldSizeBeRejected(9000, 9000, 9000), c.guarded) << c.what;
        // Passes no limit but the lowest, where all three sides exceed 2000, so that rule is seen
        // to apply here as well.
        EXPECT_EQ(e->ShouldSizeBeRejected(2001, 2001, 2001), c.guarded) << c.what;
        EXPECT_FALSE(e->ShouldSizeBeRejected(100, 100, 100)) << c.what;
    }
}

TEST_F(EntityTest, ClipToOuterInvisibleBoundaries) {
    struct Case {
        ZUMVector before, after;
        bool changed;
    };
    // x and z are held within 100000 either way and y has an upper limit of 10000 only. Near
    // 100000 a float moves in steps of 1/128, so 100000.01f is still a distinct value above the
    // limit.
    const Case cases[] = {
        {{200000, 12000, -150000}, {100000, 10000, -100000}, true},
        {{0, -50000, 0}, {0, -50000, 0}, false},  // no floor
        {{-100000, 10000, 100000}, {-100000, 10000, 100000}, false},  // the limits themselves stay
        {{-100001, 0, 0}, {-100000, 0, 0}, true},
        {{0, 10000.5f, 0}, {0, 10000, 0}, true},
        {{0, 0, 100000.01f}, {0, 0, 100000}, true},
    };
    for (const Case& c : cases) {
        // A new pad for each case, since a change mark left by an earlier clip would spoil the
        // check that an untouched position reports no change.
        Owned e(NewNormalPad());
        e->m_vPosition = c.before;
        e->ClipToOuterInvisibleBoundaries();
        EXPECT_EQ(e->m_vPosition, c.after);
        EXPECT_EQ(e->IsChanged(), c.changed);
    }
}

TEST_F(EntityTest, TouchTestCountsSharedFacesAndEdges) {
    struct Case {
        ZUMVector posB, sizeB;
        bool touch;
        const char* what;
    };
    // a: centre 0, size 10 (from -5 to 5 on each axis)
    const Case cases[] = {
        {{10, 0, 0}, {10, 10, 10}, true, "shares the face x = 5"},
        {{0, -10, 0}, {10, 10, 10}, true, "shares the face y = -5"},
        {{10, 10, 10}, {10, 10, 10}, true, "shares one corner"},
        {{10.001f, 0, 0}, {10, 10, 10}, false, "a gap on x"},
        {{0, 0, 0}, {1, 1, 1}, true, "inside"},
        {{0, 0, 7}, {100, 100, 3.9f}, false, "a gap on z only"},
    };
    Owned a(NewNormalPad()), b(NewNormalPad());
    a->m_vSize = {10, 10, 10};
    for (const Case& c : cases) {
        b->m_vPosition = c.posB;
        b->m_vSize = c.sizeB;
        EXPECT_EQ(TouchTest(a.get(), b.get()), c.touch) << c.what;
        // The answer must not depend on which box comes first.
        EXPECT_EQ(TouchTest(b.get(), a.get()), c.touch) << c.what << " (swapped)";
    }
}

}  // namespace

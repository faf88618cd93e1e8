/*
 * Exercises two containers with opposite ownership rules: an indexed list that deletes the heap
 * objects put into it, and a doubly linked list that hands its nodes back to a pool and leaves the
 * values alone. Tracked objects log their deletion in a vector declared outside the list's scope,
 * so the log can be read once the list is gone. The linked-list tests swap in a pool of their own
 * for the global one and use its live-node count to see what was returned.
 */
#include "foundation/LinkedList.h"
#include "foundation/PointerStringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/ZUMHeap.h"

namespace {

// ---- PointerStringList

// Records its destruction, so tests see what the list deleted and in which order.
struct Tracked {
    Tracked(int id, std::vector<int>& deleted) : m_id(id), m_deleted(deleted) {}
    virtual ~Tracked() { m_deleted.push_back(m_id); }
    int m_id;
    // Held by reference, so the vector has to be declared before whatever owns the object and
    // outlive it.
    std::vector<int>& m_deleted;
};

// Deleting one with id 2 through a Tracked pointer logs -2 and then 2. Without a virtual base
// destructor the -2 would be absent.
struct TrackedChild : Tracked {
    using Tracked::Tracked;
    ~TrackedChild() override { m_deleted.push_back(-m_id); }
};

// A copied list would hold the same pointers and delete each element a second time, so copying
// must fail at compile time.
static_assert(!std::is_copy_constructible_v<PointerStringList<Tracked>>);
static_assert(!std::is_copy_assignable_v<PointerStringList<Tracked>>);
static_assert(!std::is_copy_constructible_v<LinkedList<Tracked*>>);

// A null element shows up as 0, so ids used with this helper should be nonzero.
std::vector<int> Ids(const PointerStringList<Tracked>& list) {
    std::vector<int> ids;
    for (Tracked* t : list) ids.push_back(t ? t->m_id : 0);
    return ids;
}

TEST(PointerStringListTest, DestroyingDeletesEveryNonNullElementInIndexOrder) {
    std::vector<int> deleted;
    {
        PointerStringList<Tracked> list;
        list.Append(new Tracked(1, deleted));
        list.Append(nullptr);
        list.Append(new TrackedChild(2, deleted));  // through its virtual destructor
        list.Append(new Tracked(3, deleted));
        EXPECT_EQ(list.Count(), 4u);
        EXPECT_EQ(list[1], nullptr);
    }
    // The null at index 1 adds to Count but logs nothing when the list goes.
    EXPECT_EQ(deleted, (std::vector<int>{1, -2, 2, 3}));
}

TEST(PointerStringListTest, EraseKeepsOrderAndHandsTheElementBack) {
    struct Case {
        uint32_t erase;
        std::vector<int> left;
    };
    // Ids are index + 1, so erasing index 1 hands back id 2 and leaves {1, 3}.
    const Case cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const Case& c : cases) {
        std::vector<int> deleted;
        // Declared outside the list's scope, so the erased element is still alive when the log is
        // compared, and after the log, which its destructor writes to.
        std::unique_ptr<Tracked> taken;
        {
            PointerStringList<Tracked> list;
            for (int id = 1; id <= 3; ++id) list.Append(new Tracked(id, deleted));
            taken.reset(list.Erase(c.erase));
            EXPECT_EQ(taken->m_id, static_cast<int>(c.erase) + 1);
            EXPECT_EQ(Ids(list), c.left);
            EXPECT_TRUE(deleted.empty());
        }
        EXPECT_EQ(deleted, c.left) << "the erased element is not the list's any more";
    }
}

TEST(PointerStringListTest, CheckedAccessRefusesIndexesAtOrPastTheCount) {
    PointerStringList<std::string> list;
    EXPECT_THROW(list.At(0), std::out_of_range);
    list.Append(new std::string("a"));
    EXPECT_EQ(*list.At(0), "a");
    EXPECT_THROW(list.At(1), std::out_of_range);
    // A refused Erase must leave the list as it was, hence the count check after it.
    EXPECT_THROW(list.Erase(1), std::out_of_range);
    EXPECT_EQ(list.Count(), 1u);
    ArrayOfStrings lines;  // the same design for texts
    lines.Append(new std::string("line"));
    EXPECT_EQ(*lines[0], "line");
}

// ---- LinkedList, on a Links pool of the test's own

class LinkedListTest : public ::testing::Test {
protected:
    // Must run before a test body builds a list, since the nodes come from whatever pool the
    // global points to.
    void SetUp() override {
        m_saved = g_ZumHeap_Links;
        g_ZumHeap_Links = &m_links;
    }
    void TearDown() override {
        // The test body's lists are already destroyed here, so a node still live is one a list
        // failed to return.
        EXPECT_EQ(m_links.Live(), 0u) << "every node went back to the pool";
        // The pool dies with the fixture, so the global must not keep pointing at it.
        g_ZumHeap_Links = m_saved;
    }

    // Walks both ways, checking the links agree, and returns the values from the head.
    template <typename T>
    static std::vector<T> Walk(const LinkedList<T>& list) {
        std::vector<T> forward;
        const Link<T>* previous = nullptr;
        for (const Link<T>* l = list.Head(); l != nullptr; l = l->m_pNext) {
            EXPECT_EQ(l->m_pPrev, previous);
            EXPECT_EQ(l->m_uiRefCount, 1u);
            forward.push_back(l->m_value);
            previous = l;
        }
        // After the loop previous is the last node, or null for an empty list, so this covers both
        // cases.
        EXPECT_EQ(list.Tail(), previous);
        EXPECT_EQ(list.IsEmpty(), forward.empty());
        std::vector<T> backward;
        for (const Link<T>* l = list.Tail(); l != nullptr; l = l->m_pPrev) backward.insert(backward.begin(), l->m_value);
        EXPECT_EQ(backward, forward);
        return forward;
    }

    ZumHeap m_links{kLinkNodeSize, 64, "g_ZumHeap_Links"};
    ZumHeap* m_saved = nullptr;
};

TEST_F(LinkedListTest, AddGoesAtTheHeadSoWalkingYieldsNewestFirst) {
    int a = 0, b = 0, c = 0;
    LinkedList<int*> list;
    EXPECT_EQ(Walk(list), std::vector<int*>{});
    list.Add(&a);
    list.Add(&b);
    Link<int*>* last = list.Add(&c);
    EXPECT_EQ(list.Head(), last);
    EXPECT_EQ(list.Tail()->m_value, &a);
    EXPECT_EQ(Walk(list), (std::vector<int*>{&c, &b, &a}));
    EXPECT_EQ(m_links.Live(), 3u);
}

TEST_F(LinkedListTest, RemovingAnyNodeKeepsTheRestInOrder) {
    std::vector<int> values(4);
    for (size_t size = 1; size <= values.size(); ++size) {
        for (size_t victim = 0; victim < size; ++victim) {
            LinkedList<int*> list;
            std::vector<Link<int*>*> links;
            for (size_t i = 0; i < size; ++i) links.push_back(list.Add(&values[i]));
            list.Remove(links[victim]);
            EXPECT_EQ(m_links.Live(), size - 1);

            std::vector<int*> expected;
            // Add puts values at the head, so the expected order runs from the highest index down.
            // With size 3 and victim 1 it is values[2], values[0]. The test precedes the
            // decrement, so the unsigned index handles 0 without wrapping.
            for (size_t i = size; i-- > 0;) {
                if (i != victim) expected.push_back(&values[i]);
            }
            EXPECT_EQ(Walk(list), expected) << "size " << size << ", removed " << victim;
        }
    }
}

TEST_F(LinkedListTest, DestroyingReturnsTheNodesAndLeavesTheElementsAlive) {
    std::vector<int> deleted;
    std::vector<std::unique_ptr<Tracked>> elements;
    {
        LinkedList<Tracked*> list;
        for (int id = 1; id <= 5; ++id) {
            elements.push_back(std::make_unique<Tracked>(id, deleted));
            list.Add(elements.back().get());
        }
        // A walker that removes reads next first.
        for (Link<Tracked*>* l = list.Head(); l != nullptr;) {
            Link<Tracked*>* next = l->m_pNext;
            if (l->m_value->m_id % 2 == 0) list.Remove(l);
            l = next;
        }
        // Ids 2 and 4 were removed, leaving 1, 3 and 5.
        EXPECT_EQ(m_links.Live(), 3u);
    }
    EXPECT_EQ(m_links.Live(), 0u);
    // The elements are still owned by the vector of unique pointers, so an entry here could only
    // come from the list deleting a value.
    EXPECT_TRUE(deleted.empty());
}

} // namespace

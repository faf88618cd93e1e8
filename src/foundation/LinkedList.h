#pragma once
// A doubly linked list whose nodes come from g_ZumHeap_Links. Elements are added at the head and
// a node found by walking is unlinked in constant time. The list owns its nodes, never its
// elements.
//
//   for (Link<Server_Entity*>* l = list.Head(); l != nullptr; l = l->m_pNext) ...
//
// walks from the most recently added element to the oldest. A walker that removes nodes reads
// m_pNext first: a removed node is gone.
#include <cstdint>

#include "foundation/ZUMHeap.h"

template <typename T>
class Link {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_Links)

    Link* m_pPrev = nullptr;  // towards the head
    Link* m_pNext = nullptr;  // towards the tail
    T m_value;
    uint32_t m_uiRefCount = 1;

    explicit Link(T value) : m_value(value) {}
};

template <typename T>
class LinkedList {
    // One pool serves the nodes of every list.
    static_assert(sizeof(Link<T>) == kLinkNodeSize, "a Link node must fit a g_ZumHeap_Links slot");

public:
    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // Returns every node to the pool; the elements stay alive.
    virtual ~LinkedList() {
        Link<T>* link = m_pHead;
        while (link != nullptr) {
            Link<T>* next = link->m_pNext;
            Release(link);
            link = next;
        }
    }

    // Adds value at the head; the node is the handle for Remove.
    Link<T>* Add(T value) {
        auto* link = new Link<T>(value);
        link->m_pNext = m_pHead;
        if (m_pHead != nullptr) m_pHead->m_pPrev = link;
        m_pHead = link;
        if (m_pTail == nullptr) m_pTail = link;
        return link;
    }

    // Unlinks the node and drops its reference; the handle is dead afterwards.
    void Remove(Link<T>* link) {
        if (link == m_pHead) m_pHead = link->m_pNext;
        if (link == m_pTail) m_pTail = link->m_pPrev;
        if (link->m_pPrev != nullptr) link->m_pPrev->m_pNext = link->m_pNext;
        if (link->m_pNext != nullptr) link->m_pNext->m_pPrev = link->m_pPrev;
        link->m_pPrev = link->m_pNext = nullptr;
        Release(link);
    }

    Link<T>* Head() const { return m_pHead; }  // most recently added
    Link<T>* Tail() const { return m_pTail; }  // oldest
    bool IsEmpty() const { return m_pHead == nullptr; }

private:
    static void Release(Link<T>* link) {
        if (--link->m_uiRefCount == 0) delete link;
    }

    Link<T>* m_pHead = nullptr;
    Link<T>* m_pTail = nullptr;
};

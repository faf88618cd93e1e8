#pragma once
// An owning, ordered, growable array of pointers: destroying the list deletes its elements.
//
// Named lists are declared by the subsystem that owns the element type, next to that type, and
// add no members of their own:
//
//   class Server_Client;
//   using ClientList = PointerStringList<Server_Client>;
//
// The element type must be complete wherever such a list is destroyed; an element deleted
// through a base class needs a virtual destructor there.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

template <typename T>
class PointerStringList {
public:
    PointerStringList() = default;
    PointerStringList(const PointerStringList&) = delete;  // two owners would delete twice
    PointerStringList& operator=(const PointerStringList&) = delete;

    // Deletes every non-null element, in index order.
    virtual ~PointerStringList() {
        for (T* element : m_elements) delete element;
    }

    // Takes ownership of element (null allowed) and adds it at the end.
    void Append(T* element) { m_elements.push_back(element); }

    // Removes the pointer at index without deleting it and returns it: the caller owns it again.
    // Later pointers move down one place. Throws std::out_of_range past the end.
    T* Erase(uint32_t index) {
        T* element = At(index);
        for (size_t i = index + size_t{1}; i < m_elements.size(); ++i) m_elements[i - 1] = m_elements[i];
        m_elements.pop_back();
        return element;
    }

    // One pass in index order: keeps the elements for which keep returns true, in their order, and
    // removes the others without deleting them (keep may take them over). Linear in the count,
    // however many go.
    template <typename Keep>
    void KeepWhere(Keep keep) {
        size_t kept = 0;
        for (size_t i = 0; i < m_elements.size(); ++i)
            if (keep(m_elements[i])) m_elements[kept++] = m_elements[i];
        m_elements.resize(kept);
    }

    uint32_t Count() const { return static_cast<uint32_t>(m_elements.size()); }
    bool IsEmpty() const { return m_elements.empty(); }

    T* operator[](uint32_t index) const { return m_elements[index]; }
    // Throws std::out_of_range for an index at or past the count.
    T* At(uint32_t index) const {
        if (index >= m_elements.size()) {
            throw std::out_of_range("PointerStringList index " + std::to_string(index) + " of " +
                                    std::to_string(m_elements.size()));
        }
        return m_elements[index];
    }

    auto begin() const { return m_elements.begin(); }
    auto end() const { return m_elements.end(); }

private:
    std::vector<T*> m_elements;
};

// An owning array of texts (the lines of a client's scrollable text, a player's ignore list).
using ArrayOfStrings = PointerStringList<std::string>;

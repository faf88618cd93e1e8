#pragma once
// A small growable array of plain values (an entity's list of its link-back records), and the
// growth rule shared by every fast array.
//
// Growth rule: an add first raises the count; when the count has then reached the capacity, the
// storage is replaced by one of twice the capacity (old places copied); then the element is
// written at count - 1. An array is therefore never left full: a list of capacity 1 grows to 2 at
// its first add, to 4 at its second and to 8 at its fourth.
#include <algorithm>
#include <cstdint>

// Ends the program at once, without a message (a broken array invariant, such as an array
// destroyed while it still holds elements).
[[noreturn]] void ZFA_Fatal();

// The capacity after the add that found count >= capacity. A capacity of 0 would double to 0 and
// leave no place for the element, so it becomes count + 1 instead.
inline uint32_t ZFA_GrownCapacity(uint32_t capacity, uint32_t count) {
    const uint64_t doubled = static_cast<uint64_t>(capacity) * 2;
    const uint64_t least = static_cast<uint64_t>(count) + 1;
    const uint64_t grown = std::max(doubled, least);
    if (grown > UINT32_MAX) ZFA_Fatal();
    return static_cast<uint32_t>(grown);
}

// Replaces data[0..capacity) by a new array of newCapacity places holding the first count values.
template <class T>
void ZFA_Reallocate(T*& data, uint32_t count, uint32_t newCapacity) {
    T* grown = new T[newCapacity];
    std::copy(data, data + count, grown);
    delete[] data;
    data = grown;
}

template <class T>
class ZUMFastArray {
public:
    explicit ZUMFastArray(uint32_t initialCapacity)
        : m_data(new T[initialCapacity]), m_count(0), m_capacity(initialCapacity) {}
    virtual ~ZUMFastArray() { delete[] m_data; }
    ZUMFastArray(const ZUMFastArray&) = delete;
    ZUMFastArray& operator=(const ZUMFastArray&) = delete;

    void Append(T value) {
        const uint32_t index = m_count++;
        if (m_count >= m_capacity) {
            const uint32_t grown = ZFA_GrownCapacity(m_capacity, m_count);
            ZFA_Reallocate(m_data, index, grown);
            m_capacity = grown;
        }
        m_data[index] = value;
    }
    // Forgets every value; the storage and its capacity are kept.
    void Empty() { m_count = 0; }
    // Keeps the first count values (all of them when there are no more).
    void Truncate(uint32_t count) {
        if (count < m_count) m_count = count;
    }

    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    T& operator[](uint32_t i) { return m_data[i]; }
    const T& operator[](uint32_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

private:
    T* m_data;
    uint32_t m_count;
    uint32_t m_capacity;
};

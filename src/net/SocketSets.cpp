/*
 * Keeps three unordered lists of handles in fixed arrays and searches them linearly, so nothing is
 * allocated.
 */
#include "net/SocketSets.h"

namespace net {

void SocketSets::clear() {
    m_count = {};
}

void SocketSets::add(Set set, int handle) {
    if (handle < 0 || contains(set, handle) || m_count[set] >= capacity)
        return;
    m_handles[set][m_count[set]++] = handle;
}

void SocketSets::remove(Set set, int handle) {
    for (std::size_t i = 0; i < m_count[set]; ++i)
        if (m_handles[set][i] == handle) {
            // The last handle fills the gap, so removal changes the order: taking 5 out of 5, 7, 9
            // leaves 9, 7.
            m_handles[set][i] = m_handles[set][--m_count[set]];
            return;
        }
}

bool SocketSets::contains(Set set, int handle) const {
    for (std::size_t i = 0; i < m_count[set]; ++i)
        if (m_handles[set][i] == handle)
            return true;
    return false;
}

} // namespace net

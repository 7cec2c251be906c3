#pragma once

#include <array>
#include <cstddef>

namespace net {

// The three sets a pass of the network loop waits on. Each holds at most 64 handles; adding one that is
// already there, or adding to a full set, does nothing.
class SocketSets {
public:
    enum Set { Error = 0, Readable = 1, Writable = 2 };
    static constexpr std::size_t capacity = 64;

    void clear();
    void add(Set set, int handle);
    void remove(Set set, int handle);
    bool contains(Set set, int handle) const;
    std::size_t size(Set set) const { return m_count[set]; }
    int at(Set set, std::size_t i) const { return m_handles[set][i]; }
    bool empty() const { return m_count[0] + m_count[1] + m_count[2] == 0; }

private:
    std::array<std::array<int, capacity>, 3> m_handles{};
    std::array<std::size_t, 3> m_count{};
};

} // namespace net

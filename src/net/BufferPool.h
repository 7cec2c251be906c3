#pragma once

#include "net/FrameBuffer.h"

#include <cstddef>
#include <vector>

namespace net {

// Released frame buffers kept for reuse, so that steady traffic allocates nothing. The network thread alone
// uses it. Beyond maxKept released buffers are freed.
class BufferPool {
public:
    static constexpr std::size_t maxKept = 50;

    BufferPool();

    // The most recently released buffer, or a new one; progress 0. Null only when memory ran out.
    FrameBufferPtr take();
    // Takes the buffer back; null is ignored.
    void release(FrameBufferPtr buffer);

    std::size_t kept() const { return m_free.size(); }
    // Buffers made since the pool was created, for tests and benchmarks that check reuse.
    std::size_t allocated() const { return m_allocated; }

private:
    std::vector<FrameBufferPtr> m_free;
    std::size_t m_allocated = 0;
};

} // namespace net

/*
 * Keeps returned buffers on a stack and allocates only when it is empty; space for maxKept is
 * reserved up front, so release never has to grow the vector.
 */
#include "net/BufferPool.h"

#include <new>

namespace net {

BufferPool::BufferPool() {
    m_free.reserve(maxKept);
}

FrameBufferPtr BufferPool::take() {
    FrameBufferPtr b;
    if (!m_free.empty()) {
        b = std::move(m_free.back());
        m_free.pop_back();
    } else {
        b.reset(new (std::nothrow) FrameBuffer);
        if (!b)
            return nullptr;
        ++m_allocated;
    }
    b->progress = 0;
    return b;
}

void BufferPool::release(FrameBufferPtr buffer) {
    if (buffer && m_free.size() < maxKept)
        m_free.push_back(std::move(buffer));
}

} // namespace net

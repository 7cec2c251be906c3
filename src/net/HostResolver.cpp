#include "net/HostResolver.h"

#include "platform/StartThread.h"

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace net {

struct HostResolver::Job {
    std::mutex mutex;
    bool finished = false;
    bool found = false;
    sockaddr_in address{};
};

HostResolver::~HostResolver() = default;

bool HostResolver::start(const std::string& host, std::uint16_t port) {
    if (m_job)
        return true;
    auto job = std::make_shared<Job>();
    job->address.sin_family = AF_INET;
    job->address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &job->address.sin_addr) == 1) {
        job->finished = job->found = true;
        m_job = std::move(job);
        return true;
    }
    // The thread holds the job, so the answer has somewhere to go even after the resolver is gone.
    std::thread resolver;
    const bool started = platform::startThread(resolver, [job, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const bool ok = ::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list;
        std::lock_guard lock(job->mutex);
        if (ok)
            job->address.sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
        if (list)
            ::freeaddrinfo(list);
        job->found = ok;
        job->finished = true;
    });
    if (!started)
        return false;
    resolver.detach();
    m_job = std::move(job);
    return true;
}

HostResolver::State HostResolver::poll(sockaddr_in& address) {
    if (!m_job)
        return State::Idle;
    // Held here so that the job outlives the lock even when this is its last owner.
    const std::shared_ptr<Job> job = m_job;
    std::lock_guard lock(job->mutex);
    if (!job->finished)
        return State::Running;
    address = job->address;
    m_job.reset();
    return job->found ? State::Done : State::Failed;
}

} // namespace net

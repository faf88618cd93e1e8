/*
 * Runs password hashes on worker threads: a map holds each job by its ticket, and a separate queue
 * of tickets sets the starting order. One mutex guards both, along with the running count and the
 * stop flag, and a worker hashes with it released. A job goes from queued to running to done, and
 * leaves the map when its result is taken or it is forgotten.
 */
#include "foundation/PasswordWorkPool.h"

#include <algorithm>

#include "foundation/PasswordCredential.h"

unsigned PasswordWorkPool::DefaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // A quarter of the cores, kept within 1 to 4: 10 cores give 2, 32 give 4, and an unknown
    // count, reported as 0, gives 1.
    return std::clamp(cores / 4, 1u, 4u);
}

PasswordWorkPool::PasswordWorkPool(unsigned workers, size_t capacity) : m_capacity(capacity) {
    m_workers.reserve(workers);
    // Asking for 0 workers still starts one; without it queued jobs would never run.
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) m_workers.emplace_back([this] { Work(); });
}

PasswordWorkPool::~PasswordWorkPool() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopping = true;
    }
    m_jobWaiting.notify_all();
    // Joining comes before the wipe because the loop below walks the map without the lock.
    for (std::thread& worker : m_workers) worker.join();
    for (auto& [ticket, job] : m_jobs) credential::Wipe(job.password);
}

PasswordWorkPool::Ticket PasswordWorkPool::Submit(Kind kind, std::string_view password, std::string_view credential,
                                                  bool first) {
    Ticket ticket = 0;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Finished results count too: at a capacity of 64, 64 results not yet taken refuse the
        // next ordinary job.
        if (!first && m_jobs.size() >= m_capacity) return 0;
        // Incremented before use, so the first ticket is 1 and 0 stays free to mean refusal.
        ticket = ++m_lastTicket;
        Job& job = m_jobs[ticket];
        job.password.assign(password);
        job.result.kind = kind;
        if (kind == Kind::Verify) job.credential.assign(credential);
        if (first) {
            m_queue.push_front(ticket);
        } else {
            m_queue.push_back(ticket);
        }
    }
    m_jobWaiting.notify_one();
    return ticket;
}

bool PasswordWorkPool::TakeResult(Ticket ticket, Result& out) {
    std::lock_guard<std::mutex> hold(m_mutex);
    const auto found = m_jobs.find(ticket);
    // An unknown ticket and an unfinished job both give false.
    if (found == m_jobs.end() || found->second.state != State::Done) return false;
    out = std::move(found->second.result);
    m_jobs.erase(found);
    return true;
}

bool PasswordWorkPool::IsDone(Ticket ticket) {
    std::lock_guard<std::mutex> hold(m_mutex);
    const auto found = m_jobs.find(ticket);
    return found != m_jobs.end() && found->second.state == State::Done;
}

void PasswordWorkPool::Forget(Ticket ticket) {
    std::lock_guard<std::mutex> hold(m_mutex);
    const auto found = m_jobs.find(ticket);
    if (found == m_jobs.end()) return;
    Job& job = found->second;
    // A running job's entry must stay in the map, since its worker looks it up again after
    // hashing.
    if (job.state == State::Running) {
        job.forgotten = true;  // the worker throws the result away
        return;
    }
    if (job.state == State::Queued) m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
    credential::Wipe(job.password);
    m_jobs.erase(found);
}

void PasswordWorkPool::WaitUntilIdle() {
    std::unique_lock<std::mutex> hold(m_mutex);
    // A job being hashed has already left the queue, so the running count is tested too; untaken
    // results do not delay the return.
    m_idle.wait(hold, [this] { return m_queue.empty() && m_running == 0; });
}

size_t PasswordWorkPool::Held() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_jobs.size();
}

void PasswordWorkPool::Work() {
    std::unique_lock<std::mutex> hold(m_mutex);
    for (;;) {
        m_jobWaiting.wait(hold, [this] { return m_stopping || !m_queue.empty(); });
        // Tested before the queue is read, so stopping leaves queued jobs unstarted.
        if (m_stopping) return;
        const Ticket ticket = m_queue.front();
        m_queue.pop_front();
        Job& queued = m_jobs.at(ticket);
        queued.state = State::Running;
        // Copies to work on while the lock is free (the map may rehash meanwhile); the password's
        // bytes in the map are overwritten at once.
        std::string password = queued.password;
        credential::Wipe(queued.password);
        const std::string checked = std::move(queued.credential);
        const Kind kind = queued.result.kind;
        ++m_running;
        hold.unlock();

        Result result;
        result.kind = kind;
        if (kind == Kind::Make) {
            result.ok = credential::MakeCredential(password, result.credential);
        } else {
            result.ok = credential::VerifyCredential(password, checked);
            result.credential = checked;
        }
        credential::Wipe(password);

        hold.lock();
        --m_running;
        Job& job = m_jobs.at(ticket);
        if (job.forgotten) {
            m_jobs.erase(ticket);
        } else {
            job.result = std::move(result);
            job.state = State::Done;
        }
        if (m_queue.empty() && m_running == 0) m_idle.notify_all();
    }
}

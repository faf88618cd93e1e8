#pragma once
// A few threads that make and verify password credentials, so that a burst of logins never holds
// up the main thread: each job costs one full Argon2id hash. Jobs are started in the order they
// were given (one asked for first goes to the front); a result waits, under its ticket, until it
// is taken or forgotten. The jobs given and not yet taken or forgotten are bounded.
//
// Thread-safe; the main thread is its only caller in the server. Passwords are wiped as soon as
// their job has run.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class PasswordWorkPool {
public:
    enum class Kind : uint8_t { Make, Verify };
    using Ticket = uint64_t;  // 0 is no ticket
    struct Result {
        Kind kind = Kind::Make;
        bool ok = false;         // Make: a credential was made; Verify: the password matched
        std::string credential;  // Make: the new credential; Verify: the one the password was checked against
    };

    // Workers for a server on this machine: a share of the cores, few enough that the hashes'
    // memory (19 MiB each) stays small.
    static unsigned DefaultWorkers();
    static constexpr size_t kDefaultCapacity = 64;

    PasswordWorkPool(unsigned workers, size_t capacity);
    // Waits for the jobs running now; jobs not started are dropped.
    ~PasswordWorkPool();
    PasswordWorkPool(const PasswordWorkPool&) = delete;
    PasswordWorkPool& operator=(const PasswordWorkPool&) = delete;

    // A new job and its ticket, or 0 when the pool holds its capacity of jobs. For Make the
    // credential is not used. A job given first is started before every queued one and is taken
    // even past the capacity (one that must not wait behind the others).
    Ticket Submit(Kind kind, std::string_view password, std::string_view credential, bool first = false);
    // True when the job has run; its result is then in out and the ticket is gone.
    bool TakeResult(Ticket ticket, Result& out);
    bool IsDone(Ticket ticket);
    // The job is dropped, or its result thrown away when it has run or is running.
    void Forget(Ticket ticket);
    // Until no job is queued or running.
    void WaitUntilIdle();
    size_t Held();

private:
    enum class State : uint8_t { Queued, Running, Done };
    struct Job {
        State state = State::Queued;
        bool forgotten = false;
        std::string password;
        std::string credential;
        Result result;
    };

    void Work();

    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_jobWaiting;
    std::condition_variable m_idle;
    std::deque<Ticket> m_queue;
    std::unordered_map<Ticket, Job> m_jobs;  // queued, running and done, until taken or forgotten
    size_t m_running = 0;
    Ticket m_lastTicket = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// tarnwick_load: a whole-server load run. Starts the real server in a scratch folder (or targets
// one already running on 127.0.0.1), logs in N simulated clients from their own UDP sockets, lets
// them play at a human rate for the measured window, and reports what the server held: game ticks
// per second, update packets and bytes per client, the time a turn of one player takes to reach
// the others, the server's CPU time and memory (at the end and at the peak of the login fill), the
// time from a client's welcome to its having every pad of the world, the login rate, dropped or
// stalled clients and lost chat lines. Prints a table and, last, one JSON line.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "load/LoadClient.h"
#include "load/LoadHost.h"
#include "platform/Clock.h"

namespace loadbench {
namespace {

// Each client has a socket of its own, and the chat figures in RunLoad go over speaker times
// listener, so the work there grows with the square: 20000 clients mean 400 million steps.
constexpr uint32_t kMaxClients = 20000;
constexpr uint32_t kClientsPerThread = 128;     // a worker polls this many sockets at most...
constexpr uint32_t kMaxThreads = 8;             // ...with no more workers than this
constexpr int kPollMs = 2;                      // a worker's wait for datagrams
// A tick falls on the first wake-up at or after its time, so with quiet sockets the real spacing
// is up to kPollMs longer.
constexpr int64_t kTickEveryNs = 5 * kNsPerMs;  // resends and actions are looked at this often
constexpr uint32_t kDatagramsPerPoll = 64;      // per socket and wake-up, so no socket starves the rest
// TickRates also uses this as the shortest stretch for its lowest rate, and the table's "lowest 5
// s stretch" text spells the number out, so change the two together.
constexpr double kProbeEveryS = 5.0;            // tick probes during the window
constexpr double kProbeTimeoutS = 20.0;          // a probe's wait for its welcome after the window
constexpr double kSettleS = 2.0;                // after the login burst, before the window opens
constexpr double kChatQuietS = 5.0;             // no new chat line this long (at most a quarter of the window) before its end
constexpr double kChatGraceS = 3.0;             // lines still arriving after the window
constexpr double kDroppedSilenceS = 5.0;        // the server sends a keep-alive every second
constexpr double kStallGapS = 3.0;              // no update packet this long inside the window
constexpr int kServerStopGraceMs = 60000;       // the server saves both files when it stops

// What the command line sets. The defaults are repeated as text in Usage, so a new default has to
// go into both; the permitted ranges are checked at the end of ParseOptions.
struct Options {
    uint32_t clients = 64;
    double durationS = 30;
    // Fractions from 0 up to but not including 1; the table multiplies them by 100 for its per
    // cent figures.
    double lossReceive = 0, lossSend = 0;
    std::string world;         // a world file to load; empty: generate one of `pads` pads
    uint32_t pads = 10000;
    bool padsGiven = false;    // with --world: the pads of that file, for the report only
    std::string server;        // the server binary
    std::string worldgen;      // the world generator binary
    std::string mod;           // a mod library to run the server with, copied in as ZumServer_Mod.dll
    uint16_t port = 1988;
    bool connect = false;      // target a server already running on the port
    int serverPid = 0;         // its pid, for CPU and memory (optional)
    uint32_t maxPacket = 1000;
    double chatIntervalS = 15;
    double moveIntervalS = 0.1;
    uint32_t addresses = 1;
    // 0 lets RunLoad choose from the number of clients; another value is still limited there.
    uint32_t threads = 0;
    double loginTimeoutS = 180;
    bool keep = false;
    bool codes = false;        // print what client 0 read in the window, by channel and code
    std::string label;
};

// Goes to stderr, which leaves stdout to the report and its JSON line.
void Usage() {
    std::fprintf(stderr,
                 "usage: tarnwick_load [options]\n"
                 "  --clients N          simulated clients (64)\n"
                 "  --duration S         measured window in seconds, after the login burst (30)\n"
                 "  --loss F             fraction of datagrams each client drops on receive and on send (0)\n"
                 "  --loss-recv F        ... on receive only;  --loss-send F  ... on send only\n"
                 "  --world FILE         world file to load; without it one of --pads pads is generated\n"
                 "  --pads M             pads of the generated world (10000)\n"
                 "  --server PATH        server binary (the tarnwick of this build tree)\n"
                 "  --worldgen PATH      world generator (tarnwick_worldgen beside this program)\n"
                 "  --mod PATH           mod library the server loads (copied in as ZumServer_Mod.dll)\n"
                 "  --port P             UDP port; the server is started with its switch file for 1988 (1988)\n"
                 "  --connect            use a server already running on 127.0.0.1:P instead of starting one\n"
                 "  --server-pid PID     with --connect: the server's pid, for CPU time and memory\n"
                 "  --max-packet B       packet size limit each client asks for, 0 to ask nothing (1000)\n"
                 "  --chat-interval S    mean seconds between one player's chat lines (15)\n"
                 "  --move-interval S    seconds between movement messages (0.1)\n"
                 "  --addresses N        loopback addresses the clients send from, 127.0.0.1 and on (1); the\n"
                 "                       server lets only so many peers of one address log in at a time\n"
                 "  --threads T          worker threads (one per 128 clients, at most 8)\n"
                 "  --login-timeout S    longest wait for the login burst (180)\n"
                 "  --label TEXT         title of the table\n"
                 "  --keep               keep the scratch folder (its path is printed)\n"
                 "  --codes              print the messages client 0 read in the window, by channel and code\n");
}

// Fills o from the command line. False means that the run must not start: help was asked for, a
// value is missing, an option is unknown or a number is out of range. main then prints the usage
// in each of these cases. A later option overrides an earlier one.
bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the word after the option and moves i onto it, so the loop does not read the value
        // as an option of its own.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        // Options without a value have to be tested before the branch that calls value(), because
        // that call uses up the next word. A new plain switch placed further down would swallow
        // the option after it.
        if (a == "--connect") {
            o.connect = true;
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "--codes") {
            o.codes = true;
        } else if (a == "--help" || a == "-h") {
            return false;
        } else if ((v = value()) == nullptr) {
            return false;
        } else if (a == "--clients") {
            // Text that is no number reads as 0, which the range check below refuses for this
            // option.
            o.clients = uint32_t(std::strtoul(v, nullptr, 10));
        } else if (a == "--duration") {
            o.durationS = std::atof(v);
        } else if (a == "--loss") {
            // Sets both directions, so the order on the command line counts: --loss 0.1
            // --loss-recv 0 drops only on send, while the reverse order drops on both.
            o.lossReceive = o.lossSend = std::atof(v);
        } else if (a == "--loss-recv") {
            o.lossReceive = std::atof(v);
        } else if (a == "--loss-send") {
            o.lossSend = std::atof(v);
        } else if (a == "--world") {
            o.world = v;
        } else if (a == "--pads") {
            o.pads = uint32_t(std::strtoul(v, nullptr, 10));
            // With --world this also makes RunLoad hand the pad count to the clients and print it;
            // without the option, the count of a given file is taken as unknown.
            o.padsGiven = true;
        } else if (a == "--server") {
            o.server = v;
        } else if (a == "--worldgen") {
            o.worldgen = v;
        } else if (a == "--mod") {
            o.mod = v;
        } else if (a == "--port") {
            o.port = uint16_t(std::strtoul(v, nullptr, 10));
        } else if (a == "--server-pid") {
            o.serverPid = std::atoi(v);
        } else if (a == "--max-packet") {
            o.maxPacket = uint32_t(std::strtoul(v, nullptr, 10));
        } else if (a == "--chat-interval") {
            o.chatIntervalS = std::atof(v);
        } else if (a == "--move-interval") {
            o.moveIntervalS = std::atof(v);
        } else if (a == "--addresses") {
            o.addresses = uint32_t(std::strtoul(v, nullptr, 10));
        } else if (a == "--threads") {
            o.threads = uint32_t(std::strtoul(v, nullptr, 10));
        } else if (a == "--login-timeout") {
            o.loginTimeoutS = std::atof(v);
        } else if (a == "--label") {
            o.label = v;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return false;
        }
    }
    // Both comparisons are false for NaN, so a loss of "nan" is refused.
    auto fraction = [](double f) { return f >= 0 && f < 1; };
    // The floating-point limits are written as a negated "is in range" so that NaN, which atof can
    // return, fails them too. Written as durationS <= 0, the test would let it through.
    if (o.clients == 0 || o.clients > kMaxClients || !(o.durationS > 0 && o.durationS <= 3600) ||
        !fraction(o.lossReceive) || !fraction(o.lossSend) || !(o.chatIntervalS > 0) ||
        !(o.moveIntervalS >= 0.01) || o.addresses == 0 || o.addresses > 254 || !(o.loginTimeoutS > 0) || o.port == 0) {
        std::fprintf(stderr, "an option is out of range\n");
        return false;
    }
    // Only a server started here is tied to the port, since RunLoad writes the switch file for
    // 1988 and no other.
    if (o.port != 1988 && !o.connect) {
        std::fprintf(stderr, "a server started here listens on 1988 (its switch file); use --connect for others\n");
        return false;
    }
    return true;
}

// Counter readings are used as nanoseconds throughout this program; Seconds and Ns convert on that
// footing.
int64_t Now() { return platform::QueryCounter(); }
double Seconds(int64_t ns) { return double(ns) / double(kNsPerSecond); }
int64_t Ns(double s) { return int64_t(s * double(kNsPerSecond)); }

// Sleeps in slices of at most 50 ms, so an abort or a stop signal is noticed within about one
// slice. A time already past returns at once, and after a stop signal each later call does too,
// which lets RunLoad fall through to its shutdown quickly.
void SleepUntil(int64_t when, const std::atomic<bool>* abort = nullptr) {
    for (int64_t now = Now(); now < when && !(abort && abort->load()) && !StopRequested(); now = Now())
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(when - now, 50 * kNsPerMs)));
}

// The q-quantile (0..1) of values, nearest rank; NaN when empty.
double Quantile(std::vector<double> v, double q) {
    // The vector is a copy, so sorting it leaves the caller's order alone. NaN for no values
    // travels through the report and prints as n/a or null.
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Ten values and q = 0.5 give k = 5, the fifth smallest at index 4, so the median of an even
    // count is the lower middle one. q = 0.05 gives k = 1 and the smallest; q = 1 gives the
    // largest. k = 0 is mapped to index 0 before the subtraction, which would wrap.
    const size_t k = size_t(std::ceil(q * double(v.size())));
    return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
}

// ---- workers

class Worker {
public:
    // m_fds runs parallel to m_clients, so an index from WaitReadable fits both. The sockets must
    // be open by now because their descriptors are read only here. The clients belong to the
    // caller and must outlive the thread.
    Worker(SharedRun& run, std::vector<LoadClient*> clients) : m_run(run), m_clients(std::move(clients)) {
        for (LoadClient* c : m_clients) m_fds.push_back(c->Fd());
    }
    // The thread holds this, so the Worker must stay at its address; RunLoad keeps it in a
    // unique_ptr. Join has to come before destruction, as destroying a joinable std::thread ends
    // the program.
    void Launch() { m_thread = std::thread([this] { Run(); }); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void Run() {
        const int64_t start = Now();
        // The worker's clients share one start time and begin together, which is what makes the
        // logins a burst.
        for (LoadClient* c : m_clients) c->Start(start);
        std::vector<size_t> ready;
        int64_t nextTick = start;
        // Relaxed order is enough, since the flag only ends the loop. What the clients gathered
        // becomes visible to RunLoad through the join of this thread.
        while (!m_run.stop.load(std::memory_order_relaxed)) {
            // Returns after kPollMs at the latest, so the stop flag and the tick below get their
            // turn even when no datagram arrives.
            WaitReadable(m_fds, kPollMs, ready);
            // One reading serves the whole batch of ready sockets and the tick after it.
            const int64_t now = Now();
            for (size_t i : ready) m_clients[i]->Poll(now, kDatagramsPerPoll);
            if (now >= nextTick) {
                for (LoadClient* c : m_clients) c->Tick(now);
                // Counted from now and not from the planned time, so a worker that fell behind
                // does not make up missed ticks in a row. With quiet sockets a tick at 2 ms plans
                // the next for 7 ms, and the wake-up at 8 ms serves it.
                nextTick = now + kTickEveryNs;
            }
        }
        // Done on the worker's own thread, the only one to touch these clients between Launch and
        // Join. RunLoad joins before it stops the server, so the disconnects go out to a server
        // still running.
        for (LoadClient* c : m_clients) c->Disconnect();
    }

    SharedRun& m_run;
    std::vector<LoadClient*> m_clients;
    std::vector<int> m_fds;
    std::thread m_thread;
};

// One login of a fresh player on its own socket, for the game tick in its welcome.
struct ProbeResult {
    // The times and the tick are copied even after a failed login, so look at this first.
    bool ok = false;
    int64_t sentNs = 0, welcomeNs = 0;
    uint16_t tick = 0;
};

// Drives one client by itself on the calling thread, doing in small what Worker::Run does for
// many. It returns when the login has finished, timeoutS has passed, abort is set or a stop signal
// came; abort may be null. A socket that cannot be opened gives ok = false.
ProbeResult RunProbe(SharedRun& run, uint32_t number, double timeoutS, const std::atomic<bool>* abort) {
    ProbeResult r;
    // The last argument differs from one probe number to the next; the + 1 keeps it from being 0
    // for number 0.
    LoadClient probe(run, number, true, 0x9E3779B97F4A7C15ull * (number + 1));
    if (!probe.Open()) return r;
    const int64_t start = Now();
    probe.Start(start);
    const std::vector<int> fds{probe.Fd()};
    std::vector<size_t> ready;
    for (int64_t now = start; !probe.Finished() && now - start < Ns(timeoutS) && !(abort && abort->load()) &&
                              !StopRequested();
         now = Now()) {
        // The short wait makes sure that Tick, which looks after resends, runs about every 10 ms
        // even when the server is silent.
        WaitReadable(fds, 10, ready);
        probe.Poll(Now(), kDatagramsPerPoll);
        probe.Tick(Now());
    }
    // Also done after a time-out, so a probe does not linger as a player on the server.
    probe.Disconnect();
    const ClientResult& res = probe.Result();
    r.ok = res.login == ClientResult::Login::Welcomed;
    r.sentNs = res.loginSentNs;
    r.welcomeNs = res.welcomeNs;
    r.tick = res.welcomeTick;
    return r;
}

// ---- the report

struct Report {
    // All that PrintReport and PrintJson need, filled in by RunLoad. NaN stands for "not measured"
    // and prints as n/a or null, while the counters start from 0.
    Options o;
    uint32_t welcomed = 0, refused = 0, pending = 0;
    double loginsPerS = NAN, loginP50Ms = NAN, loginP99Ms = NAN, burstS = NAN;
    // For ticksPerSMin, NaN also means that TickRates has not found a stretch yet.
    double ticksPerS = NAN, ticksPerSMin = NAN;
    double mainPassesPerS = NAN;  // from the main thread's waits on the network thread
    double tickEndsP50 = NAN;
    double createsP50 = NAN, createsP5 = NAN;  // entities created in each client's view, whole run
    double updP50 = NAN, updP5 = NAN, bytesP50 = NAN, bytesP5 = NAN, rxBytesP50 = NAN;
    double moveP50 = NAN, moveP99 = NAN;
    size_t moveSamples = 0;
    double cpuPerS = NAN;
    double busiestThreadCpuPerS = NAN, secondThreadCpuPerS = NAN;
    // rssStartMiB is taken after the first probe's login and before the simulated clients open
    // their sockets, so the loaded world is already in it.
    double rssPeakMiB = NAN, rssEndMiB = NAN, rssStartMiB = NAN, perClientKiB = NAN;
    double perClientPeakKiB = NAN;  // at the peak, which falls in the login fill
    // From a client's welcome to its having been created every pad of the world (clients that
    // logged in later have more others online); missing: clients that never had them all.
    double fillP50S = NAN, fillMaxS = NAN;
    uint32_t fillMissing = 0;
    // Indexes of clients; one that counts as dropped is not listed as stalled as well.
    std::vector<uint32_t> dropped, stalled;
    double worstGapS = 0;
    uint64_t chatSent = 0, chatExpected = 0, chatLost = 0, chatLate = 0, chatOutOfOrder = 0;
    uint64_t resends = 0, duplicates = 0, malformed = 0, unknownCodes = 0, sendOverflow = 0;
    // Empty when there is nothing to tell, and the table then leaves the line out.
    std::string serverExit;
    double stopS = NAN;  // from the stop signal to the server's exit: its save and its teardown
};

// fmt must take exactly one double.
std::string Num(double v, const char* fmt = "%.1f") {
    if (std::isnan(v)) return "n/a";
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}
// JSON has no NaN, so a figure that was not measured becomes null.
std::string Json(double v, const char* fmt = "%.3f") { return std::isnan(v) ? "null" : Num(v, fmt); }

// Shows at most 12 indexes to keep the table line short. Thirteen clients 0 to 12 print as 0 to 11
// followed by ",..."; the full count stands beside the list.
std::string IndexList(const std::vector<uint32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 12; ++i) {
        if (i != 0) s += ',';
        s += std::to_string(v[i]);
    }
    if (v.size() > 12) s += ",...";
    return s;
}

void PrintReport(const Report& r) {
    const Options& o = r.o;
    std::printf("\n== %s\n", o.label.empty() ? "tarnwick load run" : o.label.c_str());
    // The pad count is named when the world was generated or when --pads came along with --world;
    // otherwise only the file's path is known.
    const std::string world = o.world.empty() ? "generated world of " + std::to_string(o.pads) + " pads"
                              : o.padsGiven ? o.world + " (" + std::to_string(o.pads) + " pads)"
                                            : o.world;
    std::printf("  %-44s %u clients, %.0f s window, %s, loss %.0f%% recv / %.0f%% send, packet limit %u\n", "run",
                o.clients, o.durationS, world.c_str(),
                o.lossReceive * 100, o.lossSend * 100, o.maxPacket);
    if (o.addresses > 1) std::printf("  %-44s %u\n", "client source addresses", o.addresses);
    std::printf("  %-44s %u of %u (refused %u, no answer %u)\n", "logged in", r.welcomed, o.clients, r.refused, r.pending);
    std::printf("  %-44s %s /s over %s s; login time median %s ms, p99 %s ms\n", "login burst", Num(r.loginsPerS).c_str(),
                Num(r.burstS, "%.2f").c_str(), Num(r.loginP50Ms, "%.0f").c_str(), Num(r.loginP99Ms, "%.0f").c_str());
    std::printf("  %-44s %s (lowest 5 s stretch %s)\n", "game ticks per second", Num(r.ticksPerS).c_str(),
                Num(r.ticksPerSMin).c_str());
    std::printf("  %-44s %s\n", "main-loop passes/s (main thread's waits)", Num(r.mainPassesPerS).c_str());
    std::printf("  %-44s %s\n", "tick ends per client per second (median)", Num(r.tickEndsP50).c_str());
    std::printf("  %-44s median %s, p5 %s\n", "entities created per client (whole run)", Num(r.createsP50, "%.0f").c_str(),
                Num(r.createsP5, "%.0f").c_str());
    std::printf("  %-44s median %s s, longest %s s, %u clients never had every pad\n", "welcome -> every pad of the world created",
                Num(r.fillP50S, "%.2f").c_str(), Num(r.fillMaxS, "%.2f").c_str(), r.fillMissing);
    std::printf("  %-44s median %s, p5 %s\n", "update packets per client per second", Num(r.updP50).c_str(),
                Num(r.updP5).c_str());
    std::printf("  %-44s median %s, p5 %s (all datagrams: median %s)\n", "update bytes per client per second",
                Num(r.bytesP50, "%.0f").c_str(), Num(r.bytesP5, "%.0f").c_str(), Num(r.rxBytesP50, "%.0f").c_str());
    std::printf("  %-44s median %s ms, p99 %s ms (%zu samples)\n", "turn -> first update showing it elsewhere",
                Num(r.moveP50).c_str(), Num(r.moveP99).c_str(), r.moveSamples);
    std::printf("  %-44s %s s/s (busiest thread %s, next %s)\n", "server CPU time per second",
                Num(r.cpuPerS, "%.3f").c_str(), Num(r.busiestThreadCpuPerS, "%.3f").c_str(),
                Num(r.secondThreadCpuPerS, "%.3f").c_str());
    std::printf("  %-44s peak %s MiB, before logins %s MiB, at end %s MiB, %s KiB per client (at the peak %s)\n",
                "server resident memory", Num(r.rssPeakMiB).c_str(), Num(r.rssStartMiB).c_str(),
                Num(r.rssEndMiB).c_str(), Num(r.perClientKiB).c_str(), Num(r.perClientPeakKiB).c_str());
    std::printf("  %-44s dropped %zu [%s], stalled %zu [%s], longest update gap %.2f s\n", "clients in trouble",
                r.dropped.size(), IndexList(r.dropped).c_str(), r.stalled.size(), IndexList(r.stalled).c_str(),
                r.worstGapS);
    std::printf("  %-44s %" PRIu64 " sent, %" PRIu64 " deliveries expected, %" PRIu64 " lost, %" PRIu64
                " not delivered by the end, %" PRIu64 " out of order\n",
                "chat lines", r.chatSent, r.chatExpected, r.chatLost, r.chatLate, r.chatOutOfOrder);
    std::printf("  %-44s resends %" PRIu64 ", duplicate copies %" PRIu64 ", unparsed packets %" PRIu64
                " (unknown codes %" PRIu64 "), messages dropped unsent %" PRIu64 "\n",
                "client transport", r.resends, r.duplicates, r.malformed, r.unknownCodes, r.sendOverflow);
    std::printf("  %-44s %s s\n", "server stop (signal to exit, save included)", Num(r.stopS, "%.2f").c_str());
    if (!r.serverExit.empty()) std::printf("  %-44s %s\n", "server", r.serverExit.c_str());
    std::fflush(stdout);
}

// One long format string whose arguments follow in the same order, so a new field needs its place
// in both. The only texts put in are numbers or null; the label, the paths and serverExit stay in
// the table, so nothing here needs escaping.
void PrintJson(const Report& r) {
    const Options& o = r.o;
    // null when a world file was given without --pads, because its count is then unknown.
    const std::string pads = o.world.empty() || o.padsGiven ? std::to_string(o.pads) : "null";
    std::printf("{\"clients\":%u,\"duration_s\":%.1f,\"pads\":%s,\"loss_recv\":%.3f,\"loss_send\":%.3f,"
                "\"max_packet\":%u,\"logged_in\":%u,\"login_refused\":%u,\"login_unanswered\":%u,"
                "\"logins_per_s\":%s,\"login_ms_p50\":%s,\"login_ms_p99\":%s,"
                "\"ticks_per_s\":%s,\"ticks_per_s_min\":%s,\"main_loop_passes_per_s\":%s,\"tick_ends_per_client_s_p50\":%s,\"creates_per_client_p50\":%s,"
                "\"updates_per_client_s_p50\":%s,\"updates_per_client_s_p5\":%s,"
                "\"update_bytes_per_client_s_p50\":%s,\"update_bytes_per_client_s_p5\":%s,"
                "\"rx_bytes_per_client_s_p50\":%s,"
                "\"move_latency_ms_p50\":%s,\"move_latency_ms_p99\":%s,\"move_samples\":%zu,"
                "\"server_cpu_s_per_s\":%s,\"server_busiest_thread_cpu_s_per_s\":%s,\"server_rss_peak_mib\":%s,\"server_rss_end_mib\":%s,"
                "\"server_kib_per_client\":%s,\"server_kib_per_client_peak\":%s,"
                "\"world_fill_s_p50\":%s,\"world_fill_s_max\":%s,\"world_fill_missing\":%u,\"dropped\":%zu,\"stalled\":%zu,\"longest_update_gap_s\":%.3f,"
                "\"chat_sent\":%" PRIu64 ",\"chat_expected\":%" PRIu64 ",\"chat_lost\":%" PRIu64 ",\"chat_undelivered_at_end\":%" PRIu64
                ",\"chat_out_of_order\":%" PRIu64 ",\"client_resends\":%" PRIu64 ",\"unparsed_packets\":%" PRIu64
                ",\"server_stop_s\":%s}\n",
                o.clients, o.durationS, pads.c_str(), o.lossReceive, o.lossSend, o.maxPacket,
                r.welcomed, r.refused, r.pending, Json(r.loginsPerS, "%.2f").c_str(), Json(r.loginP50Ms, "%.1f").c_str(),
                Json(r.loginP99Ms, "%.1f").c_str(), Json(r.ticksPerS, "%.2f").c_str(), Json(r.ticksPerSMin, "%.2f").c_str(),
                Json(r.mainPassesPerS, "%.1f").c_str(),
                Json(r.tickEndsP50, "%.2f").c_str(), Json(r.createsP50, "%.0f").c_str(), Json(r.updP50, "%.2f").c_str(), Json(r.updP5, "%.2f").c_str(),
                Json(r.bytesP50, "%.0f").c_str(), Json(r.bytesP5, "%.0f").c_str(), Json(r.rxBytesP50, "%.0f").c_str(),
                Json(r.moveP50, "%.1f").c_str(), Json(r.moveP99, "%.1f").c_str(), r.moveSamples,
                Json(r.cpuPerS, "%.3f").c_str(), Json(r.busiestThreadCpuPerS, "%.3f").c_str(), Json(r.rssPeakMiB, "%.1f").c_str(), Json(r.rssEndMiB, "%.1f").c_str(),
                Json(r.perClientKiB, "%.1f").c_str(), Json(r.perClientPeakKiB, "%.1f").c_str(),
                Json(r.fillP50S, "%.2f").c_str(), Json(r.fillMaxS, "%.2f").c_str(), r.fillMissing, r.dropped.size(), r.stalled.size(), r.worstGapS, r.chatSent,
                r.chatExpected, r.chatLost, r.chatLate, r.chatOutOfOrder, r.resends, r.malformed, Json(r.stopS, "%.2f").c_str());
    std::fflush(stdout);
}

// A welcome's game tick (its low 16 bits) and when it arrived.
struct TickSample {
    int64_t ns;
    uint16_t tick;
};

// Game ticks per second from welcome ticks (16 bits, unwrapped between neighbours), over the whole
// span of the samples and over the slowest stretch of at least kProbeEveryS.
void TickRates(std::vector<TickSample> samples, double minSpanS, Report& r) {
    // The samples come from the probes and then from the clients, in no common order of time, and
    // both steps below need neighbours in time.
    std::sort(samples.begin(), samples.end(), [](const TickSample& a, const TickSample& b) { return a.ns < b.ns; });
    // Too few samples or too short a span leave both rates at NaN. A minSpanS above 0 also keeps
    // the divisor below from being 0.
    if (samples.size() < 2 || Seconds(samples.back().ns - samples.front().ns) < minSpanS) return;
    std::vector<double> ticks{0.0};  // unwrapped, from the first sample
    // The difference is cut back to 16 bits, which undoes a wrap: from 65530 to 4 gives 10 ticks.
    // This holds only while fewer than 65536 ticks pass between two neighbouring samples.
    for (size_t i = 1; i < samples.size(); ++i) ticks.push_back(ticks.back() + uint16_t(samples[i].tick - samples[i - 1].tick));
    r.ticksPerS = ticks.back() / Seconds(samples.back().ns - samples.front().ns);
    // For each start i, j is the first sample at least kProbeEveryS later. It never moves back,
    // since the samples are in order. Samples at 0, 5, 9 and 15 s give the stretches 0 to 5, 5 to
    // 15 and 9 to 15.
    for (size_t i = 0, j = 0; i < samples.size(); ++i) {
        while (j < samples.size() && samples[j].ns < samples[i].ns + Ns(kProbeEveryS)) ++j;
        // When no sample lies far enough after this start, none does for a later start either.
        if (j == samples.size()) break;
        const double rate = (ticks[j] - ticks[i]) / Seconds(samples[j].ns - samples[i].ns);
        // NaN is tested first because a comparison with it is always false, and the first rate
        // would never be stored.
        if (std::isnan(r.ticksPerSMin) || rate < r.ticksPerSMin) r.ticksPerSMin = rate;
    }
}

// Logins of fresh players, one every kProbeEveryS from the window's start up to its end, each
// waiting as long as it must (up to kProbeTimeoutS after the window) for its welcome: the welcome
// carries the game tick, so the server's tick rate is read even while it is too loaded to answer
// a login quickly.
void RunProbes(SharedRun& run, uint32_t& number, int64_t windowStart, const std::atomic<int64_t>& windowEnd,
               int64_t plannedEnd, const std::atomic<bool>& abort, std::vector<TickSample>& samples) {
    // Several probes can wait at once when the server answers more slowly than they are started.
    // They are owned and driven by this thread alone, and number and samples are plain references,
    // so the caller must not touch those two until it has joined the thread.
    std::vector<std::unique_ptr<LoadClient>> active;
    std::vector<int> fds;
    std::vector<size_t> ready;
    int64_t next = windowStart;
    for (int64_t now = Now();; now = Now()) {
        // windowEnd is 0 until RunLoad stores the time the window really closed; the planned end
        // serves until then.
        const int64_t end = windowEnd.load() != 0 ? windowEnd.load() : plannedEnd;
        if (abort.load() || now > end + Ns(kProbeTimeoutS)) break;
        if (now >= next) {
            auto probe = std::make_unique<LoadClient>(run, number, true, 0x9E3779B97F4A7C15ull * (number + 1));
            // Counts on even when the socket fails to open, so a number is not used twice. Number
            // 0 went to RunLoad's first probe.
            ++number;
            if (probe->Open()) {
                probe->Start(now);
                active.push_back(std::move(probe));
            }
            // Planned from the last planned time, not from now, so delays do not add up. A 12 s
            // window plans probes at 0, 5, 10 and 12 s; the one at the end stretches the samples
            // over the whole window, and INT64_MAX then means no more.
            next = next >= end ? INT64_MAX : std::min(next + Ns(kProbeEveryS), end);  // the last at the end
        }
        // With no probe waiting there is no socket to wait on. The thread is done if no probe is
        // planned either; otherwise it naps 20 ms at most and looks at the end time and abort
        // again.
        if (active.empty()) {
            if (next == INT64_MAX) break;
            SleepUntil(std::min(next, Now() + 20 * kNsPerMs), &abort);
            continue;
        }
        // Rebuilt on each pass, because probes are added and erased in between.
        fds.clear();
        for (const auto& p : active) fds.push_back(p->Fd());
        // Used only as a wake-up call: the loop below polls and ticks each active probe whether or
        // not it is in ready.
        WaitReadable(fds, 10, ready);
        for (auto it = active.begin(); it != active.end();) {
            LoadClient& p = **it;
            p.Poll(Now(), kDatagramsPerPoll);
            p.Tick(Now());
            // A finished login may also have failed; only a welcome carries a tick and gives a
            // sample.
            if (!p.Finished()) {
                ++it;
                continue;
            }
            if (p.Result().login == ClientResult::Login::Welcomed)
                samples.push_back({p.Result().welcomeNs, p.Result().welcomeTick});
            // Must come before the erase, which destroys the probe; erase then hands back the next
            // position.
            p.Disconnect();
            it = active.erase(it);
        }
    }
    // Probes still without an answer after the abort or the time-out are logged out and give no
    // sample.
    for (const auto& p : active) p->Disconnect();
}

// The whole run in order: server, first probe, login burst, window, chat grace, figures, server
// stop, report. Returns 2 when something could not be set up, 3 when the server did not answer the
// first login, 4 when it ended during the window, and 0 otherwise. Changes o by filling in the
// default paths.
int RunLoad(Options& o) {
    const std::string own = OwnFolder();
    // Taken from this program's own folder, so the current folder does not matter.
    if (o.server.empty()) o.server = own + "/../src/app/tarnwick";
    if (o.worldgen.empty()) o.worldgen = own + "/tarnwick_worldgen";

    SharedRun run;
    char tag[16];
    // The counter in microseconds, cut to 16 bits and written as four hex digits: a reading of 5 s
    // is 5000000, which leaves 19264 and gives L4b40.
    std::snprintf(tag, sizeof tag, "L%04x", unsigned((Now() / 1000) & 0xFFFF));  // fresh names for every run
    run.nameTag = tag;
    run.serverPort = o.port;
    run.lossReceive = o.lossReceive;
    run.lossSend = o.lossSend;
    run.maxPacketBytes = o.maxPacket;
    run.chatIntervalS = o.chatIntervalS;
    run.moveIntervalS = o.moveIntervalS;
    run.sourceAddresses = o.addresses;
    // Set only when the count is known. Without it the figures below do not count clients that
    // missed some pads.
    if (o.world.empty() || o.padsGiven) run.worldPads = o.pads;
    run.Init(o.clients);

    // ---- the server
    ScratchFolder folder;
    // Declared after folder and so destroyed before it: on an early return the child is killed and
    // reaped first, and only then is the folder it runs in removed.
    ChildProcess server;
    // Stays 0 for --connect without --server-pid, and the CPU and memory figures are then skipped.
    int pid = o.serverPid;
    if (!o.connect) {
        // The comma operator prints the message and returns 2; the other set-up failures below use
        // the same form.
        if (!folder.Make("tarnwick_load_")) return std::fprintf(stderr, "cannot make a scratch folder\n"), 2;
        // Done at once, so the folder also stays when a later step of the set-up fails.
        if (o.keep) {
            folder.Keep();
            std::fprintf(stderr, "scratch folder: %s\n", folder.Path().c_str());
        }
        // Generated or copied, the world ends up under the same name in the server's folder. The
        // generator gets two minutes and must exit with 0.
        if (o.world.empty()) {
            const std::string out = folder.Path() + "/QAX1_Data.qax";
            if (RunToEnd(o.worldgen, {"--pads", std::to_string(o.pads), "--out", out}, 120000) != 0)
                return std::fprintf(stderr, "the world generator %s failed\n", o.worldgen.c_str()), 2;
        } else if (!folder.CopyIn(o.world, "QAX1_Data.qax")) {
            return std::fprintf(stderr, "cannot copy %s\n", o.world.c_str()), 2;
        }
        if (!o.mod.empty() && !folder.CopyIn(o.mod, "ZumServer_Mod.dll"))
            return std::fprintf(stderr, "cannot copy %s\n", o.mod.c_str()), 2;
        folder.WriteFile("auto_server.txt", "");
        folder.WriteFile("test_server_1988.txt", "");
        folder.WriteFile("qax_admin.ini", "LOADBENCH_ADMIN\n");  // none of the simulated players
        // The log lies in the scratch folder, so a message below that points to it has to go with
        // folder.Keep().
        if (!server.Start(o.server, {}, folder.Path(), folder.Path() + "/server.log"))
            return std::fprintf(stderr, "cannot start %s\n", o.server.c_str()), 2;
        pid = server.Pid();
    }

    std::atomic<bool> probesStop{false};
    uint32_t probeNumber = 0;
    const ProbeResult first = RunProbe(run, probeNumber++, 90.0, nullptr);  // also: the server is up
    // A welcome alone is not enough: if another server already held the port, it could have
    // answered while the one started here had ended.
    if (!first.ok || (!o.connect && !server.Running())) {
        std::fprintf(stderr, "the server on 127.0.0.1:%u did not answer a login\n", unsigned(o.port));
        if (!o.connect) {
            server.Stop(5000);
            std::fprintf(stderr, "server log: %s/server.log\n", folder.Path().c_str());
            // The log just named would otherwise be removed on return.
            folder.Keep();
        }
        return 3;
    }
    // The baseline for memory per client: the server is up and has served one login, but none of
    // the simulated clients.
    const ProcessSample before = SampleProcess(pid);

    // ---- the clients
    std::vector<std::unique_ptr<LoadClient>> clients;
    // All sockets are opened before the first worker starts, so opening them does not count
    // towards the login burst.
    for (uint32_t i = 0; i < o.clients; ++i) {
        clients.push_back(std::make_unique<LoadClient>(run, i, false, 0xD1B54A32D192ED03ull * (i + 7)));
        if (!clients.back()->Open()) return std::fprintf(stderr, "cannot open client socket %u\n", i), 2;
    }
    // Has to come before Launch, as the client belongs to its worker's thread from then on.
    if (o.codes) clients[0]->CountCodes();
    // Rounded up: 300 clients give (300 + 127) / 128 = 3 workers.
    uint32_t threads = o.threads != 0 ? o.threads : (o.clients + kClientsPerThread - 1) / kClientsPerThread;
    // 2000 clients would ask for 16 workers and get 8 with 250 clients each. The limit of
    // o.clients keeps a worker from being left without a client: --threads 8 with 5 clients gives
    // 5.
    threads = std::clamp<uint32_t>(threads, 1, std::min(kMaxThreads, o.clients));
    std::vector<std::unique_ptr<Worker>> workers;
    for (uint32_t t = 0; t < threads; ++t) {
        std::vector<LoadClient*> mine;
        // Dealt out in turn, so the shares differ by one at most: 10 clients on 3 workers become 0
        // 3 6 9, 1 4 7 and 2 5 8.
        for (uint32_t i = t; i < o.clients; i += threads) mine.push_back(clients[i].get());
        workers.push_back(std::make_unique<Worker>(run, std::move(mine)));
    }
    const int64_t burstStart = Now();
    for (auto& w : workers) w->Launch();

    ProcessSample peak = before;
    // Reads the process and keeps the highest peak seen so far; the other fields of peak stay
    // those of before. The peak is a high-water mark already, so sampling now and then misses only
    // what comes after the last good reading, and a server that has ended does not wipe it out.
    auto sample = [&]() {
        const ProcessSample s = SampleProcess(pid);
        if (s.ok) peak.peakRssKiB = std::max(peak.peakRssKiB, s.peakRssKiB);
        return s;
    };
    const int64_t loginDeadline = burstStart + Ns(o.loginTimeoutS);
    // Running out of time is not a failure here: the run goes on, and clients without an answer
    // are counted as pending in the report. A server that ended in this phase is noticed by the
    // window loop.
    while (run.loginsFinished.load() < o.clients && Now() < loginDeadline && (o.connect || server.Running()) &&
           !StopRequested()) {
        SleepUntil(Now() + 20 * kNsPerMs);
    }
    sample();

    // ---- the measured window
    SleepUntil(Now() + Ns(kSettleS));
    std::vector<TickSample> tickSamples;
    const int64_t windowStart = Now();
    const int64_t windowEnd = windowStart + Ns(o.durationS);
    // Stored before chatOn, so a thread that sees chatting switched on also finds the window's
    // start set.
    run.windowStartNs.store(windowStart);
    run.chatOn.store(true);
    const ProcessSample startSample = sample();
    // Works on locals of this function by reference, so it must be joined before the function
    // returns; for that reason there is no return between here and the join.
    std::thread prober([&]() {
        RunProbes(run, probeNumber, windowStart, run.windowEndNs, windowEnd, probesStop, tickSamples);
    });
    bool serverGone = false;
    // Steps along fixed one-second marks so that the time spent sampling does not shift them. A
    // window of 2.5 s wakes at 1, 2 and 2.5 s.
    for (int64_t next = windowStart + kNsPerSecond; Now() < windowEnd && !StopRequested(); next += kNsPerSecond) {
        SleepUntil(std::min(next, windowEnd));
        // Lets the last lines arrive before the run ends. A 30 s window stops chatting at the
        // first wake-up from 25 s on, an 8 s window from 6 s on, since a quarter of it is only 2
        // s.
        if (Now() >= windowEnd - Ns(std::min(kChatQuietS, o.durationS / 4))) run.chatOn.store(false);
        sample();
        if (!o.connect && !server.Running()) {
            serverGone = true;
            break;
        }
    }
    // The real end, which comes earlier than planned after a signal or a server that ended; the
    // rates below are divided by this true length.
    run.windowEndNs.store(Now());
    const ProcessSample endSample = sample();
    // After a normal end the probes may go on waiting for their welcomes; otherwise there is no
    // use in holding up the shutdown.
    if (serverGone || StopRequested()) probesStop.store(true);
    prober.join();  // the last probe started at the window's end
    // Built from the stored end, so the time spent waiting for the prober does not count.
    const int64_t measuredNs = run.windowEndNs.load() - windowStart;
    SleepUntil(Now() + Ns(kChatGraceS));
    // Once the workers are joined, no other thread touches the clients, and their results can be
    // read without locks.
    run.stop.store(true);
    for (auto& w : workers) w->Join();

    // ---- the figures
    Report r;
    r.o = o;
    std::vector<double> loginMs, upd, bytes, rx, ticks, move, creates, fill;
    int64_t lastWelcome = 0;
    std::vector<uint8_t> welcomed(o.clients, 0);
    for (const auto& c : clients) {
        const ClientResult& res = c->Result();
        if (res.login == ClientResult::Login::Welcomed) {
            ++r.welcomed;
            welcomed[c->Index()] = 1;
            loginMs.push_back(Seconds(res.welcomeNs - res.loginSentNs) * 1000.0);
            lastWelcome = std::max(lastWelcome, res.welcomeNs);
            const double window = Seconds(measuredNs);
            upd.push_back(double(res.updatePackets) / window);
            bytes.push_back(double(res.updateBytes) / window);
            rx.push_back(double(res.receivedBytes) / window);
            ticks.push_back(double(res.tickEnds) / window);
            // Not divided by the window, since it covers the whole run.
            creates.push_back(double(res.creates));
            // 0 means that the client never had every pad; that is counted as missing only when
            // the number of pads is known.
            if (res.worldSeenNs != 0) {
                fill.push_back(Seconds(res.worldSeenNs - res.welcomeNs));
            } else if (run.worldPads != 0) {
                ++r.fillMissing;
            }
            // Silence is tested first, because a client that hears nothing at all has a long
            // update gap as well and should be listed once, as dropped.
            if (Seconds(res.longestSilenceNs) > kDroppedSilenceS) r.dropped.push_back(c->Index());
            else if (Seconds(res.longestUpdateGapNs) > kStallGapS) r.stalled.push_back(c->Index());
            r.worstGapS = std::max(r.worstGapS, Seconds(res.longestUpdateGapNs));
        } else if (res.login == ClientResult::Login::Refused) {
            ++r.refused;
        } else {
            ++r.pending;
        }
        // From here on the figures are added for all clients, logged in or not.
        for (float m : res.moveLatencyMs) move.push_back(m);
        r.resends += res.resends;
        r.duplicates += res.duplicates;
        r.malformed += res.malformed;
        r.unknownCodes += res.unknownCodes;
        r.chatOutOfOrder += res.chatOutOfOrder;
        r.sendOverflow += res.sendOverflow;
    }
    if (r.welcomed > 0) {
        r.burstS = Seconds(lastWelcome - burstStart);
        // The lower limit of a millisecond keeps the division sound when the burst took next to no
        // time. 64 welcomes over 2 s give 32 per second.
        r.loginsPerS = double(r.welcomed) / std::max(r.burstS, 1e-3);
        r.loginP50Ms = Quantile(loginMs, 0.5);
        r.loginP99Ms = Quantile(loginMs, 0.99);
    }
    r.updP50 = Quantile(upd, 0.5);
    r.updP5 = Quantile(upd, 0.05);
    r.bytesP50 = Quantile(bytes, 0.5);
    r.bytesP5 = Quantile(bytes, 0.05);
    r.rxBytesP50 = Quantile(rx, 0.5);
    r.tickEndsP50 = Quantile(ticks, 0.5);
    r.createsP50 = Quantile(creates, 0.5);
    r.createsP5 = Quantile(creates, 0.05);
    r.fillP50S = Quantile(fill, 0.5);
    // The quantile 1.0 is the largest value, or NaN when no client had every pad.
    r.fillMaxS = Quantile(fill, 1.0);
    r.moveSamples = move.size();
    r.moveP50 = Quantile(move, 0.5);
    r.moveP99 = Quantile(move, 0.99);
    // The probes' welcomes, and those of clients that logged in during the window.
    for (const auto& c : clients) {
        const ClientResult& res = c->Result();
        if (res.login == ClientResult::Login::Welcomed && res.welcomeNs >= windowStart && res.welcomeNs <= windowEnd)
            tickSamples.push_back({res.welcomeNs, res.welcomeTick});
    }
    // The samples have to span half the planned window, 15 s of 30 s; a run cut short before that
    // reports no tick rate.
    TickRates(tickSamples, o.durationS / 2, r);

    // Chat: every line should reach every other player that was logged in when chatting began.
    std::vector<uint8_t> listening(o.clients, 0);
    for (const auto& c : clients)
        listening[c->Index()] = welcomed[c->Index()] && c->Result().welcomeNs < windowStart;
    // k is the speaker and the inner loop goes over the listeners. With 64 clients that all
    // listen, one line counts as 63 expected deliveries.
    for (uint32_t k = 0; k < o.clients; ++k) {
        const uint32_t sent = run.chatSent[k].load();
        r.chatSent += sent;
        for (const auto& c : clients) {
            const uint32_t listener = c->Index();
            if (listener == k || !listening[listener]) continue;
            r.chatExpected += sent;
            // Lines of one speaker arrive in order: one missing below the newest seen is lost,
            // one above it is still on its way (or lost) when the run ends.
            const uint32_t got = c->Result().chatFrom[k];
            const uint32_t reached = c->Result().chatNext[k];
            // With 10 lines sent, 8 reached and 7 got, 1 is lost and 2 are not delivered. The
            // comparisons guard the unsigned subtractions, which would wrap below 0.
            r.chatLost += reached > got ? reached - got : 0;
            r.chatLate += sent > reached ? sent - reached : 0;
        }
    }

    if (pid > 0 && startSample.ok && endSample.ok) {
        // 1.0 means one processor core kept fully busy; a server with several threads can go above
        // it.
        r.cpuPerS = (endSample.cpuSeconds - startSample.cpuSeconds) / Seconds(measuredNs);
        if (startSample.mainThreadWaits >= 0 && endSample.mainThreadWaits >= startSample.mainThreadWaits)
            r.mainPassesPerS = double(endSample.mainThreadWaits - startSample.mainThreadWaits) / Seconds(measuredNs);
        std::vector<double> perThread;
        for (const auto& [tid, cpu] : endSample.threadCpu) {
            // Hides the outer before inside this loop. A thread that was not there at the window's
            // start keeps 0, so its whole CPU time counts; one that ended during the window is not
            // in endSample and does not appear.
            double before = 0;
            for (const auto& [t0, c0] : startSample.threadCpu)
                if (t0 == tid) before = c0;
            perThread.push_back((cpu - before) / Seconds(measuredNs));
        }
        // Sorting through reverse iterators puts the largest value first.
        std::sort(perThread.rbegin(), perThread.rend());
        if (perThread.size() > 0) r.busiestThreadCpuPerS = perThread[0];
        if (perThread.size() > 1) r.secondThreadCpuPerS = perThread[1];
        r.rssPeakMiB = double(std::max(peak.peakRssKiB, endSample.peakRssKiB)) / 1024.0;
        r.rssEndMiB = double(endSample.rssKiB) / 1024.0;
        r.rssStartMiB = double(before.rssKiB) / 1024.0;
        // Turned into doubles before subtracting, because the unsigned difference would wrap if
        // the server had shrunk. Growth from 100 to 150 MiB with 64 clients gives 51200 / 64 = 800
        // KiB each.
        if (r.welcomed > 0) r.perClientKiB = (double(endSample.rssKiB) - double(before.rssKiB)) / double(r.welcomed);
        if (r.welcomed > 0)
            r.perClientPeakKiB =
                (double(std::max(peak.peakRssKiB, endSample.peakRssKiB)) - double(before.rssKiB)) / double(r.welcomed);
    }

    // A server reached with --connect is left running.
    if (!o.connect) {
        if (serverGone) {
            r.serverExit = "ENDED DURING THE RUN, log kept in " + folder.Path();
            folder.Keep();
            server.Stop(1000);
        } else {
            const int64_t stopping = platform::QueryCounter();
            const int status = server.Stop(kServerStopGraceMs);
            r.stopS = double(platform::QueryCounter() - stopping) / double(platform::kCounterFrequency);
            // A server that had to be killed after the grace time shows up here as 137, which is
            // 128 + 9.
            if (status != 0) {
                r.serverExit = "stopped with status " + std::to_string(status) + ", log kept in " + folder.Path();
                folder.Keep();
            }
        }
    }
    if (StopRequested()) r.serverExit += (r.serverExit.empty() ? "" : "; ") + std::string("RUN INTERRUPTED");
    PrintReport(r);
    if (o.codes) {
        // One row of 256 counters per channel, so code 1F on channel 2 lies at 2 * 256 + 31 = 543.
        // Channels without a message are left out.
        const std::vector<uint32_t>& counts = clients[0]->Result().codeCounts;
        std::printf("  messages read by client 0 in the window (channel: hex code x count):\n");
        for (uint32_t c = 0; c < kChannels; ++c) {
            std::string line;
            for (uint32_t code = 0; code < 256; ++code)
                if (counts[c * 256 + code] != 0) {
                    char item[32];
                    std::snprintf(item, sizeof item, " %02X x%u", code, counts[c * 256 + code]);
                    line += item;
                }
            if (!line.empty()) std::printf("    %2u:%s\n", c, line.c_str());
        }
    }
    // Printed after the optional list of codes, so that the JSON stays the last line on stdout.
    PrintJson(r);
    return serverGone ? 4 : 0;
}

} // namespace
} // namespace loadbench

int main(int argc, char** argv) {
    loadbench::Options options;
    if (!loadbench::ParseOptions(argc, argv, options)) {
        loadbench::Usage();
        return 1;
    }
    // Comes before RunLoad makes the folder or starts the server, so from then on a Ctrl-C ends
    // the run through its normal clean-up.
    loadbench::InstallStopSignals();
    return loadbench::RunLoad(options);
}

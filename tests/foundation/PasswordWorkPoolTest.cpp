// The password pool: its results are those of the credential functions, its bound, and jobs
// forgotten at every stage. Run under ThreadSanitizer too (scripts/test).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/PasswordCredential.h"
#include "foundation/PasswordWorkPool.h"

namespace {

using Kind = PasswordWorkPool::Kind;

// The pools are locals of the test bodies, so their workers have ended before the destructor puts
// the hash cost back; a pool that outlived the fixture could hash at either cost.
class PasswordWorkPoolTest : public ::testing::Test {
protected:
    PasswordWorkPoolTest() { credential::SetHashCostForTests(1, 8192); }
    ~PasswordWorkPoolTest() override { credential::RestoreHashCost(); }

    // Waits for the whole pool, not just this ticket. A ticket without a result fails the test but
    // does not stop it, and the caller then gets a default Result.
    static PasswordWorkPool::Result Take(PasswordWorkPool& pool, PasswordWorkPool::Ticket ticket) {
        pool.WaitUntilIdle();
        PasswordWorkPool::Result result;
        EXPECT_TRUE(pool.TakeResult(ticket, result));
        return result;
    }
};

TEST_F(PasswordWorkPoolTest, ResultsAreThoseOfTheCredentialFunctions) {
    PasswordWorkPool pool(3, 16);
    std::string stored;
    // The length is given because the const char* constructor would stop at the NUL and store
    // "pa", and then the second case could not tell a cut password from the whole one.
    ASSERT_TRUE(credential::MakeCredential(std::string("pa\0ss", 5), stored));
    struct Case {
        const char* what;
        Kind kind;
        std::string password;
        std::string credential;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"the password", Kind::Verify, std::string("pa\0ss", 5), stored, true},
        {"cut at the NUL", Kind::Verify, "pa", stored, false},
        {"not a hash", Kind::Verify, "pw", "pw", false},
        {"empty credential", Kind::Verify, "", "", false},
        {"a new credential", Kind::Make, "fresh", "ignored", true},
    };
    std::vector<PasswordWorkPool::Ticket> tickets;
    // All five jobs go in before one is taken, so the three workers can overlap and finish in
    // another order; each ticket must still lead to its own result.
    for (const Case& c : cases) tickets.push_back(pool.Submit(c.kind, c.password, c.credential));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_NE(tickets[i], 0u);
        const PasswordWorkPool::Result result = Take(pool, tickets[i]);
        EXPECT_EQ(result.kind, cases[i].kind);
        EXPECT_EQ(result.ok, cases[i].ok);
        if (cases[i].kind == Kind::Verify) {
            EXPECT_EQ(result.credential, cases[i].credential) << "a verify names the credential it checked";
        } else {
            EXPECT_TRUE(credential::VerifyCredential("fresh", result.credential));
        }
        PasswordWorkPool::Result again;
        EXPECT_FALSE(pool.TakeResult(tickets[i], again)) << "a result is taken once";
    }
    EXPECT_EQ(pool.Held(), 0u);
}

TEST_F(PasswordWorkPoolTest, TheJobsHeldAreBoundedButAJobAskedFirstIsTaken) {
    PasswordWorkPool pool(1, 3);
    std::vector<PasswordWorkPool::Ticket> tickets;
    for (int i = 0; i < 3; ++i) tickets.push_back(pool.Submit(Kind::Make, "pw", {}));
    for (PasswordWorkPool::Ticket ticket : tickets) EXPECT_NE(ticket, 0u);
    // The bound is three and none of the three has been taken, so it makes no difference here how
    // far the worker has got: the answer is ticket 0, a refusal.
    EXPECT_EQ(pool.Submit(Kind::Make, "pw", {}), 0u);
    pool.WaitUntilIdle();
    EXPECT_EQ(pool.Submit(Kind::Make, "pw", {}), 0u) << "done and not taken still counts";

    // The last argument asks for the job to go first, which also lets it in while the bound is
    // reached.
    const PasswordWorkPool::Ticket first = pool.Submit(Kind::Make, "pw", {}, true);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(Take(pool, first).ok);
    EXPECT_TRUE(Take(pool, tickets[0]).ok);
    // Four jobs were accepted and two taken, which leaves two, one under the bound.
    EXPECT_NE(pool.Submit(Kind::Make, "pw", {}), 0u) << "a taken result makes room";
}

TEST_F(PasswordWorkPoolTest, ForgottenJobsLeaveNothingBehind) {
    PasswordWorkPool pool(2, 64);
    std::vector<PasswordWorkPool::Ticket> tickets;
    for (int i = 0; i < 40; ++i) tickets.push_back(pool.Submit(Kind::Make, "pw" + std::to_string(i), {}));
    // Forgotten while queued, running or done, as the timing falls; and one never given.
    for (size_t i = 0; i < tickets.size(); i += 2) pool.Forget(tickets[i]);
    pool.Forget(999999);
    pool.WaitUntilIdle();
    // After the wait these are all finished, so this loop covers forgetting a result that is
    // ready. Held() would still count whatever either loop had left.
    for (size_t i = 1; i < tickets.size(); i += 2) pool.Forget(tickets[i]);
    EXPECT_EQ(pool.Held(), 0u);
    PasswordWorkPool::Result result;
    EXPECT_FALSE(pool.TakeResult(tickets[1], result));
}

// Jobs still queued when the pool goes are dropped; the running ones are waited for.
TEST_F(PasswordWorkPoolTest, APoolWithQueuedJobsCanGo) {
    auto pool = std::make_unique<PasswordWorkPool>(1, 64);
    for (int i = 0; i < 20; ++i) pool->Submit(Kind::Verify, "pw", "$argon2id$not a hash");
    // No ticket is kept. The test passes when this returns, without a hang on the queued jobs or a
    // crash in the worker.
    pool.reset();
}

} // namespace

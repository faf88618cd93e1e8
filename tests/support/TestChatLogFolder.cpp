// Keeps the chat log lines of a test program (the pools log their deletion) out of the working
// folder; linked into the programs that need it.
#include <gtest/gtest.h>

#include "foundation/ChatLog.h"

namespace {

class ChatLogInTempFolder : public ::testing::Environment {
public:
    void SetUp() override { SetChatLogFolder(::testing::TempDir() + "tarnwick_test_chat_logs"); }
};

[[maybe_unused]] ::testing::Environment* const g_chatLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChatLogInTempFolder);

} // namespace

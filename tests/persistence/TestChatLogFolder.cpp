// Keeps the chat log lines of tests out of the working folder.
#include <gtest/gtest.h>

#include "foundation/ChatLog.h"

namespace {

class ChatLogInTempFolder : public ::testing::Environment {
public:
    void SetUp() override { SetChatLogFolder(::testing::TempDir() + "tarnwick_persistence_test_chat_logs"); }
};

[[maybe_unused]] ::testing::Environment* const g_chatLogEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChatLogInTempFolder);

} // namespace

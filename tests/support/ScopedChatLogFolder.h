#pragma once
// The chat log written into a folder of the test's own for a scope:
//   testsupport::ScopedChatLogFolder log("zumheap");   // <temp>/zumheap_<test name>_<counter>
//   ... ReadWholeFile(log.Path() + "/" + file, text);
// The folder is made by the first line logged; at the end the log files written are removed and
// the folder in use before is put back.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ChatLog.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace testsupport {

class ScopedChatLogFolder {
public:
    explicit ScopedChatLogFolder(const std::string& prefix)
        : m_folder(::testing::TempDir() + prefix + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                   std::to_string(platform::QueryCounter())),
          m_saved(GetChatLogFolder()) {
        SetChatLogFolder(m_folder);
    }
    ~ScopedChatLogFolder() {
        for (const std::string& f : platform::ListFiles(m_folder, ".log")) platform::RemoveFile(m_folder + "/" + f);
        SetChatLogFolder(m_saved);
    }
    ScopedChatLogFolder(const ScopedChatLogFolder&) = delete;
    ScopedChatLogFolder& operator=(const ScopedChatLogFolder&) = delete;

    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_saved;
};

}  // namespace testsupport

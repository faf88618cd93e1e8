// The windows that show texts: the text window (message of the day, help pages and other long
// texts), the update news browser over the files of the news folder, and the scrollable list of
// lines that an index command leaves in the client record.
//
// Files are read afresh each time they are shown, and never past what one window can hold, so a
// huge file costs no more than a full window. Only regular files are read: a folder or a pipe
// under a file's name counts as missing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "replication/Windows.h"

namespace {

using W = WindowId;

constexpr uint8_t kScrolledFlags = 0;  // the scroll text shown again after a scroll

uint8_t NewsItemId(uint32_t index) { return static_cast<uint8_t>(Byte(W::kNewsItemFirst) + index); }

// Empties the list, deleting its entries.
void ClearNews(UpdateNewsFileList& list) {
    while (!list.IsEmpty()) delete list.Erase(list.Count() - 1);
}

// The lines from the first shown, each up to its first zero byte and ended by a line feed; no
// more is gathered than the window can show.
std::string ScrollerText(const ArrayOfStrings& lines, uint32_t first) {
    std::string text;
    const uint32_t end = std::min<uint64_t>(uint64_t(first) + windows::kScrollerLinesShown, lines.Count());
    for (uint32_t i = first; i < end && text.size() < windows::kMaxFileTextBytes; ++i) {
        const std::string* line = lines[i];
        if (line != nullptr) {
            // A huge line is looked at only so far as the window could show it.
            const size_t room = std::min(line->size(), windows::kMaxFileTextBytes - text.size());
            const void* zero = std::memchr(line->data(), '\0', room);
            text.append(line->data(), zero != nullptr ? size_t(static_cast<const char*>(zero) - line->data()) : room);
        }
        text.push_back('\n');
    }
    return text;
}

void QueueScrollTextAgain(Server_Client& c) {
    stc::Window look = windows::Row(W::kScrollText)->look;
    look.flags = kScrolledFlags;
    Packet* packet = NewStcPacket(STC_Route::kScrollerWindow);
    stc::AppendCreateWindow(*packet, look, ScrollerText(c.m_scrollerLines, c.m_uiScrollerFirstLine));
    QueueStcPacket(c, STC_Route::kScrollerWindow, packet);
}

}  // namespace

// ---------------------------------------------------------------- text window

void Server_Client::SendMOTDWindowText(const char* text) {
    windows::QueueWindow(*this, windows::Row(W::kTextWindow)->look, text != nullptr ? text : "");
}

// The initial windows count as sent even when there is no message to show.
void Server_Client::SendMOTD() {
    m_bInitialWindowsSent = 1;
    std::string motd;
    if (!platform::ReadFileStart(windows::kMotdFile, windows::kMaxFileTextBytes, motd)) return;
    windows::QueueWindow(*this, windows::Row(W::kTextWindow)->look, motd);
}

void Server_Client::DeleteMOTD() {
    Packet* packet = NewStcPacket(STC_Route::kWindow);
    stc::AppendDeleteWindow(*packet, Byte(W::kTextWindow));
    QueueStcPacket(*this, STC_Route::kWindow, packet);
}

// ---------------------------------------------------------------- update news

// The folder is listed afresh at each opening: regular files ending in the news extension in any
// letter case, in name order, the first kMaxNewsItems of them.
void Server_Client::CreateUpdateNewsStuff() {
    m_bNewsOpen = 1;
    m_iShownNewsItem = kNoNewsItem;
    Packet* colour = NewStcPacket(STC_Route::kWindow);
    stc::AppendSetWindowColour(*colour, Byte(W::kUpdateNewsButton), windows::kHighlight);
    QueueStcPacket(*this, STC_Route::kWindow, colour);

    ClearNews(m_newsFiles);
    for (const std::string& name : platform::ListFiles(windows::kNewsFolder, windows::kNewsExtension)) {
        if (m_newsFiles.Count() == windows::kMaxNewsItems) break;
        m_newsFiles.Append(new UpdateNewsFile{name});
    }
    if (m_newsFiles.IsEmpty()) m_newsFiles.Append(new UpdateNewsFile{windows::kNoNewsFile});

    const WindowRow& item = *windows::Row(W::kNewsItemFirst);
    for (uint32_t i = 0; i < m_newsFiles.Count(); ++i) {
        const std::string& name = m_newsFiles[i]->m_strName;
        stc::Window look = item.look;
        look.id = NewsItemId(i);
        look.y = static_cast<uint16_t>(item.look.y + windows::kNewsItemStep * i);
        const size_t kept = name.size() > windows::kNewsExtensionLength ? name.size() - windows::kNewsExtensionLength : 0;
        windows::QueueWindow(*this, look, std::string_view(name).substr(0, kept));
    }
    DisplayUpdateNewsItem(0);
    const WindowRow& header = *windows::Row(W::kNewsHeader);
    windows::QueueWindow(*this, header.look, header.text);
}

void Server_Client::DisplayUpdateNewsItem(uint32_t index) {
    if (index >= m_newsFiles.Count()) return;
    std::string page;
    const std::string path = std::string(windows::kNewsFolder) + "/" + m_newsFiles[index]->m_strName;
    if (!platform::ReadFileStart(path, windows::kMaxFileTextBytes, page)) page = windows::kNewsFileMissing;

    Packet* colours = NewStcPacket(STC_Route::kWindow);
    if (m_iShownNewsItem != kNoNewsItem)
        stc::AppendSetWindowColour(*colours, NewsItemId(uint32_t(m_iShownNewsItem)), windows::kPlainBackground);
    stc::AppendSetWindowColour(*colours, NewsItemId(index), windows::kHighlight);
    QueueStcPacket(*this, STC_Route::kWindow, colours);
    m_iShownNewsItem = static_cast<int32_t>(index);

    windows::QueueWindow(*this, windows::Row(W::kNewsPage)->look, page);
}

void Server_Client::DeleteUpdateNewsStuff() {
    m_bNewsOpen = 0;
    m_iShownNewsItem = kNoNewsItem;
    Packet* packet = NewStcPacket(STC_Route::kWindow);
    stc::AppendSetWindowColour(*packet, Byte(W::kUpdateNewsButton), windows::kNewsButtonBackground);
    for (uint32_t i = 0; i < m_newsFiles.Count(); ++i) stc::AppendDeleteWindow(*packet, NewsItemId(i));
    stc::AppendDeleteWindow(*packet, Byte(W::kNewsPage));
    stc::AppendDeleteWindow(*packet, Byte(W::kNewsHeader));
    QueueStcPacket(*this, STC_Route::kWindow, packet);
    ClearNews(m_newsFiles);
}

// ---------------------------------------------------------------- scrollable text

void Server_Client::SendScrollableButton() {
    Packet* packet = NewStcPacket(STC_Route::kScrollerWindow);
    for (W id : {W::kScrollUp, W::kScrollDown}) {
        const WindowRow& button = *windows::Row(id);
        stc::AppendCreateWindow(*packet, button.look, button.text);
    }
    m_uiScrollerFirstLine = 0;
    stc::AppendCreateWindow(*packet, windows::Row(W::kScrollText)->look, ScrollerText(m_scrollerLines, 0));
    QueueStcPacket(*this, STC_Route::kScrollerWindow, packet);
    m_bScrollerOpen = 1;
}

// With no more lines than one view shows, the view never moves.
void Server_Client::ScrollUp() {
    if (m_scrollerLines.Count() <= windows::kScrollerLinesShown || m_uiScrollerFirstLine == 0) return;
    --m_uiScrollerFirstLine;
    QueueScrollTextAgain(*this);
}

void Server_Client::ScrollDown() {
    const uint32_t count = m_scrollerLines.Count();
    if (count <= windows::kScrollerLinesShown || m_uiScrollerFirstLine >= count - windows::kScrollerLinesShown) return;
    ++m_uiScrollerFirstLine;
    QueueScrollTextAgain(*this);
}

void Server_Client::DeleteScrollerButton() {
    Packet* packet = NewStcPacket(STC_Route::kScrollerWindow);
    for (W id : {W::kScrollText, W::kScrollUp, W::kScrollDown}) stc::AppendDeleteWindow(*packet, Byte(id));
    QueueStcPacket(*this, STC_Route::kScrollerWindow, packet);
    m_bScrollerOpen = 0;
}

// Preview contents and the previewer's thread.
#include "app/UEntryPreview.h"

#include "app/UArchiveTest.h"
#include "app/UExplorerJobs.h"
#include "app/UExplorerTexts.h"
#include "archive/UHelpFile.h"
#include "base/UText.h"
#include "services/UMultiLang.h"
#include "ui/UStrings.h"

namespace qvb {

std::u16string FirstLines(std::string_view bytes, int maxLines)
{
    // The zero byte is looked for in the raw bytes, before AnsiToUtf16, so nothing after it is
    // ever converted or counted.
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    // Lines are counted on the converted text, so the characters that Windows-1252 bytes turn into
    // never split or join lines.
    std::u16string text = AnsiToUtf16(bytes);
    std::u16string out;
    int lines = 0;
    // Characters are copied one by one while the line breaks are counted. The break that would
    // begin line `maxLines` ends the copy, so the result never ends with "\n". With
    // "one\r\ntwo\nthree\rfour" and 3, the third break comes right after "three" and the result is
    // "one\ntwo\nthree". A `maxLines` of 1 or less keeps only the first line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A "\r\n" pair counts as one break because its "\n" is skipped. A lone "\r" is also a
        // break and is written as "\n".
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            c = u'\n';
        }
        if (c == u'\n' && ++lines >= maxLines)
            break;
        out += c;
    }
    return out;
}

// The branch is chosen by the entry's name. A picture name is checked against its ActualSize
// first. A help page counts only when `helpContainer` is set. Anything else is decoded as text
// with the smaller kPreviewTextBytes limit. The title stays the file's name unless a help page
// sets its own.
TPreviewContent MakePreview(TQVBFile &file, bool helpContainer, const std::atomic<bool> *cancel)
{
    TPreviewContent content;
    content.title = file.Name();
    try {
        if (IsPictureEntryName(file.Name())) {
            // The size is read from the directory, so a picture that is too large is refused
            // without any decoding.
            if (file.ActualSize() > kMaxPreviewPictureBytes) {
                content.text =
                    FormatTranslated(u"%s is too large to preview (%s).",
                                     {file.Name(), FormatByteSize(file.ActualSize(), u"B")});
                return content;
            }
            const TDecodedEntry decoded =
                DecodeEntry(file, false, static_cast<std::size_t>(kMaxPreviewPictureBytes), cancel);
            content.kind = TPreviewKind::pkPicture;
            content.pictureBytes = decoded.head;
            return content;
        }
        // A help page is decoded with the picture limit rather than the text limit, so
        // THelpHTMLFile gets the whole page and only its Data is cut to lines afterwards.
        if (helpContainer && IsHelpPageEntry(u".tvh", file.Name())) {
            const TDecodedEntry decoded =
                DecodeEntry(file, false, static_cast<std::size_t>(kMaxPreviewPictureBytes), cancel);
            THelpHTMLFile page;
            page.LoadFromString(decoded.head);
            content.kind = TPreviewKind::pkHelpPage;
            content.title = page.Title();
            content.text = FirstLines(page.Data(), kPreviewTextLines);
            return content;
        }
        const TDecodedEntry decoded = DecodeEntry(file, false, kPreviewTextBytes, cancel, true);
        content.kind = TPreviewKind::pkText;
        content.text = FirstLines(decoded.head, kPreviewTextLines);
    } catch (const EWorkCancelled &) {
        throw;
    } catch (const std::exception &e) {
        content.kind = TPreviewKind::pkMessage;
        content.text =
            FormatTranslated(u"%s cannot be shown: %s", {file.Name(), Utf8ToUtf16(ErrorText(e))});
        // For an RC5 entry, a hint about the key is added after the error text.
        if (file.CompressionStyle() == csCryptRC5)
            content.text += TranslateText(u" (the entry is enciphered: is the key right?)");
    }
    return content;
}

// FThread is the last member declared, so the mutex, the condition variable and the flags that Run
// uses are constructed before the thread starts.
TPreviewer::TPreviewer()
    : FThread([this] { Run(); })
{}

// Under the lock, this sets FStop, drops the queued job and marks the running one abandoned, so
// its decoding stops at its next check. It then wakes Run and joins it. A deliver call that has
// already begun still runs to its end before the join returns.
TPreviewer::~TPreviewer()
{
    {
        const std::lock_guard lock(FLock);
        FStop = true;
        FPending.reset();
        if (FRunningAbandoned)
            *FRunningAbandoned = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TPreviewer::Request(TQVBFile &file, bool helpContainer, TDeliver deliver)
{
    // The job and its own abandoned flag are built outside the lock. Only the swap of FPending is
    // done under it.
    auto job = std::make_unique<TJob>();
    job->file = &file;
    job->helpContainer = helpContainer;
    job->deliver = std::move(deliver);
    job->abandoned = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard lock(FLock);
        if (FRunningAbandoned)
            *FRunningAbandoned = true;
        // Replacing FPending drops any queued job that never started, without delivering it, so at
        // most one job waits.
        FPending = std::move(job);
    }
    FChanged.notify_all();
}

// This does not wait: a MakePreview already running may go on reading its entry until it reaches
// its next cancel check.
void TPreviewer::Abandon()
{
    const std::lock_guard lock(FLock);
    FPending.reset();
    if (FRunningAbandoned)
        *FRunningAbandoned = true;
}

// This waits on FChanged until Run clears FRunning; Run notifies after every job. It must not be
// called from a deliver callback: there FRunning is true and Run cannot clear it until deliver
// returns.
void TPreviewer::AbandonAll()
{
    std::unique_lock lock(FLock);
    FPending.reset();
    if (FRunningAbandoned)
        *FRunningAbandoned = true;
    FChanged.wait(lock, [this] { return !FRunning; });
}

// The lock is held except while a job runs. It is dropped before MakePreview, so Request and
// Abandon are never blocked by a decoding.
void TPreviewer::Run()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || FPending != nullptr; });
        if (FStop)
            return;
        const std::unique_ptr<TJob> job = std::move(FPending);
        FRunning = true;
        // Publishing the job's flag lets Request, Abandon, AbandonAll and the destructor mark this
        // running job abandoned.
        FRunningAbandoned = job->abandoned;
        lock.unlock();
        try {
            TPreviewContent content =
                MakePreview(*job->file, job->helpContainer, job->abandoned.get());
            // A job abandoned after MakePreview returned is not delivered. One abandoned during
            // deliver sees it through the reference deliver gets.
            if (!*job->abandoned)
                job->deliver(std::move(content), *job->abandoned);
        } catch (const EWorkCancelled &) {
            // abandoned: a newer request follows
        } catch (const std::exception &) {
            // MakePreview turns the entry's errors into a message; nothing else is expected
        }
        // The lock is taken again before FRunning is cleared. notify_all then wakes AbandonAll as
        // well as this loop's own wait.
        lock.lock();
        FRunning = false;
        FRunningAbandoned.reset();
        FChanged.notify_all();
    }
}

} // namespace qvb

// The preview pane's logic: what to show for the selected entry (a picture's bytes, the
// first lines of a text, a help page's title), made on a thread of its own. A new
// request abandons the one before it: its decoding stops at its next write.
#pragma once

#include "archive/QVBArchive.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qvb {

enum class TPreviewKind { pkMessage, pkPicture, pkText, pkHelpPage };

struct TPreviewContent
{
    TPreviewKind kind = TPreviewKind::pkMessage;
    std::u16string title;     ///< the entry's name, or the help page's title
    std::u16string text;      ///< the first lines of a text or help page, or the message
    std::string pictureBytes; ///< pkPicture: the whole entry
};

/// The most bytes of a picture entry the pane decodes (larger ones get a message).
inline constexpr std::int64_t kMaxPreviewPictureBytes = 64 << 20;
/// How much of a text the pane shows.
inline constexpr std::size_t kPreviewTextBytes = 16 << 10;
inline constexpr int kPreviewTextLines = 60;

/// The first `maxLines` lines of Windows-1252 `bytes` (up to a zero byte, as the text
/// viewer shows them), line breaks as "\n".
std::u16string FirstLines(std::string_view bytes, int maxLines);

/// What the pane shows for `file`: a picture (by its name, as a double click decides),
/// a help page (`helpContainer` and a ".htm" name) or the first lines of a text. An
/// error while decoding becomes a message that names the entry. Raises EWorkCancelled
/// when `cancel` becomes true.
TPreviewContent MakePreview(TQVBFile &file, bool helpContainer,
                            const std::atomic<bool> *cancel = nullptr);

/// Runs preview requests on one thread of its own, the newest only.
class TPreviewer
{
public:
    /// Called on the previewer's thread with what a request made; `abandoned` tells
    /// whether a newer request (or Stop) has replaced it meanwhile.
    using TDeliver =
        std::function<void(TPreviewContent content, const std::atomic<bool> &abandoned)>;

    TPreviewer();
    TPreviewer(const TPreviewer &) = delete;
    TPreviewer &operator=(const TPreviewer &) = delete;
    /// Abandons the current request and ends the thread.
    ~TPreviewer();

    /// Abandons the request being made (its decoding stops) and queues this one.
    void Request(TQVBFile &file, bool helpContainer, TDeliver deliver);
    /// Abandons the request being made and any queued one, without waiting.
    void Abandon();
    /// Abandons every request and waits until none runs: afterwards no entry is read
    /// (call it before the archive goes).
    void AbandonAll();

private:
    struct TJob
    {
        TQVBFile *file = nullptr;
        bool helpContainer = false;
        TDeliver deliver;
        std::shared_ptr<std::atomic<bool>> abandoned;
    };
    void Run();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::unique_ptr<TJob> FPending;
    std::shared_ptr<std::atomic<bool>> FRunningAbandoned; ///< of the job being made
    bool FRunning = false;
    bool FStop = false;
    std::thread FThread;
};

} // namespace qvb

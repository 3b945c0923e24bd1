// Every bound that the program puts on what pages, links and other processes
// hand it, in one place: the README's "Limits" section lists them too.
#pragma once

#include <chrono>
#include <cstddef>

namespace kv::limits {

// The largest request body of the IPC scheme that the bridge reads. A larger
// one gets an error answer, and no byte past this limit is read.
inline constexpr std::size_t kMaxRequestBody = 4 * 1024 * 1024;

// The largest record the message channel takes; larger ones are dropped
// before they are parsed (the page's own transport refuses them first, with
// an error the page sees).
inline constexpr std::size_t kMaxChannelRecord = 4 * 1024 * 1024;

// The deepest nesting of arrays and objects in JSON from a page. Deeper text
// is refused before any value is built, so that nothing recursive (copying,
// serialising, destroying) ever meets a value deeper than this.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Listeners that the pages of one web view hold at once, across all events,
// and the longest event name a page may listen to: each one is kept until its
// document goes. Further listen calls get an error answer.
inline constexpr std::size_t kMaxPageListeners = 1024;
inline constexpr std::size_t kMaxListenedEventName = 256;

// Calls with a wrong invoke key are reported on standard error, at most
// kWrongKeyBurst lines at once and then one line per kWrongKeyInterval; the
// next line that is shown counts those left out.
inline constexpr std::size_t kWrongKeyBurst = 5;
inline constexpr std::chrono::seconds kWrongKeyInterval{10};

// Handler processes (the desktop's opener) started and still running at one
// time; further addresses wait in order and start as earlier ones end, so a
// delivery of thousands of links never starts thousands of processes at once.
inline constexpr std::size_t kMaxConcurrentOpeners = 4;

// How long a started handler holds its place among those above. A handler
// that keeps running (one that stays with the browser it started) stops
// counting after this, so that the addresses behind it are not held forever.
inline constexpr std::chrono::milliseconds kOpenerSlotTime{5000};

// Desktop notifications a page may show: at most kNotificationBurst in any
// kNotificationWindow; the rest are dropped, so a script in a loop cannot
// bury the desktop.
inline constexpr std::size_t kNotificationBurst = 3;
inline constexpr std::chrono::seconds kNotificationWindow{1};

// The longest title and the longest body of a desktop notification, in bytes
// of UTF-8, before any escaping. Longer text is cut at a character boundary
// and ends in an ellipsis: a desktop shows a few lines of it at most, and
// the whole D-Bus message stays far below the bus's own limit, past which
// the connection that the program shares with everything else would close.
inline constexpr std::size_t kMaxNotificationText = 4096;

// The largest picture a paste hands a page, in bytes as the clipboard holds
// it. The whole picture is kept in memory twice while it is passed on (here
// and in the page's process), so a larger one is refused and nothing is
// pasted; the clipboard is read no further than this.
inline constexpr std::size_t kMaxPastedImage = 20 * 1024 * 1024;

// How long a paste waits for the clipboard's owner to answer or to send its
// next piece. An owner that hangs costs that one paste, which then pastes
// nothing; the next paste starts afresh.
inline constexpr std::chrono::milliseconds kPasteSilence{5000};

// How long a drop on a page waits for the drag's source to send the list of
// its files. A source that does not costs that drop its files: the page
// gets the drop without them.
inline constexpr std::chrono::milliseconds kDropFilesSilence{3000};

// The largest list of types (TARGETS) read from an X clipboard's owner.
inline constexpr std::size_t kMaxClipboardTargets = 64 * 1024;

}  // namespace kv::limits

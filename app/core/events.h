#pragma once
// The names of the events the core publishes; their payload shapes are declared in the
// command catalogue, from which the interface's event types are generated.

namespace tessaron::core {

// {reason, pageId?}: a page, the page list or the library changed.
inline constexpr const char* kPagesChanged = "pages-changed";
// {reason}: the sign-in has ended; the interface goes back to the login screen.
inline constexpr const char* kSessionExpired = "session-expired";
// {jobId, kind, stage, done, total, message}: progress of long work.
inline constexpr const char* kJobEvent = "job";

}  // namespace tessaron::core

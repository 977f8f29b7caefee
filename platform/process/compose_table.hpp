// The compose table a window's input method reads. The program takes no typed text: the keys it answers
// (Back, Tab, Enter, Space) compose nothing, and it never turns text input on. Yet libX11's input method,
// which SDL opens with every X window, reads the locale's whole compose table (some 5,700 sequences for a
// UTF-8 locale) and keeps it for the life of the window: about 470 KB, and about 8 ms of each start where
// no parsed copy of it is cached. The program points it at an empty table instead.
#pragma once

namespace platform {

/// The table named in its place: empty, always there, and readable by every user.
inline constexpr const char* kEmptyComposeTable = "/dev/null";

/// Names kEmptyComposeTable as XCOMPOSEFILE for this process only (a child sees the environment it would
/// have seen), unless the environment names a table already, which is the user's choice; returns whether it
/// did. Call it before any thread starts (it changes the environment) and before SDL's video set-up.
bool keep_compose_table_empty();

}  // namespace platform

// The host-drawn first frame of the window that opens a note at start: what the note's first
// screen looks like in the page, worked out from the settings the page starts with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "lib/windows/startup_webview.hpp"
#include "shell/app.hpp"

namespace orvex {

// The most of the note that is read for the first frame: far more than a screen of text.
inline constexpr std::size_t kFirstFrameBytes = 16 * 1024;
// Blocks drawn at most (a screen holds far fewer).
inline constexpr std::size_t kFirstFrameBlocks = 120;

// The first frame for `note_text` (the note's head) named `file_name`, in the look of `startup`:
// colours from the appearance's theme overrides, fonts, size, line height, margins and width from
// the settings (the page's defaults where a setting is missing). None where the page would not
// show the note's text first: a note whose frontmatter the page shows as properties above it.
std::optional<shell::FirstFrame> first_frame_for_note(const std::string& note_text, const std::string& file_name,
                                                      const StartupWebviewConfig& startup);

// Reads the head of the note at `path` (at most kFirstFrameBytes) and builds its first frame; none
// when the note cannot be read.
std::optional<shell::FirstFrame> first_frame_for_note_file(const std::string& path, const StartupWebviewConfig& startup);

// Builds the editor window `label` opening the note at `path`, with the note's first frame drawn
// until its page has painted the note. Fails as build_app_window does.
Status build_note_window(shell::App& app, const std::string& label, const std::string& path);

}  // namespace orvex

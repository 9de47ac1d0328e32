#include "lib/windows/first_frame_note.hpp"

#include <algorithm>
#include <cmath>

#include "lib/windows/app_windows.hpp"
#include "common/path_components.hpp"
#include "common/unicode.hpp"

namespace orvex {
namespace {

using shell::Rgba;

// The tables and colour mixing below copy the page's; tests/fixtures/first-frame-look.json holds
// what both must give, and each side's suite checks its own against it.

// The page's font stacks for the settings' font choices, as its typography stylesheet writes them.
constexpr std::pair<std::string_view, std::string_view> kTextStacks[] = {
    {"system-sans", "-apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Segoe UI\", Roboto, Helvetica, Arial, sans-serif"},
    {"alegreya", "\"Alegreya\", Georgia, Cambria, \"Times New Roman\", Times, serif"},
    {"georgia", "Georgia, Cambria, \"Times New Roman\", Times, serif"},
    {"system-serif", "ui-serif, Georgia, Cambria, \"Times New Roman\", Times, serif"},
};
constexpr std::pair<std::string_view, std::string_view> kCodeStacks[] = {
    {"sf-mono", "\"SFMono-Regular\", ui-monospace, Menlo, Consolas, \"Liberation Mono\", monospace"},
    {"menlo", "Menlo, \"SFMono-Regular\", ui-monospace, Consolas, \"Liberation Mono\", monospace"},
};

// The page's typography presets: line height, heading line height, h1 to h3 sizes, text column
// width (px) and margins (px).
struct Typography {
  std::string_view id;
  double line, heading_line, h1, h2, h3, measure, margin;
};
constexpr Typography kTypography[] = {
    {"system-default", 1.6, 1.15, 1.75, 1.4, 1.15, 640, 28},
    {"serif-reading", 1.625, 1.06, 2.0, 1.5, 1.2, 672, 28},
    {"dense-compact", 1.48, 1.15, 1.5, 1.25, 1.1, 576, 20},
    {"mono-accent", 1.55, 1.18, 1.55, 1.3, 1.1, 608, 24},
};

std::string string_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The font setting as the page reads it: trimmed, the older "jetbrains-mono" as "sf-mono", and
// none when empty or longer than any family name.
std::string font_id(std::string_view setting) {
  const std::string_view id = trim_unicode_whitespace(setting);
  if (id.size() > 160) return {};
  return id == "jetbrains-mono" ? "sf-mono" : std::string(id);
}

// The stack of a built-in choice; the table's first (the page's default) when none is set.
std::string stack_for(std::string_view setting, const auto& table) {
  const std::string id = font_id(setting);
  for (const auto& [name, stack] : table) {
    if (name == id) return std::string(stack);
  }
  const std::string_view fallback = table[0].second;
  // A family the user chose by name comes first, before the built-in stack.
  return id.empty() ? std::string(fallback) : "\"" + id + "\", " + std::string(fallback);
}

// `weight` of a and the rest of b, as the page's theme mixes its colours.
Rgba mix(const Rgba& a, const Rgba& b, double weight) {
  const auto channel = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(weight * x + (1 - weight) * y));
  };
  return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

std::string hex(const Rgba& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

bool has_frontmatter(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.starts_with("---\n") || text.starts_with("---\r\n");
}

std::vector<first_frame::Block> source_blocks(std::string_view text, std::size_t max_blocks) {
  std::vector<first_frame::Block> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < max_blocks) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Escaped as markup by the inline renderer's rules for plain text: no markup inside.
    std::string markup;
    for (char c : line) {
      if (c == '&') markup += "&amp;";
      else if (c == '<') markup += "&lt;";
      else if (c == '>') markup += "&gt;";
      else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') markup += c;
    }
    lines.push_back(first_frame::Block{.kind = first_frame::BlockKind::Code, .markup = std::move(markup)});
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<shell::FirstFrame> first_frame_for_note(const std::string& note_text, const std::string& file_name,
                                                      const StartupWebviewConfig& startup) {
  const Json settings = startup.settings.value_or(Json::object());
  const bool reading = settings.is_object() && settings.value("readingMode", false);
  const bool live = reading || string_at(settings, "editorViewMode") != "source";
  if (live && has_frontmatter(note_text)) return std::nullopt;

  const Json overrides = settings.is_object() ? settings.value(startup.dark ? "darkThemeOverrides" : "lightThemeOverrides", Json::object())
                                              : Json::object();
  const Rgba background = startup.background;
  const Rgba foreground = parse_background_override(string_at(overrides, "foreground"))
                              .value_or(startup.dark ? Rgba{0xfa, 0xfa, 0xfa, 255} : Rgba{0x1c, 0x12, 0x0d, 255});
  // A colour missing from the overrides is the default theme's own, as the page fills it in.
  const Rgba accent = parse_background_override(string_at(overrides, "accent"))
                          .value_or(startup.dark ? Rgba{0xbb, 0xbb, 0xbc, 255} : Rgba{0x8e, 0x60, 0x24, 255});
  double contrast = 50;
  if (overrides.is_object() && overrides.contains("contrast") && overrides["contrast"].is_number()) {
    contrast = std::clamp(std::round(overrides["contrast"].get<double>()), 0.0, 100.0);
  }
  const double o = (contrast - 50) / 50;
  const bool light = !startup.dark;
  const auto clamp01 = [](double x) { return std::clamp(x, 0.0, 1.0); };

  shell::FirstFrame frame;
  frame.chrome = background;
  frame.foreground = foreground;
  frame.surface = mix(background, foreground, clamp01(light ? 0.975 + 0.02 * o : 0.92 + 0.045 * o));
  const Rgba border = mix(foreground, background, clamp01((light ? 0.16 : 0.22) + 0.16 * o));
  frame.chrome_line = mix(border, background, std::clamp((light ? 0.88 : 0.82) + 0.05 * o, 0.3, 1.0));
  frame.rule = border;
  frame.tab = light ? mix(background, Rgba{255, 255, 255, 255}, 0.4) : mix(background, foreground, 0.85);
  frame.muted = mix(foreground, background, 0.62);
  frame.code_background = mix(foreground, frame.surface, 0.05);
  const first_frame::InlineColours colours{hex(mix(accent, foreground, light ? 0.8 : 0.72)), hex(frame.code_background)};

  const std::string typography_id = string_at(settings, "typographyTheme");
  const Typography* typography = &kTypography[0];
  for (const Typography& preset : kTypography) {
    if (preset.id == typography_id) typography = &preset;
  }
  frame.text_font = stack_for(string_at(settings, "textFont"), kTextStacks);
  frame.code_font = stack_for(string_at(settings, "codeFont"), kCodeStacks);
  if (settings.is_object() && settings.contains("fontSize") && settings["fontSize"].is_number()) {
    frame.font_size = std::clamp(std::round(settings["fontSize"].get<double>()), 8.0, 48.0);
  }
  frame.line_height = typography->line;
  frame.heading_line_height = typography->heading_line;
  frame.heading_sizes[0] = typography->h1;
  frame.heading_sizes[1] = typography->h2;
  frame.heading_sizes[2] = typography->h3;
  frame.measure = typography->measure;
  frame.margin = typography->margin;
  frame.full_width = !settings.is_object() || settings.value("fullWidth", true);
  frame.source = !live;
  frame.tab_title = file_name;
  frame.blocks = live ? first_frame::note_blocks(note_text, kFirstFrameBlocks, colours)
                      : source_blocks(note_text, kFirstFrameBlocks);
  return frame;
}

std::optional<shell::FirstFrame> first_frame_for_note_file(const std::string& path, const StartupWebviewConfig& startup) {
  auto head = first_frame::read_note_head(path, kFirstFrameBytes);
  if (!head) return std::nullopt;
  const auto components = path_components(path);
  return first_frame_for_note(*head, components.empty() ? path : std::string(components.back()), startup);
}

Status build_note_window(shell::App& app, const std::string& label, const std::string& path) {
  const StartupWebviewConfig startup = with_startup_webview_config();
  shell::WindowSpec spec = editor_window_spec(label, startup);
  spec.first_frame = first_frame_for_note_file(path, startup);
  auto built = app.build_window(spec);
  if (!built) return fail("failed to create window " + label + ": " + built.error());
  return {};
}

}  // namespace orvex

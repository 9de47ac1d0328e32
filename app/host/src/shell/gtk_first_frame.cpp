// The stand-in that shows the note a window opens, drawn by the host from the window's first frame
// until the page has painted the note. It lies over the web view (which loads and paints beneath
// it), takes no input and never holds the focus: the pointer shows the program as busy, clicks go
// nowhere and keys are held, then given to the page in their order once the stand-in has gone.
#include <pango/pangocairo.h>

#include <algorithm>
#include <set>

#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {

struct FirstFrameView {
  WindowRecord* record = nullptr;
  GtkWidget* stand_in = nullptr;
  FirstFrame frame;
  guint timeout = 0;
  std::vector<GdkEvent*> held_keys;
  std::string text_font, code_font;  // the families the page's stacks resolve to here
  bool drawn = false;
  bool measured = false, overflows = false;  // whether the note runs below the view
};

namespace {

// The page's bars above and below the note (the main window's stylesheet).
constexpr double kTitleBar = 32, kTabStrip = 28, kStatusBar = 28;
// The prose column's own inset inside the margins, and a table cell's padding.
constexpr double kProseInsetStart = 6, kProseInsetEnd = 2, kCellPadX = 10, kCellPadY = 5;
// The page's scroll bar (the web engine's overlay-less GTK scroll bar).
constexpr double kScrollBar = 10;
// The prose's letter spacing, of the font size.
constexpr double kProseTracking = -0.011;

void set_colour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

Rgba mix_white(const Rgba& c) {
  return Rgba{static_cast<std::uint8_t>((c.r + 255) / 2), static_cast<std::uint8_t>((c.g + 255) / 2),
              static_cast<std::uint8_t>((c.b + 255) / 2), 255};
}

std::string trim_copy(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\"'");
  const auto end = text.find_last_not_of(" \t\"'");
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start, end - start + 1));
}

// The family the page's CSS stack resolves to: the first installed family of the list, or its
// generic family, as the web engine picks it. Pango given the whole list would start from names
// that are not installed and fall to the desktop's default font instead.
std::string resolve_stack(const std::string& stack, const std::set<std::string>& installed) {
  std::string generic = "sans-serif";
  std::size_t start = 0;
  while (start <= stack.size()) {
    const std::size_t comma = std::min(stack.find(',', start), stack.size());
    const std::string name = trim_copy(std::string_view(stack).substr(start, comma - start));
    start = comma + 1;
    if (name.empty()) continue;
    if (name == "monospace" || name == "ui-monospace") return "monospace";
    if (name == "serif" || name == "ui-serif") return "serif";
    if (name == "sans-serif" || name == "system-ui" || name == "ui-sans-serif") return generic;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (installed.count(lower) != 0) return name;
  }
  return generic;
}

std::set<std::string> installed_families() {
  std::set<std::string> names;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  for (int i = 0; i < count; ++i) {
    std::string name = pango_font_family_get_name(families[i]);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(std::move(name));
  }
  g_free(families);
  return names;
}

struct TextStyle {
  const std::string* family;
  double size;         // px
  int weight = 400;
  double line;         // px
  double width = -1;   // px to wrap at; none below zero
  double letter_spacing = 0;  // px
};

// A layout of `markup` in `style`; markup that does not parse shows as its plain text.
PangoLayout* text_layout(cairo_t* cr, const TextStyle& style, const std::string& markup) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.family->c_str());
  pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(style.weight));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (style.width > 0) {
    pango_layout_set_width(layout, static_cast<int>(style.width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoAttrList* attributes = nullptr;
  char* text = nullptr;
  if (pango_parse_markup(markup.c_str(), -1, 0, &attributes, &text, nullptr, nullptr)) {
    pango_layout_set_text(layout, text, -1);
    g_free(text);
  } else {
    attributes = pango_attr_list_new();
    pango_layout_set_text(layout, markup.c_str(), -1);
  }
  pango_attr_list_insert_before(attributes, pango_attr_line_height_new_absolute(static_cast<int>(style.line * PANGO_SCALE)));
  if (style.letter_spacing != 0) {
    pango_attr_list_insert_before(attributes, pango_attr_letter_spacing_new(static_cast<int>(style.letter_spacing * PANGO_SCALE)));
  }
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

double layout_height(PangoLayout* layout) {
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  return height;
}

double layout_width(PangoLayout* layout) {
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  return width;
}

void show_layout(cairo_t* cr, PangoLayout* layout, double x, double y) {
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void hairline(cairo_t* cr, const Rgba& colour, double x0, double x1, double y) {
  set_colour(cr, colour);
  cairo_rectangle(cr, x0, y, x1 - x0, 1);
  cairo_fill(cr);
}

// The page's bars: the title bar, the tab strip with the note's tab, and the status bar.
void draw_chrome(cairo_t* cr, const FirstFrameView& view, double width, double height) {
  const FirstFrame& frame = view.frame;
  set_colour(cr, frame.chrome);
  cairo_paint(cr);
  hairline(cr, frame.chrome_line, 0, width, kTitleBar - 1);
  hairline(cr, frame.chrome_line, 0, width, kTitleBar + kTabStrip - 1);
  hairline(cr, frame.chrome_line, 0, width, height - kStatusBar);
  if (frame.tab_title.empty()) return;
  const TextStyle style{&view.text_font, 12, 400, 16};
  g_autofree char* escaped_title = g_markup_escape_text(frame.tab_title.c_str(), -1);
  PangoLayout* title = text_layout(cr, style, escaped_title);
  const double tab_width = std::min(layout_width(title) + 32, 220.0);
  set_colour(cr, frame.tab);
  rounded_rect(cr, 12, kTitleBar + 3, tab_width, kTabStrip - 7, 5);
  cairo_fill_preserve(cr);
  set_colour(cr, frame.chrome_line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  set_colour(cr, frame.muted);
  pango_layout_set_width(title, static_cast<int>((tab_width - 30) * PANGO_SCALE));
  pango_layout_set_ellipsize(title, PANGO_ELLIPSIZE_END);
  show_layout(cr, title, 21, kTitleBar + 5);
  g_object_unref(title);
  // The tab's close mark and the new-tab mark after it.
  PangoLayout* close = text_layout(cr, {&view.text_font, 14, 400, 16}, "\u00d7");
  set_colour(cr, frame.foreground);
  show_layout(cr, close, 12 + tab_width - 16, kTitleBar + 5);
  g_object_unref(close);
  PangoLayout* add = text_layout(cr, {&view.text_font, 15, 400, 16}, "+");
  set_colour(cr, frame.muted);
  show_layout(cr, add, 12 + tab_width + 8, kTitleBar + 5);
  g_object_unref(add);
}

// The web engine's own check box, as the page shows a task's box.
void draw_check_box(cairo_t* cr, const FirstFrame& frame, double x, double y, bool checked) {
  rounded_rect(cr, x, y, 12, 12, 2);
  if (checked) {
    cairo_set_source_rgb(cr, 0x92 / 255.0, 0xb7 / 255.0, 0xe4 / 255.0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, x + 2.5, y + 6);
    cairo_line_to(cr, x + 5, y + 8.5);
    cairo_line_to(cr, x + 9.5, y + 3.5);
    cairo_stroke(cr);
    return;
  }
  set_colour(cr, mix_white(frame.surface));
  cairo_fill_preserve(cr);
  set_colour(cr, frame.chrome_line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

struct Column {
  double left, width, bottom;
};

// A run of table rows from `first`; answers the index after the table's last row drawn.
std::size_t draw_table(cairo_t* cr, const FirstFrameView& view, std::size_t first, const Column& column, double& y) {
  const FirstFrame& frame = view.frame;
  const auto& blocks = frame.blocks;
  std::size_t end = first;
  while (end < blocks.size() && blocks[end].kind == first_frame::BlockKind::TableRow) {
    ++end;
    if (blocks[end - 1].last_row) break;
  }
  const double line = frame.font_size * frame.line_height;
  const std::size_t columns = blocks[first].cells.size();
  std::vector<std::vector<PangoLayout*>> cells;
  std::vector<double> widths(columns, 0);
  for (std::size_t row = first; row < end; ++row) {
    const TextStyle style{&view.text_font, frame.font_size, blocks[row].first_row ? 650 : 400, line};
    auto& layouts = cells.emplace_back();
    for (std::size_t c = 0; c < columns; ++c) {
      layouts.push_back(text_layout(cr, style, blocks[row].cells[c]));
      widths[c] = std::max(widths[c], layout_width(layouts.back()) + 2 * kCellPadX);
    }
  }
  double x = column.left;
  std::vector<double> lefts;
  for (double w : widths) {
    lefts.push_back(x);
    x += w;
  }
  const double right = std::min(x, column.left + column.width);
  cairo_set_line_width(cr, 1);
  for (std::size_t row = 0; row < cells.size() && y < column.bottom; ++row) {
    const double height = line + 2 * kCellPadY;
    set_colour(cr, frame.rule);
    cairo_rectangle(cr, column.left + 0.5, y + 0.5, right - column.left - 1, height);
    cairo_stroke(cr);
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) {
        set_colour(cr, frame.rule);
        cairo_rectangle(cr, lefts[c], y, 1, height);
        cairo_fill(cr);
      }
      set_colour(cr, frame.foreground);
      const double text_x = blocks[first + row].right_aligned[c] ? lefts[c] + widths[c] - kCellPadX - layout_width(cells[row][c])
                                                                 : lefts[c] + kCellPadX;
      show_layout(cr, cells[row][c], text_x, y + kCellPadY);
    }
    y += height;
  }
  for (auto& row : cells) {
    for (PangoLayout* layout : row) g_object_unref(layout);
  }
  return end;
}

// The note's blocks down to the bottom of the view, spaced as the page's stylesheet spaces them:
// a line-height's margin after each block, and around headings (margins collapse).
double draw_note(cairo_t* cr, const FirstFrameView& view, const Column& column, double top) {
  using first_frame::BlockKind;
  const FirstFrame& frame = view.frame;
  const double line = frame.font_size * frame.line_height;
  const double gap = line;
  double y = top;
  double pending = 0;  // the margin owed to the block before
  const auto& blocks = frame.blocks;
  for (std::size_t i = 0; i < blocks.size() && y < column.bottom;) {
    const first_frame::Block& block = blocks[i];
    if (frame.source) {
      PangoLayout* layout = text_layout(cr, {&view.code_font, frame.font_size, 400, line, column.width}, block.markup);
      set_colour(cr, frame.foreground);
      show_layout(cr, layout, column.left, y);
      y += std::max(line, layout_height(layout));
      g_object_unref(layout);
      ++i;
      continue;
    }
    if (block.kind == BlockKind::Heading) {
      if (i > 0) y += std::max(pending, gap);
      const double scale = block.level <= 3 ? frame.heading_sizes[block.level - 1] : 1.0;
      const double size = frame.font_size * scale;
      PangoLayout* layout = text_layout(
          cr, {&view.text_font, size, block.level <= 3 ? 650 : 600, size * frame.heading_line_height, column.width}, block.markup);
      set_colour(cr, frame.foreground);
      show_layout(cr, layout, column.left, y);
      y += layout_height(layout);
      g_object_unref(layout);
      pending = gap;
      ++i;
      continue;
    }
    y += pending;
    pending = 0;
    switch (block.kind) {
      case BlockKind::TableRow:
        i = draw_table(cr, view, i, column, y);
        pending = gap;
        continue;
      case BlockKind::Code: {
        std::size_t end = i;
        while (end < blocks.size() && blocks[end].kind == BlockKind::Code) {
          ++end;
          if (blocks[end - 1].last_in_group) break;
        }
        const double code_line = line;
        const double height = 24 + code_line * static_cast<double>(end - i);
        set_colour(cr, frame.code_background);
        rounded_rect(cr, column.left, y, column.width, height, 8);
        cairo_fill(cr);
        set_colour(cr, frame.foreground);
        for (std::size_t c = i; c < end; ++c) {
          PangoLayout* layout = text_layout(cr, {&view.code_font, frame.font_size * 0.92, 400, code_line}, blocks[c].markup);
          show_layout(cr, layout, column.left + 16, y + 12 + code_line * static_cast<double>(c - i));
          g_object_unref(layout);
        }
        y += height;
        pending = gap;
        i = end;
        continue;
      }
      case BlockKind::Rule:
        hairline(cr, frame.rule, column.left, column.left + column.width, y + line / 2);
        y += line;
        pending = gap;
        ++i;
        continue;
      case BlockKind::ListItem: {
        double x = column.left;
        if (block.task) {
          draw_check_box(cr, frame, x, y + (line - 12) / 2, block.checked);
          x += 17;
        }
        PangoLayout* layout = text_layout(cr, {&view.text_font, frame.font_size, 400, line, column.width - (x - column.left),
                                               frame.font_size * kProseTracking}, block.markup);
        set_colour(cr, frame.foreground);
        show_layout(cr, layout, x, y);
        y += std::max(line, layout_height(layout));
        g_object_unref(layout);
        pending = block.last_in_group ? gap : 0;
        ++i;
        continue;
      }
      default: {
        PangoLayout* layout = text_layout(
            cr, {&view.text_font, frame.font_size, 400, line, column.width, frame.font_size * kProseTracking}, block.markup);
        set_colour(cr, frame.foreground);
        show_layout(cr, layout, column.left, y);
        y += std::max(line, layout_height(layout));
        g_object_unref(layout);
        pending = gap;
        ++i;
        continue;
      }
    }
  }
  return y;
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  return guarded("first-frame draw", TRUE, [&]() -> gboolean {
    auto* view = static_cast<FirstFrameView*>(data);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    draw_chrome(cr, *view, width, height);
    const double top = kTitleBar + kTabStrip;
    const double bottom = height - kStatusBar;
    set_colour(cr, view->frame.surface);
    cairo_rectangle(cr, 0, top, width, bottom - top);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, top, width, bottom - top);
    cairo_clip(cr);
    const FirstFrame& frame = view->frame;
    double left = frame.margin;
    double column = std::max(0.0, width - 2 * frame.margin);
    if (!frame.full_width && column > frame.measure) {
      left += (column - frame.measure) / 2;
      column = frame.measure;
    }
    if (!frame.source) {
      left += kProseInsetStart;
      column -= kProseInsetStart + kProseInsetEnd;
    }
    // A note longer than the view has the page's scroll bar beside it, narrowing the text.
    if (!view->measured) {
      cairo_surface_t* scratch = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr);
      cairo_t* measure = cairo_create(scratch);
      view->overflows = draw_note(measure, *view, Column{left, column, bottom}, top + frame.margin) > bottom;
      cairo_destroy(measure);
      cairo_surface_destroy(scratch);
      view->measured = true;
    }
    if (view->overflows) column -= frame.full_width ? kScrollBar : 0;
    draw_note(cr, *view, Column{left, column, bottom}, top + frame.margin);
    if (!view->drawn && view->record->shell->options().report_first_paint) {
      std::fprintf(stderr, "ORVEX_FIRST_FRAME_DRAWN %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    }
    view->drawn = true;
    return TRUE;
  });
}

void on_realize(GtkWidget* widget, gpointer) {
  // The program is still starting: the pointer says so over the stand-in.
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "progress");
  if (window != nullptr && cursor != nullptr) gdk_window_set_cursor(window, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

// Keys typed while the stand-in shows wait for the page.
gboolean on_key(GtkWidget*, GdkEvent* event, gpointer data) {
  return guarded("first-frame key", FALSE, [&]() -> gboolean {
    auto* record = static_cast<WindowRecord*>(data);
    if (record->first_frame == nullptr) return FALSE;
    record->first_frame->held_keys.push_back(gdk_event_copy(event));
    return TRUE;
  });
}

void print_hand_over(const WindowRecord& record, const char* why) {
  if (!record.shell->options().report_first_paint) return;
  std::fprintf(stderr, "ORVEX_FIRST_FRAME_GONE %lld %s\n", static_cast<long long>(g_get_real_time() / 1000), why);
  std::fflush(stderr);
}

constexpr const char* kRecordKey = "orvex-first-frame-record";

// Waits in the page until it has marked the note painted, then for two frames (the second one
// is on screen). Gives up after a minute (the host's own limit is shorter), so that a page that
// never shows a note does not poll for ever.
constexpr const char* kWaitForNotePainted =
    "const until = Date.now() + 60000;"
    " await new Promise((done, failed) => { const check = () => document.documentElement?.dataset.notePainted"
    " ? requestAnimationFrame(() => requestAnimationFrame(done))"
    " : Date.now() > until ? failed(new Error('no note painted')) : setTimeout(check, 16); check(); });"
    " return true;";

}  // namespace

GtkWidget* wrap_with_first_frame(WindowRecord& record, GtkWidget* content, const FirstFrame& frame) {
  auto* view = new FirstFrameView{&record, gtk_drawing_area_new(), frame};
  const std::set<std::string> installed = installed_families();
  view->text_font = resolve_stack(frame.text_font, installed);
  view->code_font = resolve_stack(frame.code_font, installed);
  record.first_frame = view;
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  gtk_widget_set_can_focus(view->stand_in, FALSE);
  g_signal_connect(view->stand_in, "draw", G_CALLBACK(on_draw), view);
  g_signal_connect(view->stand_in, "realize", G_CALLBACK(on_realize), view);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view->stand_in);
  // Connected before the page's key handling, so that held keys never reach it early.
  g_signal_connect(record.window, "key-press-event", G_CALLBACK(on_key), &record);
  g_signal_connect(record.window, "key-release-event", G_CALLBACK(on_key), &record);
  view->timeout = g_timeout_add(static_cast<guint>(std::max(0, frame.hand_over_timeout_ms)),
                                +[](gpointer data) -> gboolean {
                                  auto* record = static_cast<WindowRecord*>(data);
                                  if (record->first_frame != nullptr) record->first_frame->timeout = 0;
                                  guarded("first-frame timeout", [&] { hand_over_first_frame(*record, "timeout"); });
                                  return G_SOURCE_REMOVE;
                                },
                                &record);
  return overlay;
}

void watch_first_frame_hand_over(WindowRecord& record) {
  if (record.first_frame == nullptr) return;
  webkit_web_view_call_async_javascript_function(
      record.view, kWaitForNotePainted, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value != nullptr) g_object_unref(value);
        // A page that went away (a reload, a failed load) ends the wait with an error: the next
        // commit watches again, and the time limit stays.
        const bool painted = error == nullptr;
        if (error != nullptr) g_error_free(error);
        auto* weak = static_cast<GWeakRef*>(data);
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(weak));
        g_weak_ref_clear(weak);
        delete weak;
        if (alive == nullptr) return;
        auto* record = static_cast<WindowRecord*>(g_object_get_data(alive, kRecordKey));
        g_object_unref(alive);
        if (painted && record != nullptr) {
          guarded("first-frame hand-over", [&] { hand_over_first_frame(*record, "painted"); });
        }
      },
      [&] {
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, record.view);
        g_object_set_data(G_OBJECT(record.view), kRecordKey, &record);
        return weak;
      }());
}

void hand_over_first_frame(WindowRecord& record, const char* why) {
  FirstFrameView* view = record.first_frame;
  if (view == nullptr) return;
  record.first_frame = nullptr;
  if (view->timeout != 0) g_source_remove(view->timeout);
  g_signal_handlers_disconnect_by_func(record.window, reinterpret_cast<gpointer>(on_key), &record);
  const bool closing = std::string_view(why) == kWindowClosed;
  if (closing) {
    // The stand-in goes with the window; it must not draw from the freed record meanwhile.
    g_signal_handlers_disconnect_by_data(view->stand_in, view);
    g_object_set_data(G_OBJECT(record.view), kRecordKey, nullptr);
  } else {
    gtk_widget_destroy(view->stand_in);
  }
  // The held keys go to the window as they came, now that the page is in front.
  for (GdkEvent* event : view->held_keys) {
    if (!closing) gdk_event_put(event);
    gdk_event_free(event);
  }
  print_hand_over(record, why);
  delete view;
}

}  // namespace orvex::shell

// The renderer host and the preview in a real web view: the page contract, the renderer page
// itself, hostile notes, a dying web process, and the preview's light and dark backgrounds.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "gui/gui_support.hpp"
#include "preview_controller.hpp"
#include "renderer_host.hpp"
#include "support/temp_dir.hpp"

namespace orvex::quicklook {
namespace {

using orvex::testing::ScopedEnv;
using orvex::testing::TempDir;
using testing::eval_string;
using testing::spin_for;
using testing::spin_until;

// The loader needs both the stylesheet link and the script tag: it folds the one in and takes the
// other out, and fails with the template-mismatch text when a tag is absent. The tests read what
// was rendered from the quicklook-root element.
constexpr const char* kShell =
    "<!doctype html><html><head><link rel=\"stylesheet\" href=\"./quicklook.css\" /></head>"
    "<body><main id=\"quicklook-root\"></main><script src=\"./renderer.js\"></script></body></html>";

// A page folder with the given renderer script.
struct FakePage {
  TempDir dir;
  // Writes all three files, since a page folder lacking one fails before a host exists.
  explicit FakePage(const std::string& renderer_js) {
    dir.write("quicklook.html", kShell);
    dir.write("quicklook.css", "body { margin: 0 }");
    dir.write("renderer.js", renderer_js);
  }
};

// A host in an off-screen window, as the thumbnailer uses it.
struct HostInWindow {
  std::unique_ptr<RendererHost> host;
  GtkWidget* window = nullptr;

  // Throws on failure because a constructor has no result to return; GoogleTest then reports the
  // exception as a failed test. Nothing leaks, as a failed create makes no web view and the window
  // is not there yet.
  explicit HostInWindow(const std::string& folder, int width = 320, int height = 200) {
    auto made = RendererHost::create(folder, width, height);
    if (!made) throw std::runtime_error(made.error());
    host = std::move(*made);
    window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), host->web_view());
    // The view has to be shown, even off screen, for GTK to size and draw it; a snapshot would
    // have nothing to show otherwise.
    gtk_widget_show_all(window);
  }
  ~HostInWindow() {
    // The host goes first, while the window still stands, so its teardown runs with the web view
    // still inside a container.
    host.reset();
    gtk_widget_destroy(window);
  }

  // Renders and waits for the answer.
  Result<double> render(const std::string& markdown, Appearance appearance = Appearance::light,
                        const ContentFonts& fonts = {}) {
    // Stays empty until the callback fills it, so it serves as both the answer and the sign that
    // it came. The answer arrives through the main loop on this same thread, so the wait has to
    // spin that loop rather than block.
    std::optional<Result<double>> out;
    host->render(markdown, appearance, fonts, [&](Result<double> r) { out.emplace(std::move(r)); });
    if (!spin_until([&] { return out.has_value(); })) return fail("render never answered");
    return std::move(*out);
  }

  // A script that fails gives a text that no check here expects, so it shows up as a plain
  // mismatch.
  std::string eval(const std::string& script) { return eval_string(host->web_view(), script).value_or("<failed>"); }

  // Takes a snapshot and waits for it.
  Result<Surface> snapshot(int width, int height) {
    // The surface is move-only, so it is moved into the optional and moved out again to the
    // caller, who then owns it.
    std::optional<Result<Surface>> out;
    host->snapshot(width, height, [&](Result<Surface> s) { out.emplace(std::move(s)); });
    if (!spin_until([&] { return out.has_value(); })) return fail("snapshot never answered");
    return std::move(*out);
  }
};

// Takes the markdown as a command: a number comes back as the height, so "42.5" answers 42.5, and
// four words pick a misbehaviour. 'hang' returns a promise that never settles, and 'string'
// returns a height that is text, not a number. The run counter lives on the window, so it grows if
// the script runs twice in one page and starts over when the page is loaded again.
const char* kCountingRenderer =
    "window.__scriptRuns = (window.__scriptRuns || 0) + 1;"
    "window.OrvexQuickLookRenderer = { renderMarkdownDocument(markdown) {"
    "  if (markdown === 'hang') return new Promise(() => {});"
    "  if (markdown === 'undefined') return undefined;"
    "  if (markdown === 'string') return { contentHeight: '12' };"
    "  if (markdown === 'throw') throw new TypeError('<b>bold</b> & more');"
    "  return { contentHeight: Number(markdown), hadFrontmatterError: false }; } };";

TEST(QuickLookRendererHost, PageContract) {
  FakePage page(kCountingRenderer);
  HostInWindow view(page.dir.str());
  struct Case {
    const char* markdown;
    std::optional<double> height;  // none: the invalid-result failure
  };
  // Zero and negative heights pass through unclamped, while a missing height or the text '12' is
  // refused. An exception in the renderer is no failure: the page shows it and answers 120. That
  // case must stay last, because the checks after the loop read what the last render left in the
  // page.
  for (const Case c : {Case{"42.5", 42.5}, Case{"0", 0.0}, Case{"-5", -5.0}, Case{"undefined", std::nullopt},
                       Case{"string", std::nullopt}, Case{"throw", 120.0}}) {
    auto height = view.render(c.markdown);
    if (c.height) {
      ASSERT_TRUE(height) << c.markdown << ": " << height.error();
      EXPECT_EQ(*height, *c.height) << c.markdown;
    } else {
      ASSERT_FALSE(height) << c.markdown;
      EXPECT_EQ(height.error(), "Renderer did not return a valid content height.") << c.markdown;
    }
  }
  // The page's exception shows as grey text, markup and all, never parsed.
  EXPECT_EQ(view.eval("document.getElementById('quicklook-root').textContent"), "TypeError: <b>bold</b> & more");
  EXPECT_EQ(view.eval("document.querySelectorAll('#quicklook-root b').length"), "0");
  // Script reads a colour back in rgb form; 136 is hexadecimal 88.
  EXPECT_EQ(view.eval("document.querySelector('#quicklook-root pre').style.color"), "rgb(136, 136, 136)");
  // Six renders, one page load, one run of the renderer script.
  EXPECT_EQ(view.host->page_loads(), 1);
  // A second run in the same page would give 2. A reload would reset the counter to 1, which is
  // why the load count is checked as well.
  EXPECT_EQ(view.eval("window.__scriptRuns"), "1");
}

// Two script faults with different outcomes. A script that runs but defines no renderer leaves a
// working page, which shows the error itself and answers 120. A script that throws while the page
// loads fails the render, and the page does not count as loaded.
TEST(QuickLookRendererHost, RendererMissingOrThrowing) {
  FakePage silent("window.somethingElse = 1;");
  HostInWindow quiet(silent.dir.str());
  EXPECT_EQ(quiet.render("# note").value(), 120);
  EXPECT_EQ(quiet.eval("document.getElementById('quicklook-root').textContent"),
            "Error: Quick Look renderer not initialized");

  FakePage broken("throw new Error('renderer exploded');");
  HostInWindow view(broken.dir.str());
  auto first = view.render("# note");
  ASSERT_FALSE(first);
  // Searches for the thrown message instead of comparing the whole text, which may carry more
  // around it.
  EXPECT_NE(first.error().find("renderer exploded"), std::string::npos) << first.error();
  auto second = view.render("# note");
  ASSERT_FALSE(second);
  EXPECT_EQ(view.host->page_loads(), 2);  // a failed script means the next render loads afresh
}

TEST(QuickLookRendererHost, OverlappingRendersShareTheFirstLoad) {
  FakePage page(kCountingRenderer);
  HostInWindow view(page.dir.str());
  // Sized before the first render, so the slots the callbacks write to never move.
  std::vector<std::optional<Result<double>>> answers(3);
  for (int i = 0; i < 3; ++i) {
    // All three calls are made before the main loop turns, so none can find the page already
    // loaded. The numbers 1, 2 and 3 come back as heights, which shows that each callback got the
    // answer to its own note.
    view.host->render(std::to_string(i + 1), Appearance::light, {},
                      [&answers, i](Result<double> r) { answers[i].emplace(std::move(r)); });
  }
  ASSERT_TRUE(spin_until([&] { return answers[0] && answers[1] && answers[2]; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i]->value(), i + 1);
  EXPECT_EQ(view.host->page_loads(), 1);
}

TEST(QuickLookRendererHost, FailedLoadAndKilledWebProcess) {
  FakePage page(kCountingRenderer);
  HostInWindow view(page.dir.str());

  // A web process that dies while the page loads fails the render waiting for the load; the
  // next render loads again.
  std::optional<Result<double>> cut;
  view.host->render("1", Appearance::light, {}, [&](Result<double> r) { cut.emplace(std::move(r)); });
  // The main loop has not run since the render was asked for, so the load is still under way when
  // the process ends.
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view.host->web_view()));
  ASSERT_TRUE(spin_until([&] { return cut.has_value(); }, 30000));
  ASSERT_FALSE(*cut);
  EXPECT_EQ(cut->error(), kWebProcessTerminated);
  EXPECT_EQ(view.render("7").value(), 7);


  // A web process that dies mid-render fails that render instead of leaving it waiting.
  std::optional<Result<double>> hung;
  // The promise behind this note never settles, so nothing but the end of the web process can
  // bring the answer.
  view.host->render("hang", Appearance::light, {}, [&](Result<double> r) { hung.emplace(std::move(r)); });
  // Gives the call time to reach the page; the check after it makes sure the render is still
  // waiting, so that the failure can be put down to the termination.
  spin_for(200);
  ASSERT_FALSE(hung.has_value());
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view.host->web_view()));
  ASSERT_TRUE(spin_until([&] { return hung.has_value(); }, 30000));
  ASSERT_FALSE(*hung);
  EXPECT_EQ(hung->error(), kWebProcessTerminated);
  // Compared with the count at this point, since the earlier steps have already loaded the page
  // more than once.
  const int loads = view.host->page_loads();
  EXPECT_EQ(view.render("3").value(), 3);
  EXPECT_EQ(view.host->page_loads(), loads + 1);
}

TEST(QuickLookRendererPage, RendersANoteInTheChosenAppearanceAndFonts) {
  HostInWindow view(ORVEX_QUICKLOOK_PAGE_DIR, 640, 480);
  // One note with front matter, a table, display math, a diagram, a callout, inline code and a
  // wiki link, so that a single render exercises the page's main features.
  const std::string note =
      "---\ntitle: Plan\n---\n# Plan\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n$$E = mc^2$$\n\n"
      "```mermaid\ngraph TD\n  A --> B\n```\n\n> [!note] Remember\n> the milk\n\n`code` and [[Other note]]\n";
  // The first font is for text and the second for code, as the two font checks below show.
  auto height = view.render(note, Appearance::dark, {"georgia", "menlo"});
  ASSERT_TRUE(height) << height.error();
  EXPECT_GT(*height, 200);
  EXPECT_EQ(view.eval("document.querySelector('#quicklook-root h1').textContent"), "Plan");
  // The front matter must be taken out of the note, not shown as text.
  EXPECT_EQ(view.eval("document.querySelector('#quicklook-root').textContent.includes('title:')"), "false");
  EXPECT_EQ(view.eval("document.querySelectorAll('.orvex-table-wrap > table').length"), "1");
  EXPECT_EQ(view.eval("document.querySelectorAll('.katex').length > 0"), "true");
  EXPECT_EQ(view.eval("document.querySelectorAll('.mermaid-preview svg').length"), "1");
  EXPECT_EQ(view.eval("document.querySelectorAll('.orvex-callout').length"), "1");
  EXPECT_EQ(view.eval("document.documentElement.dataset.appearance"), "dark");
  EXPECT_EQ(view.eval("getComputedStyle(document.getElementById('quicklook-root')).fontFamily.startsWith('Georgia')"),
            "true");
  EXPECT_EQ(view.eval("getComputedStyle(document.querySelector('#quicklook-root code')).fontFamily.startsWith('Menlo')"),
            "true");

  // A second render replaces the first, in the other appearance, with a family name as font.
  ASSERT_TRUE(view.render("Just *one* line", Appearance::light, {"Some \"Family\"", "sf-mono"}));
  // No heading is left, so the new note took the place of the old one instead of being added to
  // it.
  EXPECT_EQ(view.eval("document.querySelectorAll('#quicklook-root h1').length"), "0");
  EXPECT_EQ(view.eval("document.documentElement.dataset.appearance"), "light");
  // Looks for part of the name anywhere in the value, because a family name with spaces and quote
  // marks in it may be written back quoted and escaped.
  EXPECT_EQ(view.eval("getComputedStyle(document.getElementById('quicklook-root')).fontFamily.includes('Some')"),
            "true");
  EXPECT_EQ(view.host->page_loads(), 1);

  auto snapshot = view.snapshot(320, 200);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Counts pixels with some opacity and averages their colour alone. On a transparent page that
  // leaves the dark text of the light appearance, so the mean stays below 128. An opaque white
  // background would count all 64000 pixels of the 320 by 200 picture and push the mean far above
  // it.
  auto summary = testing::summarize_surface(snapshot->get());
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->width, 320);
  EXPECT_EQ(summary->height, 200);
  EXPECT_GT(summary->painted, 50);  // the text, on a transparent page
  EXPECT_LT(summary->brightness, 128);
}

// Math and diagrams load with the note that needs them (their scripts run only then); a thumbnail
// leaves those below its view unrendered, a preview (which scrolls) renders them all.
TEST(QuickLookRendererPage, MathAndDiagramsRenderWhereTheyShow) {
  // Pushes what follows well out of view: to fit in 200 pixels, 60 paragraphs would have to be
  // little more than 3 pixels high.
  std::string filler;
  for (int i = 0; i < 60; ++i) filler += "Paragraph " + std::to_string(i) + "\n\n";
  const std::string diagram = "```mermaid\ngraph TD\n  A --> B\n```\n\n";
  const std::string math = "$$E = mc^2$$\n\n";
  // The expected values are strings because eval answers every script result as a string.
  struct Case {
    const char* name;
    bool top_only;
    std::string note;
    const char* math_shown;
    const char* diagrams_shown;
    const char* parts_run;
  };
  const Case cases[] = {
      {"plain note", true, "# Plain\n\n" + filler, "0", "0", ""},
      {"math on top, diagram far below", true, math + filler + diagram, "1", "0", "math"},
      {"diagram on top, math far below", true, diagram + filler + math, "0", "1", "diagrams"},
      {"preview: both far below", false, filler + math + diagram, "1", "1", "diagrams,math"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, since parts loaded for one note would still be listed in the page
    // when the next case looks.
    HostInWindow view(ORVEX_QUICKLOOK_PAGE_DIR, 320, 200);
    // Has to be set before the render it is meant to affect.
    if (c.top_only) view.host->render_visible_top_only();
    ASSERT_TRUE(view.render(c.note));
    EXPECT_EQ(view.eval("document.querySelectorAll('.katex-display').length"), c.math_shown);
    // Reduced to 1 or 0 because one drawn diagram holds several groups. Asking for a group inside
    // the svg keeps an empty svg from counting as a diagram.
    EXPECT_EQ(view.eval("document.querySelectorAll('.mermaid-preview svg g').length > 0 ? 1 : 0"), c.diagrams_shown);
    // Sorted, so the order in which the parts loaded does not matter. The fallback to an empty
    // object gives "" for the plain note, where no part has registered itself.
    EXPECT_EQ(view.eval("Object.keys(window.OrvexQuickLookParts ?? {}).sort().join()"), c.parts_run);
  }

  // A page installed without its part scripts still renders the rest of the note.
  TempDir partless;
  // Works on a copy, so that removing the parts leaves the real page folder untouched for the
  // other tests.
  std::filesystem::copy(ORVEX_QUICKLOOK_PAGE_DIR, partless.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(partless.path() / "parts");
  HostInWindow view(partless.str(), 320, 200);
  ASSERT_TRUE(view.render("# Sums\n\n" + math + diagram));
  EXPECT_EQ(view.eval("document.querySelector('#quicklook-root h1').textContent"), "Sums");
}

TEST(QuickLookRendererPage, HostileNoteRunsNothingAndFetchesNothing) {
  // Declared before the view, so it is destroyed after it and keeps counting for as long as the
  // page lives.
  testing::ConnectionCounter server;
  HostInWindow view(ORVEX_QUICKLOOK_PAGE_DIR, 640, 480);
  auto height = view.render(testing::hostile_note(server));
  ASSERT_TRUE(height) << height.error();
  spin_for(500);  // time for anything that would load or run late
  // The note's scripts and error handlers all write to this one variable, so a single look covers
  // them.
  EXPECT_EQ(view.eval("typeof window.__ran"), "undefined");
  EXPECT_EQ(view.eval("document.querySelectorAll('#quicklook-root script, #quicklook-root iframe, "
                      "#quicklook-root style, #quicklook-root object, #quicklook-root link').length"),
            "0");
  EXPECT_EQ(view.eval("document.querySelector('#quicklook-root h1').textContent"), "Hostile");
  // Even a refused or broken fetch would first have to connect, so zero connections means no
  // request got as far as the listener.
  EXPECT_EQ(server.count(), 0);
}

// A note's local images show, wherever the note names them from; a missing or disguised file is a
// broken image; nothing reaches a file by any other road than the host's checked one.
TEST(QuickLookRendererPage, LocalImagesShowAndNothingElseIsRead) {
  TempDir dir;
  const std::string d = dir.str();
  // The picture writer creates no folders, so they must exist first.
  g_mkdir_with_parents((d + "/Notes/img").c_str(), 0755);
  g_mkdir_with_parents((d + "/My Pictures").c_str(), 0755);
  testing::write_colour_png(d + "/Notes/img/red.png", 255, 0, 0);
  // An absolute path with a space and a non-ASCII letter; the note puts it in angle brackets,
  // since a bare markdown link target cannot hold a space.
  const std::string blue = testing::write_colour_png(d + "/My Pictures/blue ü.png", 0, 0, 255);
  const std::string green = testing::write_colour_png(d + "/green.png", 0, 255, 0);
  // Text under a picture's name: it exists and can be read, but it must not come out as an image.
  dir.write("Notes/secret.png", "password=hunter2\n");
  // Green is named only through a CSS background, an svg image and a srcset. Red and blue come in
  // as ordinary markdown images, so a green pixel would mean that one of those three ways had
  // worked.
  const std::string green_url = "file://" + d + "/green.png";
  const std::string note =
      "# Pictures\n\n![red](img/red.png) ![blue](<" + blue + ">) ![gone](img/gone.png) ![secret](secret.png)\n\n"
      "<div style=\"width:48px;height:48px;background-image:url('" + green_url + "')\">a</div>\n\n"
      "<svg width=\"48\" height=\"48\"><image href=\"" + green_url + "\" width=\"48\" height=\"48\"/></svg>\n\n"
      "<img srcset=\"" + green_url + " 1x\">\n";

  HostInWindow view(ORVEX_QUICKLOOK_PAGE_DIR, 640, 480);
  // Relative paths start here, so img/red.png leads to Notes/img/red.png.
  view.host->set_document_folder(d + "/Notes");
  auto height = view.render(note);
  ASSERT_TRUE(height) << height.error();
  // In document order: red, blue, the missing file, the disguised file and the srcset image. A
  // broken image has a natural width of 0, and the svg image is not an img element, so it is not
  // listed.
  EXPECT_EQ(view.eval("Array.from(document.querySelectorAll('#quicklook-root img')).map((i) => i.naturalWidth).join()"),
            "48,48,0,0,0");
  auto snapshot = view.snapshot(640, 480);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // A 48 by 48 picture has 2304 pixels; asking for 1500 leaves room for scaling and soft edges.
  EXPECT_GT(testing::count_colour(snapshot->get(), 255, 0, 0), 1500);
  EXPECT_GT(testing::count_colour(snapshot->get(), 0, 0, 255), 1500);
  EXPECT_EQ(testing::count_colour(snapshot->get(), 0, 255, 0), 0);
  (void)green;
}

// The preview, in an off-screen window so its pixels can be read.
struct PreviewInWindow {
  // Must stay above the controller, whose constructor is given a function that reads it. That
  // function holds `this`, so the object must not be copied or moved. Tests change the value here
  // and then tell the controller.
  Appearance appearance = Appearance::light;
  PreviewController controller;
  GtkWidget* window = gtk_offscreen_window_new();

  explicit PreviewInWindow(const std::string& folder) : controller(folder, [this] { return appearance; }) {
    gtk_window_set_default_size(GTK_WINDOW(window), kPreviewWidth, kPreviewHeight);
    gtk_container_add(GTK_CONTAINER(window), controller.view());
    gtk_widget_show_all(window);
  }
  // This body runs before the members are destroyed, so the window goes first and the controller
  // after it.
  ~PreviewInWindow() { gtk_widget_destroy(window); }

  Status prepare(const std::string& location) {
    std::optional<Status> out;
    controller.prepare_preview(location, [&](Status s) { out.emplace(std::move(s)); });
    // The outcome of the wait is not needed: if time runs out, the optional is still empty and the
    // next line turns that into a failure.
    spin_until([&] { return out.has_value(); });
    return out.value_or(fail("preview never answered"));
  }

  // The colour at a point of the window, as "r,g,b".
  std::string pixel(int x, int y) {
    // Lets the latest paint reach the off-screen window before it is read.
    spin_for(100);
    GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
    if (pixbuf == nullptr) return "none";
    // Rows may be padded, so the step from row to row is the rowstride and not the width times the
    // channels. With 3 channels, the pixel at x = 10 starts 30 bytes into its row.
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    std::string out = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    g_object_unref(pixbuf);
    return out;
  }
};

TEST(QuickLookPreview, FollowsLightAndDarkWithFontsReadAgain) {
  TempDir home;
  // Points HOME at the temporary folder before the preview exists, so the settings are read from
  // there and not from the real home.
  ScopedEnv env("HOME", home.str());
  home.write(".orvex/settings.json", R"({"textFont":"georgia"})");
  const std::string note = home.write("Notes/Plan ü.md", "# Plan\n\nSome text.");

  PreviewInWindow preview(ORVEX_QUICKLOOK_PAGE_DIR);
  // The same file as a URL: %20 is the space and %C3%BC the two UTF-8 bytes of ü. The preview has
  // to decode it to find the note.
  ASSERT_TRUE(preview.prepare("file://" + home.str() + "/Notes/Plan%20%C3%BC.md"));
  EXPECT_TRUE(preview.controller.error_labels().empty());
  EXPECT_EQ(preview.controller.background(), Appearance::light);
  GtkWidget* web_view = preview.controller.host()->web_view();
  EXPECT_EQ(eval_string(web_view, "document.querySelector('h1').textContent"), "Plan");
  // A point 20 pixels in from the bottom right corner, clear of the short note's text, so it shows
  // the background.
  EXPECT_EQ(preview.pixel(kPreviewWidth - 20, kPreviewHeight - 20), "255,255,255");

  // The font changes on disk before the appearance does, so the new font can show only if the
  // settings are read again for the second render.
  home.write(".orvex/settings.json", R"({"textFont":"alegreya"})");
  preview.appearance = Appearance::dark;
  preview.controller.appearance_changed();
  // Checked before the main loop turns again: the background switches at once, while the page
  // follows later.
  EXPECT_EQ(preview.controller.background(), Appearance::dark);
  // The appearance change is given no callback here, so the page is asked again and again until it
  // reports dark.
  ASSERT_TRUE(spin_until([&] { return eval_string(web_view, "document.documentElement.dataset.appearance") == "dark"; }));
  EXPECT_EQ(eval_string(web_view, "getComputedStyle(document.getElementById('quicklook-root')).fontFamily.startsWith('Alegreya')"),
            "true");
  EXPECT_EQ(preview.pixel(kPreviewWidth - 20, kPreviewHeight - 20), "13,17,22");
  // The note was rendered again in the page already loaded.
  EXPECT_EQ(preview.controller.host()->page_loads(), 1);
  (void)note;
}

TEST(QuickLookPreview, Failures) {
  TempDir dir;
  const std::string note = dir.write("note.md", "# Note");

  // No page: the view says why, the preview call still succeeds, and nothing is painted behind.
  PreviewInWindow broken(dir.str() + "/no-page");
  EXPECT_TRUE(broken.prepare(note));
  EXPECT_EQ(broken.controller.error_labels(),
            std::vector<std::string>{"Failed to initialize markdown preview: Missing quicklook.html, quicklook.css, "
                                     "or renderer.js in extension bundle."});
  // Without a page there is no background at all, which is different from a light one.
  EXPECT_FALSE(broken.controller.background().has_value());

  // A file that cannot be read fails the call and shows nothing.
  PreviewInWindow unread(ORVEX_QUICKLOOK_PAGE_DIR);
  auto missing = unread.prepare(dir.str() + "/gone.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to read " + dir.str() + "/gone.md: No such file or directory");
  EXPECT_TRUE(unread.controller.error_labels().empty());

  // A render that fails shows its reason over the page; the call succeeds.
  FakePage bad_result("window.OrvexQuickLookRenderer = { renderMarkdownDocument() { return {}; } };");
  // The renderer returns an object without a height, so the host refuses the result. The
  // controller turns that into a label, and the call itself still succeeds.
  PreviewInWindow failing(bad_result.dir.str());
  EXPECT_TRUE(failing.prepare(note));
  EXPECT_EQ(failing.controller.error_labels(),
            std::vector<std::string>{"Preview unavailable: Renderer did not return a valid content height."});
}

}  // namespace
}  // namespace orvex::quicklook

// A main of its own, because GTK must be initialised before a test makes a widget. GoogleTest goes
// first and takes its own flags out of the arguments.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Unlike gtk_init, this call returns when no display can be opened, so the program can say why
  // and exit with 1. A run without a display therefore counts as failed, not as passed.
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}

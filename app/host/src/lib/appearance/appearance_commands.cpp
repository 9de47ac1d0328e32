/*
 * Registers the theme and font commands, whose handlers read their arguments and leave the work to
 * the appearance and system font functions. Small helpers turn the outcome into an answer: an
 * error goes through unchanged, a value becomes ordered JSON and a plain success becomes null.
 * Commands registered for the pool also carry a text for a failed task.
 */
#include "lib/appearance/appearance_commands.hpp"

#include "lib/appearance/theme_profile_ops.hpp"
#include "system_fonts/system_fonts.hpp"

namespace orvex::commands {
namespace {

// Shared by the three stylesheet commands; the font command passes its own text.
constexpr std::string_view kBlockingFailed = "blocking task failed: {}";

Answer as_answer(Result<Json> result) {
  if (!result) return std::move(result).take_error();
  return OrderedJson(*result);
}

// A success has no data to report, so the caller receives JSON null.
Answer as_null(Status status) {
  if (!status) return std::move(status).take_error();
  return OrderedJson(nullptr);
}

// Both texts are checked before anything is written, so a missing or non-string argument leaves
// both files untouched. When both are wrong, the error names colorsCss, which is read first.
Answer write_stylesheets(const Args& args, bool generated) {
  auto colors = args.string("colorsCss");
  if (!colors) return std::move(colors).take_error();
  auto typography = args.string("typographyCss");
  if (!typography) return std::move(typography).take_error();
  return as_null(appearance::write_theme_stylesheets(generated, *colors, *typography));
}

}  // namespace

void register_appearance_commands(CommandRegistry& registry) {
  registry.add({"theme_list_profiles", {}, RunClass::Loop,
                [](const CommandEnv&, const Args&) { return as_answer(appearance::list_theme_profiles()); }});
  registry.add({"theme_support_files", {}, RunClass::Loop,
                [](const CommandEnv&, const Args&) { return as_answer(appearance::theme_support_files()); }});
  registry.add({"theme_create_user_profile", {"displayName"}, RunClass::Loop,
                [](const CommandEnv&, const Args& args) -> Answer {
                  auto name = args.string("displayName");
                  if (!name) return std::move(name).take_error();
                  return as_answer(appearance::create_theme_user_profile(*name));
                }});
  registry.add({"theme_read_background_video", {}, RunClass::Loop,
                [](const CommandEnv&, const Args&) -> Answer { return OrderedJson(appearance::theme_background_info()); }});
  // The stylesheet files and the font list are read and written on the pool.
  registry.add({"theme_read_stylesheets", {"input"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) -> Answer {
                  auto input = args.record("input", {"expandThemeAssets"});
                  if (!input) return std::move(input).take_error();
                  auto expand = input->optional_boolean("expandThemeAssets");
                  if (!expand) return std::move(expand).take_error();
                  // A map may leave expandThemeAssets out or set it to null; both count as false
                  // and return the stylesheets with their url() references as stored.
                  return as_answer(appearance::read_theme_stylesheets(expand->value_or(false)));
                },
                {kBlockingFailed}});
  registry.add({"theme_write_stylesheets", {"colorsCss", "typographyCss"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) { return write_stylesheets(args, false); }, {kBlockingFailed}});
  // Differs from the command above only in the flag, which selects the generated profile's files
  // instead of the active profile's.
  registry.add({"theme_write_generated_stylesheets", {"colorsCss", "typographyCss"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) { return write_stylesheets(args, true); }, {kBlockingFailed}});
  registry.add({"settings_list_system_fonts", {}, RunClass::Pool,
                [](const CommandEnv&, const Args&) -> Answer {
                  return OrderedJson(system_fonts::fonts_answer(system_fonts::list_system_font_descriptors()));
                },
                {"failed to list system fonts: {}"}});
}

}  // namespace orvex::commands

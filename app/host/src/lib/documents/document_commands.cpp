#include "lib/documents/document_commands.hpp"

#include "lib/documents/documents.hpp"

namespace orvex::commands {
namespace {

template <class T>
Answer as_answer(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return documents::to_json(*result);
}

// Passes an argument error on as the call's answer.
#define ORVEX_TRY(var, expr)                              \
  auto var = (expr);                                      \
  if (!var) return std::move(var).take_error()

}  // namespace

void register_document_commands(CommandRegistry& registry) {
  registry.add({"read_markdown_file", {"path"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    ORVEX_TRY(path, args.string("path"));
    return as_answer(documents::read_markdown_file(*path));
  }});

  // Previews of embedded notes read only a note's start, and nothing while it is unchanged.
  registry.add({"read_markdown_file_start", {"path", "maxBytes", "knownModified"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) -> Answer {
                  ORVEX_TRY(path, args.string("path"));
                  ORVEX_TRY(max_bytes, args.optional_u64("maxBytes"));
                  ORVEX_TRY(known, args.optional_u64("knownModified"));
                  if (!*max_bytes) return fail(argument_error(args.command(), "maxBytes", "missing required key"));
                  return as_answer(documents::read_markdown_file_start(*path, static_cast<std::size_t>(**max_bytes), *known));
                }});

  registry.add({"write_markdown_file", {"args"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    ORVEX_TRY(record, args.record("args", {"path", "text", "expectedModified", "overwrite"}));
    ORVEX_TRY(path, record->string("path"));
    ORVEX_TRY(text, record->string("text"));
    ORVEX_TRY(expected, record->optional_u64("expectedModified"));
    ORVEX_TRY(overwrite, record->optional_boolean("overwrite"));
    return as_answer(documents::write_markdown_file({*path, *text, *expected, overwrite->value_or(false)}));
  }});

  registry.add({"create_markdown_file", {"path", "text", "within"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    ORVEX_TRY(path, args.string("path"));
    ORVEX_TRY(text, args.string("text"));
    // A note made for a link names the link folder it must stay inside.
    ORVEX_TRY(within, args.optional_string("within"));
    auto created = *within ? documents::create_markdown_file_within(*path, *text, **within) : documents::create_markdown_file(*path, *text);
    if (!created) return std::move(created).take_error();
    return OrderedJson{{"path", *created}};
  }});

  // The page sends a pasted image's bytes either as the list of numbers or, far cheaper to build,
  // send and read, as Base64 text in "bytesBase64"; exactly one of the two. The decoding and the
  // write (of images of tens of megabytes) run on the pool so the windows stay responsive; the
  // page writes its attachments one after another, and each name is taken by an exclusive create.
  registry.add({"write_attachment_file", {"args"}, RunClass::Pool, [](const CommandEnv&, const Args& args) -> Answer {
    ORVEX_TRY(record, args.record("args", {"directory", "fileName", "bytes", "bytesBase64"}, 1));
    ORVEX_TRY(directory, record->string("directory"));
    ORVEX_TRY(file_name, record->string("fileName"));
    if (record->given("bytesBase64") && record->given("bytes")) {
      return record->field_error("bytesBase64", "give either `bytes` or `bytesBase64`, not both");
    }
    ORVEX_TRY(encoded, record->optional_base64_bytes("bytesBase64"));
    if (*encoded) return as_answer(documents::write_attachment_file({*directory, *file_name, std::move(**encoded)}));
    ORVEX_TRY(bytes, record->bytes("bytes"));
    return as_answer(documents::write_attachment_file({*directory, *file_name, std::move(*bytes)}));
  }});

  registry.add({"read_file_data_url", {"path"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    ORVEX_TRY(path, args.string("path"));
    return as_answer(documents::read_file_data_url(*path));
  }});
}

}  // namespace orvex::commands

#undef ORVEX_TRY

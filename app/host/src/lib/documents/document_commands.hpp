#pragma once

#include "lib/commands/dispatcher.hpp"

namespace orvex::commands {

// "read_markdown_file", "write_markdown_file", "create_markdown_file",
// "write_attachment_file" and "read_file_data_url".
void register_document_commands(CommandRegistry& registry);

}  // namespace orvex::commands

#include "bridge/bridge_service.hpp"

#include <atomic>

namespace orvex::bridge {
namespace {
std::atomic<shell::App*> attached{nullptr};
}

void bridge_attach_app(shell::App* app) { attached.store(app); }
shell::App* bridge_app() { return attached.load(); }

// The mirror has no stored configuration to resume from yet.
void bridge_resume_if_enabled() {}

}  // namespace orvex::bridge

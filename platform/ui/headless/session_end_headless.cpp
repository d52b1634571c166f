// The headless backend has no desktop session: nothing announces its end.
#include "platform/ui/session_end.h"

namespace platform::ui {

struct SessionEndWatch::State {};

SessionEndWatch::SessionEndWatch() = default;
SessionEndWatch::~SessionEndWatch() = default;

bool SessionEndWatch::Start(const std::string&, std::function<void()>) { return false; }

}  // namespace platform::ui

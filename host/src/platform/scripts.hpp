#pragma once
// The page-side scripts the host injects (generated from scripts/*.js at build time).

namespace vantor::platform {
extern const char* const kBridgeScript;
extern const char* const kLinkHookScript;
}  // namespace vantor::platform

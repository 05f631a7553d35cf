// LDM's exact report list on a small text, written with plain substring
// tests (quadratic: for tests only).
#pragma once

#include <string>

#include "harness/verification.h"

namespace vtest {

verification::Reports LdmModel(const verification::PatternSet& set, const std::string& text);

}  // namespace vtest

// What a terminal of a given kind sends for a key, from its terminfo entry.
#pragma once

#include <string>

namespace varnok::testing {
std::string terminfoKey(const std::string& term, const char* capability, const char* otherwise);
}

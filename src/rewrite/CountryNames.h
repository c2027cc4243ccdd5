#pragma once

#include <string>
#include <string_view>

namespace qv::rewrite {

// The region (an ISO 3166 code libphonenumber knows) a country's name stands
// for: its name in any language ICU has names in, accents, case, spaces and
// punctuation ignored ("Deutschland", "ALLEMAGNE", "Österreich", "日本"), its
// ISO 3166 alpha-2 or alpha-3 code, or a common short form ("USA", "U.K.").
// Empty when the name is none of these, or names different regions in
// different languages. The codes, short forms and English names are gathered
// on first use, every other language's names the first time a name is none of
// those (once per process each); thread-safe.
std::string regionOfCountryName(std::string_view name);

} // namespace qv::rewrite

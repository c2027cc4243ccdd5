#pragma once

#include <string_view>

namespace qv {

// Every outside address the program names, in one place.

// The address the error report asks the user to write to.
inline constexpr std::string_view kSupportEmail = "support@quorvane.example";

// The maker's home page, opened now and then at start-up.
inline constexpr std::string_view kHomePageUrl = "https://www.quorvane.example/";

} // namespace qv

#pragma once
// How subsystem code reports to the activity log: one call per logical line,
// text in UTF-8.

#include <functional>
#include <string>

namespace quorvale {

using LogFn = std::function<void(const std::string& line)>;

}  // namespace quorvale

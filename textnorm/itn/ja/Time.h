#pragma once
// The Japanese time pass: the numbers before "時" and "分" are written in plain digits
// (十時三十分 gives 10時30分). Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::ja::time {

std::string process(std::string_view text);

}  // namespace lexwright::itn::ja::time

#pragma once
// The Mandarin time pass: clock times around the hour mark "点" (or "點") and the durations "分钟"
// and "秒钟" are written in digits (下午三点二十分十五秒 gives 下午03:20:15, 五分钟 gives 5分钟).
// Everything else is copied as it stands.

#include <string>
#include <string_view>

namespace lexwright::itn::zh::time {

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::time

#pragma once
// Arabic numbers in Chinese text read out in Chinese characters before the text is segmented:
// dates, times, currency amounts, percentages, fractions, decimals and plain integers. Stateless:
// any thread may call it at any time.

#include <string>
#include <string_view>

namespace vocalith::MandarinNumberNormalizer {

// The text with every number rewritten (二零二四年三月十五日, 十点三十分, 百分之五十, 四分之三,
// 一千零五); text without digits comes back unchanged. Never fails.
std::string normalize(std::string_view text);

}  // namespace vocalith::MandarinNumberNormalizer

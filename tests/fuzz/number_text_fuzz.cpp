// The number rule on any text: never fails, and every number it gives reads back as itself,
// but for -2147483648: hexadecimal gives it ("$80000000"), while its decimal text is a
// magnitude above 2147483647, which the rule refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t number = 0;
  if (TextToNumber(text, number) && number != std::numeric_limits<std::int32_t>::min()) {
    std::int32_t again = -1;
    if (!TextToNumber(NumberText(number), again) || again != number) std::abort();
  }
  return 0;
}

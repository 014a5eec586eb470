#include "output/picture_formatter.h"

namespace specrange {

void startPicture(std::string_view) {}
void formatSingle(int, float, std::uint32_t) {}
std::string formatField(float, int, int) { return {}; }

}  // namespace specrange

#include "term/key_decoder.h"

namespace specrange {

int readKey(bool) { return noKey; }
bool keyWaiting() { return false; }
std::string takeKeyString() { return {}; }

}  // namespace specrange

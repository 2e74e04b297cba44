#include "bar/utilities/Xywh.h"

namespace bar {

void Xywh::bind(host::HandlerTable&) {}

}  // namespace bar

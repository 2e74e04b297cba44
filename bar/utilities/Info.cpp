#include "bar/utilities/Info.h"

namespace bar {

void Info::bind(host::HandlerTable&) {}

}  // namespace bar

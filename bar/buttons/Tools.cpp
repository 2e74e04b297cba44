#include "bar/buttons/Tools.h"

namespace bar {

void Tools::bind(host::HandlerTable&) {}

}  // namespace bar

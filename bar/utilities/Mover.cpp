#include "bar/utilities/Mover.h"

namespace bar {

void Mover::bind(host::HandlerTable&) {}

}  // namespace bar

#include "bar/buttons/Doit.h"

namespace bar {

void Doit::bind(host::HandlerTable&) {}

}  // namespace bar

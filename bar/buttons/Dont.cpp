#include "bar/buttons/Dont.h"

namespace bar {

void Dont::bind(host::HandlerTable&) {}

}  // namespace bar

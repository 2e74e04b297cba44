#include "bar/utilities/MinimBtn.h"

namespace bar {

void MinimBtn::bind(host::HandlerTable&) {}

}  // namespace bar

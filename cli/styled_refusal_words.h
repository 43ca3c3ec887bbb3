#pragma once

#include <string>

#include "picture/style/styled_refusal.h"

namespace cli {

// Why no picture can hold the styled layout, in the messages' language; empty when one can.
std::string StyledRefusalWords(const picture::StyledRefusal& refusal);

}  // namespace cli

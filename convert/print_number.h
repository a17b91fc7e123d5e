// Printing a number as one item on the screen: its printed form and one
// trailing blank, moved whole to the next row when it does not fit in the rest
// of the current one.
#pragma once

#include "screen/screen.h"

namespace convert {

// Writes number_to_text(value) and one blank at the cursor of `screen`, after
// fit_item() with the length of both; ends no line.
void print_number(screen::Screen& screen, float value);

}  // namespace convert

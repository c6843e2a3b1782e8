// Arguments are deliberately ignored: the calculator is driven only by its
// dialogue.
#include "console/driver.hpp"

int main() { return trenvik::run_on_descriptors(0, 1, 2); }

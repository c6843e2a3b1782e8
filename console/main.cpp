// Arguments are deliberately ignored: the calculator is driven only by its
// dialogue.
#include "console/dialogue.hpp"

int main() { return trenvik::run_dialogue(); }

// Tells its own failure (std::cerr named in a comment is no fault).
#include <iostream>

void read_all() { std::cerr << "cannot read\n"; }

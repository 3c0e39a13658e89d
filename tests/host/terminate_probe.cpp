// Gives up the way the C++ runtime does when an exception leaves a noexcept
// function, linked as the host is: the static C++ runtime and the host's
// terminate handler.
#include <exception>

int main() { std::terminate(); }

// What ends the host when the C++ runtime gives up on the process (an
// exception leaving a noexcept function, or thrown while another unwinds):
// exit status 1, as on every other path, and nothing written.
//
// The runtime keeps the installed handler in the variable below, and its own
// definition of it starts out as the handler that prints the exception's type
// to standard error, with the name demangler that this needs. Defining the
// variable here, instead of calling std::set_terminate(), keeps both out of
// the link: about 40 KB of code and a page of tables less for the loader to
// map and relocate at every start of a process that lives a few milliseconds,
// and standard error reaches nobody anyway.

#include <cstdlib>
#include <exception>

#include "host/exchange.h"

namespace {

[[noreturn]] void EndQuietly() noexcept { std::_Exit(Host::kHostExitStatus); }

}  // namespace

// The C++ runtime's own names (GCC's libsupc++, also under mingw-w64).
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace __cxxabiv1 {
extern std::terminate_handler __terminate_handler;
std::terminate_handler __terminate_handler = EndQuietly;
}  // namespace __cxxabiv1
// NOLINTEND(bugprone-reserved-identifier)
